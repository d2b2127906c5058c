/*
 * Prints one mail as a repeated page header over a body that flows across pages. BuildHeader fills
 * a separate header document: the title, then a two-column table holding only the non-blank
 * address rows, then a rule. PrintMail lays out both documents against the printer and measures
 * the header's height. It then cuts the body into page-sized slices of the remaining height and
 * paints the header and one slice on each page. The header must be built and measured first,
 * because the body's page height depends on it.
 */
#include "ui/preview/MailPrint.h"

#include "ui/preview/ShownMail.h"

#include <QAbstractTextDocumentLayout>
#include <QLocale>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <algorithm>

namespace velmor::ui::preview {

namespace {

// The page header: title, empty line, address table, horizontal line.
void BuildHeader(QTextDocument& header, const TShownMail& mail, const QDateTime& printedOn, double scale) {
  QTextCursor cursor(&header);
  QTextBlockFormat centred;
  centred.setAlignment(Qt::AlignHCenter);
  cursor.setBlockFormat(centred);
  QTextCharFormat title;
  title.setFontWeight(QFont::Bold);
  title.setFontPointSize(14);
  cursor.insertText(QObject::tr("EMail - printed on ") + QLocale().toString(printedOn, QLocale::ShortFormat), title);
  // A default block and char format end the bold, centred title, so the empty line and everything
  // after it are left-aligned and plain.
  cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());  // the empty line
  const std::pair<QString, QString> rows[] = {
      {QObject::tr("From:"), mail.sender},   {QObject::tr("To:"), mail.receiver},
      {QObject::tr("CC:"), mail.cc},         {QObject::tr("BCC:"), mail.bcc},
      {QObject::tr("Subject:"), mail.subject}, {QObject::tr("Date:"), mail.sendDate}};
  // The table is created with a fixed number of rows, so the non-blank values are counted first; a
  // value of only spaces counts as blank. With only From and Subject set, count is 2.
  int count = 0;
  for (const auto& row : rows) count += row.second.trimmed().isEmpty() ? 0 : 1;
  // When every value is blank, no table is inserted and the header is only the title, the empty
  // line and the rule.
  if (count > 0) {
    cursor.insertBlock();
    QTextTableFormat table;
    table.setBorder(0);
    table.setCellPadding(1);
    // The label column is 80 pixels at 96 dpi, scaled to the printer: at 600 dpi, scale is 6.25
    // and the column is 500 device pixels.
    table.setColumnWidthConstraints({QTextLength(QTextLength::FixedLength, 80 * scale),
                                     QTextLength(QTextLength::VariableLength, 0)});
    QTextTable* t = cursor.insertTable(count, 2, table);
    QTextCharFormat label;
    label.setFontWeight(QFont::Bold);
    int r = 0;
    for (const auto& row : rows) {
      // This uses the same test as the count, so r stays below count.
      if (row.second.trimmed().isEmpty()) continue;
      t->cellAt(r, 0).firstCursorPosition().insertText(row.first, label);
      // Plain text from the mail: inserted as text, never as markup.
      t->cellAt(r, 1).firstCursorPosition().insertText(row.second, QTextCharFormat());
      ++r;
    }
    // insertTable leaves the cursor in the first cell; moving to End puts the rule after the table
    // instead of inside it.
    cursor.movePosition(QTextCursor::End);
  }
  cursor.insertBlock();
  cursor.insertHtml(QStringLiteral("<hr/>"));
  cursor.insertBlock();
}

}  // namespace

bool PrintMail(QPrinter& printer, const TShownMail& mail, QTextDocument& body, const QDateTime& printedOn) {
  // Margins are set before the painter starts, so pageRect already excludes them.
  printer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  const QRectF page = printer.pageRect(QPrinter::DevicePixel);
  const double scale = printer.resolution() / 96.0;

  QTextDocument header;
  // Laying the header out on the printer's device measures its fonts and height in the same device
  // pixels as page.
  header.documentLayout()->setPaintDevice(&printer);
  header.setDefaultFont(body.defaultFont());
  BuildHeader(header, mail, printedOn, scale);
  // The width is set after the content is built, so the height below is measured at the full page
  // width.
  header.setTextWidth(page.width());
  const double headerHeight = header.size().height();

  body.documentLayout()->setPaintDevice(&printer);
  // Normally the body gets whatever the header leaves, for example 6000 − 1200 = 4800; it never
  // gets less than a quarter of the page.
  const double bodyHeight = std::max(page.height() - headerHeight, page.height() / 4);
  // Pages of the body's own layout: no line is cut between two pages.
  body.setPageSize(QSizeF(page.width(), bodyHeight));
  // An empty body still yields one page, so the header is always printed.
  const int pages = std::max(1, body.pageCount());
  for (int i = 0; i < pages; ++i) {
    if (i > 0) printer.newPage();
    painter.save();
    header.drawContents(&painter, QRectF(0, 0, page.width(), headerHeight));
    // The translation moves the body's slice i, which starts at i*bodyHeight, to just below the
    // header. For example, with bodyHeight 4800 and i = 1, the clip rectangle 4800..9600 is drawn
    // starting at headerHeight.
    painter.translate(0, headerHeight - i * bodyHeight);
    body.drawContents(&painter, QRectF(0, i * bodyHeight, page.width(), bodyHeight));
    painter.restore();
  }
  return painter.end();
}

}  // namespace velmor::ui::preview
