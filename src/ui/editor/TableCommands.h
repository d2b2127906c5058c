// The list and table commands of the mail editor: the "Bullets && tables"
// bar (bullets, numbering, insert table, insert and delete rows and
// columns) and the same table entries in its "&Table" menu. They act on the
// editor's body, a QTextEdit, through Qt's lists and tables, which the
// document adapters carry to and from the mail's body.
#pragma once

#include <QObject>

class QAction;
class QMenu;
class QTextEdit;
class QToolBar;
class QWidget;

namespace velmor::ui::editor {

class TTableCommands : public QObject {
 public:
  TTableCommands(QTextEdit& body, QWidget* parent);

  // Fills the bar with every command and the menu with the table ones.
  void AddTo(QToolBar& bar, QMenu& menu);
  // Enables the commands (HTML mail in edit mode) or disables them all.
  void SetEnabled(bool enabled);

  // A table of rows x columns at the cursor, the cursor in its first cell.
  void InsertTable(int rows, int columns);
  // Turns the selected paragraphs into items of a bulleted or numbered list,
  // or back into plain paragraphs when they already are such items.
  void ToggleList(bool numbered);

  QAction* bullets = nullptr;
  QAction* numbering = nullptr;
  QAction* insertTable = nullptr;
  QAction* insertRow = nullptr;
  QAction* insertColumn = nullptr;
  QAction* deleteRow = nullptr;
  QAction* deleteColumn = nullptr;

 private:
  void AskForTable();
  void ChangeTable(bool row, bool insert);
  void Update();

  QTextEdit& body_;
  bool enabled_ = true;
};

}  // namespace velmor::ui::editor
