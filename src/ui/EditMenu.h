// The main window's "&Edit" menu: Undo, Redo, Cut, Copy, Paste and Select
// all for whichever widget has the focus: a text box (a docked editor's body
// and address boxes, the preview's text) gets the command directly, any
// other widget (the mail list) the command's standard key, as if typed.
// The menu shows the standard keys but does not own them: the focused
// widget handles its keys itself, so a key acts exactly once.
#pragma once

#include <QObject>

class QAction;
class QMenu;
class QWidget;

namespace velmor::ui {

class TEditMenu : public QObject {
 public:
  enum class TCommand { Undo, Redo, Cut, Copy, Paste, SelectAll };

  explicit TEditMenu(QMenu& menu);

  // Runs a command on `target` (the focused widget when nullptr).
  static void Run(TCommand command, QWidget* target = nullptr);
  QAction* Action(TCommand command) const { return actions_[static_cast<int>(command)]; }

 private:
  void Update();

  QMenu& menu_;
  QAction* actions_[6] = {};
};

}  // namespace velmor::ui
