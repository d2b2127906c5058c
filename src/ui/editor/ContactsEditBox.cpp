#include "ui/editor/ContactsEditBox.h"

#include "contacts/ContactFinder.h"
#include "mime/Addresses.h"
#include "text/TextUtils.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QStringListModel>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace velmor::ui::editor {

namespace {

// Entries longer than this are not searched (a pasted block of text).
constexpr size_t kMaxTyped = 200;

// [start, end) of every entry of text in UTF-16 positions: entries end at ","
// or ";" outside double quotes, angle brackets and parentheses (as the
// address lists are read), the separator not included.
std::vector<std::pair<int, int>> EntrySpans(const QString& text) {
  const std::string all = text.toStdString();
  std::vector<std::pair<int, int>> spans;
  auto pos16 = [&](size_t bytes) { return static_cast<int>(QString::fromUtf8(all.data(), static_cast<qsizetype>(bytes)).size()); };
  size_t pos = 0;
  while (pos < all.size()) {
    const size_t next = ParseAddressEntry(all, pos).next;
    size_t end = next;
    if (end > pos && (all[end - 1] == ',' || all[end - 1] == ';')) --end;
    spans.emplace_back(pos16(pos), pos16(end));
    pos = next;
  }
  if (all.empty() || all.back() == ',' || all.back() == ';') spans.emplace_back(text.size(), text.size());
  return spans;
}

// Text for the one line: CR characters are dropped and lines become entries
// ("; " between them; blank lines are left out).
QString OneLine(const QString& text) {
  QStringList lines = text.split(QLatin1Char('\n'));
  for (QString& l : lines) l.remove(QLatin1Char('\r'));
  if (lines.size() == 1) return lines.front();
  QStringList kept;
  for (const QString& l : lines)
    if (!l.trimmed().isEmpty()) kept << l.trimmed();
  return kept.join(QStringLiteral("; "));
}

}  // namespace

TMContactsEditBox::TMContactsEditBox(TStoreDb& db, QWidget* parent)
    : QPlainTextEdit(parent), finder_(std::make_unique<TContactFinder>(db)) {
  setTabChangesFocus(true);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  document()->setDocumentMargin(2);
  model_ = new QStringListModel(this);
  completer_ = new QCompleter(model_, this);
  completer_->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
  completer_->setWidget(this);
  connect(completer_, qOverload<const QString&>(&QCompleter::activated), this,
          [this](const QString& c) { Choose(c); });
  connect(this, &TMContactsEditBox::textEdited, this, [this] { Typed(); });
  connect(this, &QPlainTextEdit::textChanged, this, [this] {
    ShowStates();
    FitHeight();
    if (!setting_) emit textEdited(text());
  });
  FitHeight();
}

void TMContactsEditBox::setText(const QString& text) {
  setting_ = true;
  setPlainText(OneLine(text));
  setting_ = false;
  moveCursor(QTextCursor::End);
}

void TMContactsEditBox::setCursorPosition(int position) {
  QTextCursor c = textCursor();
  c.setPosition(std::clamp(position, 0, static_cast<int>(text().size())));
  setTextCursor(c);
}

void TMContactsEditBox::SetAutoHeight(bool on) {
  autoHeight_ = on;
  FitHeight();
}

int TMContactsEditBox::WantedHeight() const {
  // The height of the content plus its top margin plus 6 pixels; 21 when
  // content and margin together are lower than 15.
  int lines = 0;
  for (QTextBlock b = document()->firstBlock(); b.isValid(); b = b.next())
    lines += b.layout() && b.layout()->lineCount() > 0 ? b.layout()->lineCount() : 1;
  lines = std::clamp(lines, 1, autoHeight_ ? kMaxAutoLines : 1);
  const int top = frameWidth() + static_cast<int>(document()->documentMargin());
  const int content = lines * fontMetrics().lineSpacing() + static_cast<int>(document()->documentMargin());
  if (content + top < 15) return 21;
  return content + top + 6;
}

void TMContactsEditBox::FitHeight() {
  const int h = WantedHeight();
  if (height() != h || minimumHeight() != h) setFixedHeight(h);
  // Beyond the most lines the box scrolls.
  int lines = 0;
  for (QTextBlock b = document()->firstBlock(); b.isValid(); b = b.next())
    lines += b.layout() ? b.layout()->lineCount() : 1;
  setVerticalScrollBarPolicy(lines > (autoHeight_ ? kMaxAutoLines : 1) ? Qt::ScrollBarAsNeeded
                                                                        : Qt::ScrollBarAlwaysOff);
}

QSize TMContactsEditBox::sizeHint() const { return {200, WantedHeight()}; }
QSize TMContactsEditBox::minimumSizeHint() const { return {40, WantedHeight()}; }

void TMContactsEditBox::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  FitHeight();  // a narrower box wraps into more lines
}

void TMContactsEditBox::insertFromMimeData(const QMimeData* source) {
  // Pasted lines join into the one line.
  if (!source || !source->hasText()) return;
  insertPlainText(OneLine(source->text()));
  ResolveTokens();
}

