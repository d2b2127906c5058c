/*
 * Shows the store's folders as a fully expanded tree in a modal dialog and returns the key of the
 * chosen folder, or nothing. A row counts as chosen only when its kind fits the TFolderChoice: a
 * Contacts folder for Contacts, otherwise a mail folder or the bin. Chosen controls whether OK is
 * enabled, refreshed on every change of the current row. It also controls whether a double-click
 * accepts, and Choose reads it again after exec. FolderName builds a short-lived model just to
 * read one folder's display name.
 */
#include "ui/FolderSelectDialog.h"

#include "ui/FolderTreeModel.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace velmor::ui {

TFolderSelectDialog::TFolderSelectDialog(TStoreSignals& store, int64_t current, const QString& title, QWidget* parent,
                                         TFolderChoice choice)
    : QDialog(parent), choice_(choice) {
  setWindowTitle(title);
  model_ = new TFolderTreeModel(store, this);
  view_ = new QTreeView;
  view_->setModel(model_);
  view_->setHeaderHidden(true);
  // Every column after the first is hidden, so only the folder names show.
  for (int c = 1; c < model_->columnCount(); ++c) view_->setColumnHidden(c, true);
  view_->expandAll();
  const QModelIndex start = model_->IndexOfKey(current);
  // A key the model does not know leaves no current row, so OK starts disabled.
  if (start.isValid()) view_->setCurrentIndex(start);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateOk(); });
  connect(view_, &QTreeView::doubleClicked, this, [this] {
    // A double-click on a row of the wrong kind does nothing.
    if (Chosen()) accept();
  });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(view_);
  layout->addWidget(buttons);
  resize(320, 400);
  // This first call is needed because setCurrentIndex ran before the currentChanged connection
  // existed.
  UpdateOk();
}

std::optional<int64_t> TFolderSelectDialog::Chosen() const {
  const QModelIndex i = view_->currentIndex();
  if (!i.isValid()) return std::nullopt;
  const TFolderKind kind = model_->KindOf(i);
  const bool allowed = choice_ == TFolderChoice::Contacts ? kind == TFolderKind::Contacts
                                                         : kind == TFolderKind::Mail || kind == TFolderKind::Bin;
  if (!allowed) return std::nullopt;
  return model_->KeyOf(i);
}

void TFolderSelectDialog::UpdateOk() { ok_->setEnabled(Chosen().has_value()); }

std::optional<int64_t> TFolderSelectDialog::Choose(TStoreSignals& store, int64_t current, const QString& title,
                                                   QWidget* parent, TFolderChoice choice) {
  TFolderSelectDialog dialog(store, current, title, parent, choice);
  // Cancel, Escape or closing the window give nothing.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Chosen();
}

QString TFolderSelectDialog::ContactsFolderTitle() { return tr("Select a Contacts folder"); }

std::optional<int64_t> TFolderSelectDialog::ChooseContactsFolder(TStoreSignals& store, int64_t current,
                                                                 QWidget* parent) {
  return Choose(store, current, ContactsFolderTitle(), parent, TFolderChoice::Contacts);
}

std::optional<QString> FolderName(TStoreSignals& store, int64_t folder) {
  // The model has no parent and lives only for this lookup.
  TFolderTreeModel model(store);
  const QModelIndex i = model.IndexOfKey(folder);
  if (!i.isValid()) return std::nullopt;
  return i.data(Qt::DisplayRole).toString();
}

}  // namespace velmor::ui
