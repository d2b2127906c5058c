#include "ui/editor/ContactsEditBox.h"

#include "contacts/ContactFinder.h"
#include "mime/Addresses.h"
#include "text/TextUtils.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QStringListModel>
#include <QTextDocument>

namespace velmor::ui::editor {

namespace {

// Entries longer than this are not searched (a pasted block of text).
constexpr size_t kMaxTyped = 200;

bool IsSeparator(QChar c) { return c == u',' || c == u';'; }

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
  const QString t = text();
  int start = cursorPosition();
  while (start > 0 && !IsSeparator(t[start - 1])) --start;
  int end = cursorPosition();
  while (end < t.size() && !IsSeparator(t[end])) ++end;
  return {start, end};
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
  const std::string all = text().toStdString();
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find_first_of(",;", start);
    if (end == std::string::npos) end = all.size();
    TAddressToken tok;
    tok.text = Trim(std::string_view(all).substr(start, end - start));
    if (!tok.text.empty()) {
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
    start = end + 1;
  }
  return tokens;
}

void TMContactsEditBox::ResolveTokens() {
  std::vector<TAddressToken> tokens = Tokens();
  bool changed = false;
  std::string out;
  for (const TAddressToken& t : tokens) {
    if (!out.empty()) out += "; ";
    if (t.state == TTokenState::Candidates && t.candidates.size() == 1) {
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

void TMContactsEditBox::focusOutEvent(QFocusEvent* event) {
  if (!completer_->popup()->isVisible()) ResolveTokens();
  QLineEdit::focusOutEvent(event);
}

}  // namespace velmor::ui::editor
