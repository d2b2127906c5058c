// The address entry box of the mail editor (To, CC, BCC): entries separated
// by "," or ";", each resolved against the contacts of the mail's folder
// (contacts/ContactFinder.h). While the user types, the contacts that match
// the entry under the cursor are offered in a pop-up; choosing one replaces
// the entry. Leaving the box, "," or ";" and F9 replace every entry without
// an address that matches contacts by the first of them. Each entry is drawn
// in the style of its state: an address as a link, an entry matching
// contacts as a dotted link, one that has no address and matches no contact
// red with a wavy line (and a tool tip naming them).
//
// It is one logical line (Enter and line breaks of pasted text add none)
// that wraps at the box's width; with AutoHeight the box grows with its
// lines up to kMaxAutoLines and scrolls beyond.
//
// Threads: GUI thread; the finder reads through the GUI's data thread.
#pragma once

#include <QPlainTextEdit>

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
  int start = 0, end = 0;  // the entry's place in the text (UTF-16)
};

class TMContactsEditBox final : public QPlainTextEdit {
  Q_OBJECT
public:
  // The most lines AutoHeight grows the box to.
  static constexpr int kMaxAutoLines = 5;

  TMContactsEditBox(TStoreDb& db, QWidget* parent = nullptr);
  ~TMContactsEditBox() override;

  // The line's text; setting it replaces the content (not an edit of the
  // user's: textEdited is not emitted).
  QString text() const { return toPlainText(); }
  void setText(const QString& text);
  void clear() { setText({}); }
  int cursorPosition() const { return textCursor().position(); }
  void setCursorPosition(int position);
  void insert(const QString& text) { insertPlainText(text); }
  // The box's height follows its lines (on by default).
  bool AutoHeight() const { return autoHeight_; }
  void SetAutoHeight(bool on);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  // The mail folder whose contacts folder is searched first.
  void SetFolder(int64_t folder) { folder_ = folder; }
  std::vector<TAddressToken> Tokens() const;
  // Replaces every entry without an address that matches contacts by the
  // first of them (the pop-up offers the others while typing).
  void ResolveTokens();
  // The candidates offered for the entry under the cursor.
  QStringList Candidates() const;
  QCompleter& Completer() const { return *completer_; }

signals:
  // The user changed the text (typing, pasting, choosing a candidate).
  void textEdited(const QString& text);

protected:
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void Typed();
  void Choose(const QString& candidate);
  void ShowStates();
  // The height AutoHeight gives the box for its current lines.
  int WantedHeight() const;
  void FitHeight();
  // [start, end) of the entry under the cursor.
  std::pair<int, int> CurrentEntry() const;

  std::unique_ptr<TContactFinder> finder_;
  QCompleter* completer_ = nullptr;
  QStringListModel* model_ = nullptr;
  int64_t folder_ = 0;
  bool autoHeight_ = true;
  bool setting_ = false;  // inside setText: no textEdited
};

}  // namespace velmor::ui::editor
