/*
 * Asks for the current password and the new one twice, then re-keys the store in accept. While the
 * re-key call blocks, the dialog shows a note and a wait cursor and disables its buttons. Every
 * outcome is reported through the replaceable ShowMessage. Only success closes the dialog; an
 * exception or a failed result leaves it open for another try.
 */
#include "ui/prefs/ChangePasswordDialog.h"

#include "app/StorePassword.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>
#include <utility>

namespace velmor::ui::prefs {

namespace {

// The longest password any password field takes.
constexpr int kMaxPasswordLength = 30;

QLineEdit* PasswordField(const char* name) {
  auto* e = new QLineEdit;
  e->setObjectName(QString::fromLatin1(name));
  e->setEchoMode(QLineEdit::Password);
  // The length limit is enforced by the field itself, so longer input cannot be typed or pasted.
  e->setMaxLength(kMaxPasswordLength);
  return e;
}

}  // namespace

TChangePasswordDialog::TChangePasswordDialog(std::string dataDir, TStorePasswordSource& source, QWidget* parent)
    : QDialog(parent), dataDir_(std::move(dataDir)), source_(source) {
  setWindowTitle(tr("Change password"));
  ShowMessage = [this](bool error, const QString& text) {
    QMessageBox box(error ? QMessageBox::Critical : QMessageBox::Information, windowTitle(), text, QMessageBox::Ok,
                    this);
    // Messages can carry exception text; plain text keeps any markup in it from being rendered.
    box.setTextFormat(Qt::PlainText);
    box.exec();
  };
  current_ = PasswordField("CurrentPassword");
  new_ = PasswordField("NewPassword");
  repeated_ = PasswordField("RepeatedPassword");
  busy_ = new QLabel(tr("Changing the password..."));
  busy_->setVisible(false);
  buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons_->button(QDialogButtonBox::Ok)->setText(tr("&OK"));
  buttons_->button(QDialogButtonBox::Cancel)->setText(tr("&Cancel"));
  connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* v = new QVBoxLayout(this);
  auto add = [&](const QString& text, QLineEdit* field) {
    auto* label = new QLabel(text);
    // The buddy makes the label's "&" mnemonic move focus to the field.
    label->setBuddy(field);
    v->addWidget(label);
    v->addWidget(field);
  };
  add(tr("Enter your c&urrent password (leave empty for none)"), current_);
  add(tr("Enter the &new password (leave empty for none)"), new_);
  add(tr("&Re-enter the new password"), repeated_);
  v->addWidget(busy_);
  v->addStretch(1);
  v->addWidget(buttons_);
  buttons_->button(QDialogButtonBox::Ok)->setDefault(true);
  setMinimumWidth(sizeHint().width() + 40);
}

void TChangePasswordDialog::accept() {
  // Placeholder only: it is overwritten by the call's result, or left unused when the call throws.
  TChangePasswordResult result{TChangePasswordResult::TKind::Mismatch, {}};
  QString failure;
  {
    // Busy while the store is re-keyed: no second OK, no cancel.
    busy_->setVisible(true);
    buttons_->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // This paints the note, the disabled buttons and the cursor before the blocking call. User
    // input is excluded, so no click or key is handled meanwhile.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    try {
      result = ChangeStorePassword(source_, current_->text().toStdString(), new_->text().toStdString(),
                                   repeated_->text().toStdString(), StoreRekeyFor(dataDir_));
    } catch (const std::exception& e) {
      // Any standard exception becomes the message text; the result then stays the placeholder and
      // is not shown.
      failure = QString::fromStdString(e.what());
    }
    // Undone in the reverse order of the busy setup; this runs whether the call returned or threw.
    QApplication::restoreOverrideCursor();
    buttons_->setEnabled(true);
    busy_->setVisible(false);
  }
  if (!failure.isEmpty()) {
    ShowMessage(true, failure);
    return;
  }
  ShowMessage(!result.Ok(), QString::fromStdString(result.text));
  if (!result.Ok()) {
    (result.kind == TChangePasswordResult::TKind::Mismatch ? new_ : current_)->setFocus();
    return;
  }
  // The base accept runs only after success, once the information box has been closed.
  QDialog::accept();
}

}  // namespace velmor::ui::prefs
