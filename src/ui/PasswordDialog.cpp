#include "ui/PasswordDialog.h"

#include "store/StoreKey.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace velmor::ui {

std::optional<std::string> AskStorePassword(QWidget* parent) {
  QDialog dialog(parent);
  dialog.setWindowTitle(QObject::tr("Enter password"));
  auto* edit = new QLineEdit(&dialog);
  edit->setEchoMode(QLineEdit::Password);
  edit->setMaxLength(static_cast<int>(kMaxStorePasswordLength));
  edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * 32);
  auto* label = new QLabel(QObject::tr("&Password"), &dialog);
  label->setBuddy(edit);
  auto* buttons = new QDialogButtonBox(&dialog);
  buttons->addButton(QObject::tr("&OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
  buttons->addButton(QObject::tr("&Cancel"), QDialogButtonBox::RejectRole);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  auto* layout = new QFormLayout(&dialog);
  layout->addRow(label, edit);
  layout->addRow(buttons);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return edit->text().toStdString();
}

}  // namespace velmor::ui
