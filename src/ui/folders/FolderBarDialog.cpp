/*
 * Provides a modal folder picker, SelectFolder, and the "Folderbar layout" dialog that edits the
 * bar's folder list. The dialog reads the records once in its constructor and adds one list row
 * per record, keeping the folder key in the row's UserRole. Add, delete, move and drag change only
 * the list. accept writes the whole list in row order through StoreFolderBar and closes only when
 * that succeeds, so Cancel stores nothing.
 */
#include "ui/folders/FolderBarDialog.h"

#include "message/FolderCommands.h"
#include "ui/FolderTreeModel.h"
#include "ui/folders/PlainTextError.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <exception>

namespace velmor::ui::folders {

// The tree works on the shared folder model, so the folders shown are the main tree's; expandAll
// changes only this view.
std::optional<int64_t> SelectFolder(TFolderTreeModel& folders, const QString& caption, QWidget* parent) {
  QDialog dialog(parent);
  dialog.setWindowTitle(caption);
  auto* tree = new QTreeView;
  tree->setModel(&folders);
  tree->setHeaderHidden(true);
  tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree->setColumnHidden(TFolderTreeModel::UnreadColumn, true);
  tree->setColumnHidden(TFolderTreeModel::BelowColumn, true);
  tree->expandAll();
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  // A double click makes the clicked row current before it accepts, so the clicked folder is the
  // one returned.
  QObject::connect(tree, &QTreeView::doubleClicked, &dialog, &QDialog::accept);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(tree);
  layout->addWidget(buttons);
  dialog.resize(320, 400);
  // OK with no current row counts as a cancel.
  if (dialog.exec() != QDialog::Accepted || !tree->currentIndex().isValid()) return std::nullopt;
  return folders.KeyOf(tree->currentIndex());
}

TFolderBarDialog::TFolderBarDialog(TStoreDb& db, TFolderTreeModel& folders, QWidget* parent)
    : QDialog(parent), db_(db), folders_(folders) {
  setWindowTitle(tr("Folderbar layout"));
  // The default chooser opens SelectFolder over this dialog; tests may assign another.
  ChooseFolder = [this] { return SelectFolder(folders_, tr("Select a folder"), this); };

  list_ = new QListWidget;
  // InternalMove lets rows be reordered by dragging; Folders reads the order only when OK is
  // pressed.
  list_->setDragDropMode(QAbstractItemView::InternalMove);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  auto* caption = new QLabel(tr("Folders in Folderbar"));
  caption->setBuddy(list_);

  auto* add = new QPushButton(tr("&Add..."));
  auto* del = new QPushButton(tr("&Delete"));
  auto* up = new QToolButton;
  up->setArrowType(Qt::UpArrow);
  up->setToolTip(tr("Move up"));
  auto* down = new QToolButton;
  down->setArrowType(Qt::DownArrow);
  down->setToolTip(tr("Move down"));
  connect(add, &QPushButton::clicked, this, [this] { AddChosen(); });
  connect(del, &QPushButton::clicked, this, [this] { DeleteSelected(); });
  connect(up, &QToolButton::clicked, this, [this] { MoveSelected(-1); });
  connect(down, &QToolButton::clicked, this, [this] { MoveSelected(1); });
  // Insert and Delete run the same code as the "&Add..." and "&Delete" buttons.
  auto* insertKey = new QShortcut(QKeySequence(Qt::Key_Insert), list_);
  connect(insertKey, &QShortcut::activated, this, [this] { AddChosen(); });
  auto* deleteKey = new QShortcut(QKeySequence(Qt::Key_Delete), list_);
  connect(deleteKey, &QShortcut::activated, this, [this] { DeleteSelected(); });

  auto* side = new QVBoxLayout;
  side->addWidget(add);
  side->addWidget(del);
  side->addSpacing(12);
  side->addWidget(up, 0, Qt::AlignHCenter);
  side->addWidget(down, 0, Qt::AlignHCenter);
  side->addStretch(1);
  auto* row = new QHBoxLayout;
  row->addWidget(list_, 1);
  row->addLayout(side);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(caption);
  layout->addLayout(row, 1);
  layout->addWidget(buttons);

  try {
    // LoadFolderBar returns the whole vector before any row is added, so a failed load leaves the
    // list empty while the dialog still opens.
    for (const TFolderBarTab& t : LoadFolderBar(db_)) AddRow(t.folder);
  } catch (const std::exception& e) {
    ShowPlainError(this, windowTitle(), QString::fromStdString(e.what()));
  }
  resize(380, 320);
}

// The key goes into UserRole even when the folder is missing from the tree, so such a row keeps
// its place on OK with an empty caption.
void TFolderBarDialog::AddRow(int64_t folder) {
  const QModelIndex node = folders_.IndexOfKey(folder);
  // A missing folder shows no name. QListWidget items draw plain text.
  auto* item = new QListWidgetItem(node.isValid() ? node.data(Qt::DecorationRole).value<QIcon>() : QIcon(),
                                   node.isValid() ? node.data().toString() : QString());
  item->setData(Qt::UserRole, static_cast<qlonglong>(folder));
  list_->addItem(item);
}

std::vector<int64_t> TFolderBarDialog::Folders() const {
  std::vector<int64_t> out;
  for (int i = 0; i < list_->count(); ++i) out.push_back(list_->item(i)->data(Qt::UserRole).toLongLong());
  return out;
}

void TFolderBarDialog::AddChosen() {
  // With no chooser set, or when the chooser is cancelled, nothing is added.
  if (const std::optional<int64_t> folder = ChooseFolder ? ChooseFolder() : std::nullopt) {
    AddRow(*folder);
    // The new last row becomes current, so the arrow buttons act on it at once.
    list_->setCurrentRow(list_->count() - 1);
  }
}

void TFolderBarDialog::DeleteSelected() {
  const int row = list_->currentRow();
  // takeItem hands the item over to the caller, which deletes it; with no current row (-1) nothing
  // happens.
  if (row >= 0) delete list_->takeItem(row);
}

void TFolderBarDialog::MoveSelected(int by) {
  const int row = list_->currentRow();
  const int to = row + by;
  // Example with 4 rows: row 0 moved by -1 gives to = -1 and returns; row 2 moved by 1 gives to =
  // 3 and becomes the last row.
  if (row < 0 || to < 0 || to >= list_->count()) return;
  QListWidgetItem* item = list_->takeItem(row);
  list_->insertItem(to, item);
  list_->setCurrentRow(to);
}

void TFolderBarDialog::accept() {
  try {
    StoreFolderBar(db_, Folders());
  } catch (const std::exception& e) {
    ShowPlainError(this, windowTitle(), QString::fromStdString(e.what()));
    // On a failed store the dialog stays open with the user's edits.
    return;
  }
  QDialog::accept();
}

}  // namespace velmor::ui::folders
