/*
 * Builds the editor's list and table actions, wires each one to the body QTextEdit, and keeps
 * their enabled and checked state in step with the text cursor. Update runs on every cursor move
 * and after each command. The row and column actions work only while the cursor is inside a table.
 * The Bullets and Numbering checks follow the style of the list at the cursor. SetEnabled turns
 * all of the actions off together. Table size comes from a modal dialog whose spin boxes use the
 * same limits that InsertTable clamps to.
 */
#include "ui/editor/TableCommands.h"

#include <QAction>
#include <QDialog>
#include <QFormLayout>
#include <QMenu>
#include <QSpinBox>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextList>
#include <QTextTable>
#include <QToolBar>

#include <algorithm>

#include "ui/DialogButtons.h"
#include "ui/DocumentAdapter.h"

namespace velmor::ui::editor {

namespace {

// These limits are shared by the dialog's spin box ranges and by the clamping in InsertTable, so a
// direct caller can't go beyond them either.
constexpr int kMaxRows = 500;
constexpr int kMaxColumns = 50;

// Only disc, circle and square count as bullets; any other list style, ListDecimal included, is
// treated as numbered for both the check marks and the toggle.
bool IsBullet(QTextListFormat::Style s) {
  return s == QTextListFormat::ListDisc || s == QTextListFormat::ListCircle || s == QTextListFormat::ListSquare;
}

}  // namespace

TTableCommands::TTableCommands(QTextEdit& body, QWidget* parent) : QObject(parent), body_(body) {
  // Each action belongs to the parent widget rather than to this object and gets an object name
  // that does not depend on the translated text.
  const auto make = [this, parent](const char* name, const QString& text, const QString& tip) {
    auto* a = new QAction(text, parent);
    a->setObjectName(QLatin1String(name));
    a->setToolTip(tip);
    return a;
  };
  bullets = make("Bullets", tr("\u2022 List"), tr("Bullets"));
  numbering = make("Numbering", tr("1. List"), tr("Numbering"));
  // Only the two list actions are checkable; Update sets their check state from the cursor's list.
  bullets->setCheckable(true);
  numbering->setCheckable(true);
  insertTable = make("InsertTable", tr("Insert &table..."), tr("Insert a table"));
  insertRow = make("InsertRow", tr("Insert &row"), tr("Insert a row below"));
  insertColumn = make("InsertColumn", tr("Insert &column"), tr("Insert a column to the right"));
  deleteRow = make("DeleteRow", tr("&Delete row"), tr("Delete the row"));
  deleteColumn = make("DeleteColumn", tr("D&elete column"), tr("Delete the column"));
  connect(bullets, &QAction::triggered, this, [this] { ToggleList(false); });
  connect(numbering, &QAction::triggered, this, [this] { ToggleList(true); });
  connect(insertTable, &QAction::triggered, this, [this] { AskForTable(); });
  connect(insertRow, &QAction::triggered, this, [this] { ChangeTable(true, true); });
  connect(insertColumn, &QAction::triggered, this, [this] { ChangeTable(false, true); });
  connect(deleteRow, &QAction::triggered, this, [this] { ChangeTable(true, false); });
  connect(deleteColumn, &QAction::triggered, this, [this] { ChangeTable(false, false); });
  // The connection keeps the actions current on each cursor move, and the call below sets their
  // state before the first move.
  connect(&body_, &QTextEdit::cursorPositionChanged, this, [this] { Update(); });
  Update();
}

// The list actions go on the bar only, while the five table actions go on both the bar and the
// menu.
void TTableCommands::AddTo(QToolBar& bar, QMenu& menu) {
  bar.addAction(bullets);
  bar.addAction(numbering);
  bar.addSeparator();
  for (QAction* a : {insertTable, insertRow, insertColumn, deleteRow, deleteColumn}) {
    bar.addAction(a);
    menu.addAction(a);
  }
}

void TTableCommands::SetEnabled(bool enabled) {
  enabled_ = enabled;
  Update();
}

void TTableCommands::Update() {
  const QTextCursor c = body_.textCursor();
  const bool inTable = c.currentTable() != nullptr;
  bullets->setEnabled(enabled_);
  numbering->setEnabled(enabled_);
  insertTable->setEnabled(enabled_);
  for (QAction* a : {insertRow, insertColumn, deleteRow, deleteColumn}) a->setEnabled(enabled_ && inTable);
  const QTextList* list = c.currentList();
  // For example, with the cursor in a ListDecimal list, Bullets is unchecked and Numbering is
  // checked; outside any list, both are unchecked.
  bullets->setChecked(list && IsBullet(list->format().style()));
  numbering->setChecked(list && !IsBullet(list->format().style()));
}

void TTableCommands::InsertTable(int rows, int columns) {
  QTextCursor c = body_.textCursor();
  // Out-of-range sizes are clamped, not rejected: 0 rows becomes 1, and 80 columns becomes 50.
  QTextTable* table =
      c.insertTable(std::clamp(rows, 1, kMaxRows), std::clamp(columns, 1, kMaxColumns), MailTableFormat());
  body_.setTextCursor(table->cellAt(0, 0).firstCursorPosition());
  body_.setFocus();
}

void TTableCommands::ToggleList(bool numbered) {
  QTextCursor c = body_.textCursor();
  QTextList* list = c.currentList();
  // Here same means the cursor's list is already the requested kind. For example, numbered=true
  // with a ListDecimal list gives IsBullet false != true, which is true, so the list is removed.
  const bool same = list && IsBullet(list->format().style()) != numbered;
  // The edit block makes the whole change a single undo step.
  c.beginEditBlock();
  if (same) {  // back to plain paragraphs
    // Each block from the selection's first to its last is taken out of its list and has its
    // indent reset to 0, so the former items don't stay indented as plain paragraphs.
    QTextBlock block = body_.document()->findBlock(c.selectionStart());
    const QTextBlock end = body_.document()->findBlock(c.selectionEnd());
    for (;; block = block.next()) {
      if (QTextList* l = block.textList()) l->remove(block);
      QTextCursor b(block);
      QTextBlockFormat bf = block.blockFormat();
      bf.setIndent(0);
      b.setBlockFormat(bf);
      if (block == end || !block.isValid()) break;
    }
  } else {
    QTextListFormat f;
    f.setStyle(numbered ? QTextListFormat::ListDecimal : QTextListFormat::ListDisc);
    // When only the style changes, the existing list keeps its indent; a new list starts at indent
    // 1.
    f.setIndent(list ? list->format().indent() : 1);
    // An existing list is restyled in place, so all of its items change, not just the selected
    // ones; otherwise a new list is made from the cursor's paragraphs.
    if (list) list->setFormat(f);
    else c.createList(f);
  }
  c.endEditBlock();
  body_.setFocus();
  Update();
}

void TTableCommands::ChangeTable(bool row, bool insert) {
  QTextCursor c = body_.textCursor();
  QTextTable* table = c.currentTable();
  if (!table) return;
  const QTextTableCell cell = table->cellAt(c);
  // Inserts go after the cursor's cell and removals take the cell's own row or column. For
  // example, with the cursor in row 2, the new row lands at index 3.
  if (row && insert) table->insertRows(cell.row() + 1, 1);
  else if (row) table->removeRows(cell.row(), 1);
  else if (insert) table->insertColumns(cell.column() + 1, 1);
  else table->removeColumns(cell.column(), 1);
  body_.setFocus();
  Update();
}

void TTableCommands::AskForTable() {
  // The dialog lives on the stack as a modal child of the editor's window; addRow reparents the
  // spin boxes into it, so they are destroyed along with it.
  QDialog dialog(body_.window());
  dialog.setWindowTitle(tr("Insert table"));
  auto* form = new QFormLayout(&dialog);
  auto* rows = new QSpinBox;
  auto* columns = new QSpinBox;
  rows->setObjectName(QStringLiteral("Rows"));
  columns->setObjectName(QStringLiteral("Columns"));
  rows->setRange(1, kMaxRows);
  columns->setRange(1, kMaxColumns);
  rows->setValue(2);
  columns->setValue(2);
  form->addRow(tr("&Rows:"), rows);
  form->addRow(tr("&Columns:"), columns);
  form->addRow(OkCancelButtons(dialog));
  // A table is inserted only on OK, and the spin box ranges already hold the values inside the
  // limits.
  if (dialog.exec() == QDialog::Accepted) InsertTable(rows->value(), columns->value());
}

}  // namespace velmor::ui::editor
