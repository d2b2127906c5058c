/*
 * Builds the read-only "EMail properties" window. The constructor loads the mail once, lays out
 * captions and plain-text values in a two-column grid, picks the wording of the status line and
 * both date captions by whether the mail was received, and fills a read-only editor with the
 * stored header. When the mail cannot be loaded, the widgets are still built, from an empty
 * TMailProps. ShowMailProperties makes the header font from the settings, constructs the window
 * and runs it modally only when Loaded() is true.
 */
#include "ui/properties/MailPropsDialog.h"

#include "app/Cfg.h"
#include "platform/DateTime.h"
#include "ui/MailFont.h"

#include <QApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

namespace velmor::ui {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

QLabel* PlainLabel(const QString& text, const char* name = nullptr) {
  auto* l = new QLabel(text);
  l->setTextFormat(Qt::PlainText);
  l->setTextInteractionFlags(Qt::TextSelectableByMouse);
  if (name) l->setObjectName(QString::fromLatin1(name));
  return l;
}

// A zero or negative time counts as "no date" and shows blank. Any other time goes through
// LocalToUnix to Unix seconds and is formatted in the user's locale, short format.
QString DateText(TDateTime t) {
  if (t <= 0) return {};
  return QLocale().toString(QDateTime::fromSecsSinceEpoch(static_cast<qint64>(LocalToUnix(t))), QLocale::ShortFormat);
}

}  // namespace

TfrmEMailProps::TfrmEMailProps(TStoreDb& db, int64_t mail, const QFont& headerFont, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("TfrmEMailProps"));
  setWindowTitle(tr("EMail properties"));
  setMinimumSize(320, 320);
  loaded_ = LoadMailProps(db, mail);
  // value_or lets the layout below run even when the mail is missing. Callers must check Loaded()
  // before showing the window.
  const TMailProps m = loaded_.value_or(TMailProps{});

  auto* top = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  grid->setColumnStretch(1, 1);
  int row = 0;
  // Each call puts the caption in column 0 and the value in column 1, then moves to the next row.
  // Top alignment keeps the caption level with the first line of a value that wraps.
  auto addRow = [&](const QString& caption, QLabel* value) {
    auto* c = new QLabel(caption);
    grid->addWidget(c, row, 0, Qt::AlignTop);
    value->setWordWrap(true);
    grid->addWidget(value, row++, 1);
  };
  addRow(tr("Subject"), lblSubject = PlainLabel(Q(m.subject), "lblSubject"));
  addRow(tr("From"), lblFrom = PlainLabel(Q(m.sender), "lblFrom"));
  addRow(tr("To"), lblTo = PlainLabel(Q(m.receiver), "lblTo"));
  addRow(tr("CC"), lblCC = PlainLabel(Q(m.cc), "lblCC"));
  addRow(tr("BCC"), lblBCC = PlainLabel(Q(m.bcc), "lblBCC"));
  // m.received decides the wording of this line and of both date captions. The dates shown stay
  // sendDateTime and createDateTime either way.
  lblReceived = PlainLabel(m.received ? tr("This EMail was received.") : tr("This EMail was send."), "lblReceived");
  grid->addWidget(lblReceived, row++, 0, 1, 2);
  lblDate1Caption = PlainLabel(m.received ? tr("Send on (in local time)") : tr("Send on"));
  lblDate1 = PlainLabel(DateText(m.sendDateTime), "lblDate1");
  grid->addWidget(lblDate1Caption, row, 0);
  grid->addWidget(lblDate1, row++, 1);
  lblDate2Caption = PlainLabel(m.received ? tr("Locally received on") : tr("Created on"));
  lblDate2 = PlainLabel(DateText(m.createDateTime), "lblDate2");
  grid->addWidget(lblDate2Caption, row, 0);
  grid->addWidget(lblDate2, row++, 1);
  top->addLayout(grid);

  top->addWidget(new QLabel(tr("Header:")));
  EdHeader = new QTextEdit;
  EdHeader->setObjectName(QStringLiteral("EdHeader"));
  EdHeader->setReadOnly(true);
  EdHeader->setAcceptRichText(false);
  EdHeader->setLineWrapMode(QTextEdit::NoWrap);
  EdHeader->document()->setDefaultFont(headerFont);
  // One paragraph per header line, inserted as text (never markup).
  QTextCursor cursor(EdHeader->document());
  // CRLF comes first among the alternatives, so a CR LF pair counts as one break. For example,
  // "A\r\nB" gives ["A", "B"], not ["A", "", "B"].
  const QStringList lines = Q(m.header).split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
  bool first = true;
  for (const QString& line : lines) {
    // A block is inserted only between lines, so the document does not start with an empty
    // paragraph.
    if (!first) cursor.insertBlock();
    cursor.insertText(line);
    first = false;
  }
  // Puts the caret, and so the view, back at the header's first line after filling.
  EdHeader->moveCursor(QTextCursor::Start);
  top->addWidget(EdHeader, 1);

  auto* buttons = new QDialogButtonBox;
  QPushButton* ok = buttons->addButton(tr("&OK"), QDialogButtonBox::AcceptRole);
  ok->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  top->addWidget(buttons);
  resize(480, 440);
}

QFont TfrmEMailProps::HeaderFont(const TCfg* cfg) { return NewMailFont(cfg); }

void TfrmEMailProps::ShowMailProperties(TStoreDb& db, int64_t mail, const TCfg* cfg, QWidget* parent) {
  TfrmEMailProps dialog(db, mail, HeaderFont(cfg), parent);
  // A mail that cannot be found shows no window at all.
  if (!dialog.Loaded()) return;
  dialog.exec();
}

}  // namespace velmor::ui
