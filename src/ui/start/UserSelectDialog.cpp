/*
 * Builds the "Select the user" dialog, with one row per name in the given order and the first row
 * preselected. It also wraps the dialog in a chooser that runs it modally and returns the chosen
 * row index. Because each name becomes one row, the index is the name's position in names.
 */
#include "ui/start/UserSelectDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmor::ui {

TUserSelectDialog::TUserSelectDialog(const std::vector<std::string>& names, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("userSelectDialog"));
  setWindowTitle(tr("Select the user"));
  auto* label = new QLabel(tr("Select your user account:"), this);
  list_ = new QListWidget(this);
  for (const std::string& name : names) {
    // Item text is never interpreted as markup.
    list_->addItem(QString::fromStdString(name));
  }
  // With no names there is no current row, so Chosen returns nullopt even after OK.
  if (list_->count() > 0) list_->setCurrentRow(0);
  label->setBuddy(list_);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(tr("&OK"), QDialogButtonBox::AcceptRole);
  ok->setDefault(true);
  buttons->addButton(tr("&Cancel"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(list_, &QListWidget::itemActivated, this, [this] { accept(); });
  // A row of -1 means nothing is current, so OK is disabled until a row is chosen.
  connect(list_, &QListWidget::currentRowChanged, ok, [ok](int row) { ok->setEnabled(row >= 0); });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(list_);
  layout->addWidget(buttons);
  resize(300, 280);
}

std::optional<size_t> TUserSelectDialog::Chosen() const {
  // Cancel, Escape, closing the window or having no current row all give nullopt.
  if (result() != QDialog::Accepted || list_->currentRow() < 0) return std::nullopt;
  return static_cast<size_t>(list_->currentRow());
}

TUserChooser UserSelectChooser(QWidget* parent) {
  return [parent](const std::vector<std::string>& names) -> std::optional<size_t> {
    TUserSelectDialog dialog(names, parent);
    dialog.exec();
    return dialog.Chosen();
  };
}

}  // namespace velmor::ui
