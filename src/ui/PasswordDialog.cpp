/*
 * Runs a modal dialog with one masked entry, capped at kMaxStorePasswordLength characters and
 * about 32 average characters wide, and returns its text on OK or nothing on Cancel.
 */
#include "ui/PasswordDialog.h"
#include "ui/DialogButtons.h"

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
  // The label's & mnemonic moves the focus to the entry.
  label->setBuddy(edit);
  QDialogButtonBox* buttons = OkCancelButtons(dialog);
  auto* layout = new QFormLayout(&dialog);
  layout->addRow(label, edit);
  layout->addRow(buttons);
  // Any result other than Accepted, closing the window included, counts as cancelled.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return edit->text().toStdString();
}

}  // namespace velmor::ui
