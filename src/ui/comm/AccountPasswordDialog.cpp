/*
 * Builds and runs a modal prompt with the formatted server line, the user name and a masked
 * password entry about 32 average characters wide; OK returns the typed text, and Cancel or
 * closing returns nothing.
 */
#include "ui/comm/AccountPasswordDialog.h"
#include "ui/DialogButtons.h"

#include "comm/CommErrors.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace velmor::ui::comm {

std::optional<std::string> AskAccountPassword(const std::string& server, const std::string& user, QWidget* parent) {
  QDialog dialog(parent);
  dialog.setWindowTitle(QString());
  dialog.setObjectName(QStringLiteral("AccountPasswordDialog"));
  auto* lblServer = new QLabel(QString::fromStdString(FormatCommText(commtext::kEnterPassword, {server})), &dialog);
  // Server and user names are shown as plain text, so markup characters in them appear as typed
  // instead of being rendered.
  lblServer->setTextFormat(Qt::PlainText);
  auto* userName = new QLabel(QString::fromStdString(user), &dialog);
  userName->setTextFormat(Qt::PlainText);
  auto* password = new QLineEdit(&dialog);
  password->setObjectName(QStringLiteral("EdPassword"));
  password->setEchoMode(QLineEdit::Password);
  password->setMinimumWidth(password->fontMetrics().averageCharWidth() * 32);
  QDialogButtonBox* buttons = OkCancelButtons(dialog);
  auto* layout = new QFormLayout(&dialog);
  layout->addRow(lblServer);
  layout->addRow(QObject::tr("User name:"), userName);
  layout->addRow(QObject::tr("&Password:"), password);
  layout->addRow(buttons);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return password->text().toStdString();
}

}  // namespace velmor::ui::comm
