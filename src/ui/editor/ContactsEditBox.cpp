#include "ui/editor/ContactsEditBox.h"

#include "contacts/ContactFinder.h"
#include "mime/Addresses.h"
#include "text/TextUtils.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QKeyEvent>
#include <QStringListModel>
#include <QTextDocument>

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

}  // namespace

TMContactsEditBox::TMContactsEditBox(TStoreDb& db, QWidget* parent)
    : QLineEdit(parent), finder_(std::make_unique<TContactFinder>(db)) {
  model_ = new QStringListModel(this);
  completer_ = new QCompleter(model_, this);
  completer_->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
  completer_->setWidget(this);
  connect(completer_, qOverload<const QString&>(&QCompleter::activated), this,
          [this](const QString& c) { Choose(c); });
  connect(this, &QLineEdit::textEdited, this, [this] { Typed(); });
  connect(this, &QLineEdit::textChanged, this, [this] { ShowStates(); });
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
  for (const TAddressToken& t : Tokens())
    if (t.state == TTokenState::Unknown) unknown << QString::fromStdString(t.text);
  QPalette p = palette();
  p.setColor(QPalette::Text, unknown.isEmpty() ? QPalette().color(QPalette::Text) : QColor(200, 0, 0));
  setPalette(p);
  // Typed text shown as plain text: a tool tip would take markup as rich text.
  setToolTip(unknown.isEmpty() ? QString()
                               : Qt::convertFromPlainText(tr("No address and no contact: %1")
                                                              .arg(unknown.join(QStringLiteral(", ")))));
}

void TMContactsEditBox::keyReleaseEvent(QKeyEvent* event) {
  QLineEdit::keyReleaseEvent(event);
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
  QLineEdit::focusOutEvent(event);
}

}  // namespace velmor::ui::editor