void TMContactsEditBox::keyPressEvent(QKeyEvent* event) {
  // While the pop-up is open it takes the keys that choose or leave.
  if (completer_->popup()->isVisible()) {
    switch (event->key()) {
      case Qt::Key_Enter:
      case Qt::Key_Return:
      case Qt::Key_Escape:
      case Qt::Key_Tab:
      case Qt::Key_Backtab: event->ignore(); return;
      default: break;
    }
  }
  // One line: Enter adds no line break (Ctrl+Enter saves the mail).
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->ignore();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

TMContactsEditBox::~TMContactsEditBox() = default;

std::pair<int, int> TMContactsEditBox::CurrentEntry() const {
  const int cursor = cursorPosition();
  for (const auto& span : EntrySpans(text()))
    if (cursor >= span.first && cursor <= span.second) return span;
  return {cursor, cursor};
}

QStringList TMContactsEditBox::Candidates() const {
  const auto [start, end] = CurrentEntry();
  const std::string typed = Trim(text().mid(start, end - start).toStdString());
  QStringList out;
  if (typed.empty() || typed.size() > kMaxTyped) return out;
  TStringList found;
  finder_->FindCandidates(folder_, typed, found);
  for (const std::string& f : found) out << QString::fromStdString(f);
  return out;
}

void TMContactsEditBox::Typed() {
  const QStringList c = Candidates();
  model_->setStringList(c);
  if (c.isEmpty()) {
    completer_->popup()->hide();
    return;
  }
  completer_->complete();
}

void TMContactsEditBox::Choose(const QString& candidate) {
  const auto [start, end] = CurrentEntry();
  QString t = text();
  const QString lead = start > 0 ? QStringLiteral(" ") : QString();
  t.replace(start, end - start, lead + candidate);
  setText(t);
  setCursorPosition(start + static_cast<int>(lead.size() + candidate.size()));
}

std::vector<TAddressToken> TMContactsEditBox::Tokens() const {
  std::vector<TAddressToken> tokens;
  const QString all = text();
  for (const auto& [start, end] : EntrySpans(all)) {
    TAddressToken tok;
    tok.text = Trim(all.mid(start, end - start).toStdString());
    if (tok.text.empty()) continue;
    tok.start = start;
    tok.end = end;
    const TAddressEntry e = ParseAddressEntry(tok.text, 0);
    if (e.address.find('@') != std::string::npos) {
      tok.state = TTokenState::Address;
    } else if (tok.text.size() <= kMaxTyped) {
      TStringList found;
      finder_->FindCandidates(folder_, tok.text, found);
      tok.candidates = found;
      tok.state = found.empty() ? TTokenState::Unknown : TTokenState::Candidates;
    }
    tokens.push_back(std::move(tok));
  }
  return tokens;
}

void TMContactsEditBox::ResolveTokens() {
  // An entry without an address becomes its first candidate.
  bool changed = false;
  std::string out;
  for (const TAddressToken& t : Tokens()) {
    if (!out.empty()) out += "; ";
    if (t.state == TTokenState::Candidates) {
      out += t.candidates[0];
      changed = true;
    } else {
      out += t.text;
    }
  }
  if (changed) setText(QString::fromStdString(out));
}

void TMContactsEditBox::ShowStates() {
  QStringList unknown;
  QList<QTextEdit::ExtraSelection> marks;
  for (const TAddressToken& t : Tokens()) {
    // Each entry in the style of its state: an address as a link, several
    // matching contacts as a dotted link, none red with a wavy line.
    QTextEdit::ExtraSelection mark;
    mark.cursor = QTextCursor(document());
    mark.cursor.setPosition(t.start);
    mark.cursor.setPosition(t.end, QTextCursor::KeepAnchor);
    mark.format.setForeground(QColor(0, 0, 160));
    if (t.state == TTokenState::Candidates) mark.format.setUnderlineStyle(QTextCharFormat::DotLine);
    if (t.state == TTokenState::Unknown) {
      unknown << QString::fromStdString(t.text);
      mark.format.setForeground(QColor(200, 0, 0));
      mark.format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
      mark.format.setUnderlineColor(QColor(200, 0, 0));
    }
    marks << mark;
  }
  setExtraSelections(marks);
  // Typed text shown as plain text: a tool tip would take markup as rich text.
  setToolTip(unknown.isEmpty() ? QString()
                               : Qt::convertFromPlainText(tr("No address and no contact: %1")
                                                              .arg(unknown.join(QStringLiteral(", ")))));
}

void TMContactsEditBox::keyReleaseEvent(QKeyEvent* event) {
  QPlainTextEdit::keyReleaseEvent(event);
  // After "," or ";" the entries before are resolved; F9 resolves all.
  if (event->key() == Qt::Key_Comma || event->key() == Qt::Key_Semicolon || event->key() == Qt::Key_F9) {
    const int cursor = cursorPosition();
    const int after = static_cast<int>(text().size()) - cursor;
    ResolveTokens();
    setCursorPosition(static_cast<int>(text().size()) - after);
    if (event->key() != Qt::Key_F9 && !text().trimmed().endsWith(u';') && !text().trimmed().endsWith(u','))
      insert(QStringLiteral("; "));
  }
}

void TMContactsEditBox::focusOutEvent(QFocusEvent* event) {
  if (!completer_->popup()->isVisible()) ResolveTokens();
  QPlainTextEdit::focusOutEvent(event);
}

}  // namespace velmor::ui::editor
