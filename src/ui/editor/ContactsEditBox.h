// The address entry box of the mail editor (To, CC, BCC): entries separated
// by "," or ";", each resolved against the contacts of the mail's folder
// (contacts/ContactFinder.h). While the user types, the contacts that match
// the entry under the cursor are offered in a pop-up; choosing one replaces
// the entry. Leaving the box, "," or ";" and F9 replace every entry without
// an address that matches contacts by the first of them. Entries that match no contact
// and have no address mark the box (red text and a tool tip naming them).
//
// Threads: GUI thread; the finder reads through the GUI's data thread.
#pragma once

#include <QLineEdit>

#include <memory>
#include <string>
#include <vector>

class QCompleter;
class QStringListModel;

namespace velmor {
class TContactFinder;
class TStoreDb;
}  // namespace velmor

namespace velmor::ui::editor {

enum class TTokenState {
  Address,     // has an address
  Candidates,  // no address; contacts match
  Unknown,     // no address and no contact matches
};

struct TAddressToken {
  std::string text;  // trimmed
  TTokenState state = TTokenState::Unknown;
  std::vector<std::string> candidates;
};

class TMContactsEditBox final : public QLineEdit {
  Q_OBJECT
public:
  TMContactsEditBox(TStoreDb& db, QWidget* parent = nullptr);
  ~TMContactsEditBox() override;

  // The mail folder whose contacts folder is searched first.
  void SetFolder(int64_t folder) { folder_ = folder; }
  std::vector<TAddressToken> Tokens() const;
  // Replaces every entry without an address that matches contacts by the
  // first of them (the pop-up offers the others while typing).
  void ResolveTokens();
  // The candidates offered for the entry under the cursor.
  QStringList Candidates() const;
  QCompleter& Completer() const { return *completer_; }

protected:
  void focusOutEvent(QFocusEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

private:
  void Typed();
  void Choose(const QString& candidate);
  void ShowStates();
  // [start, end) of the entry under the cursor.
  std::pair<int, int> CurrentEntry() const;

  std::unique_ptr<TContactFinder> finder_;
  QCompleter* completer_ = nullptr;
  QStringListModel* model_ = nullptr;
  int64_t folder_ = 0;
};

}  // namespace velmor::ui::editor
