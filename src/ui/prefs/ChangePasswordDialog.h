// "Change password": the current password and the new one twice, all masked
// and at most 30 characters. "&OK" re-keys the store files of the data
// directory (ChangeStorePassword) with a busy cursor and a note while it
// runs; the store must be closed meanwhile (the caller closes it for the
// dialog's life and opens it again afterwards).
// A mismatch or a wrong current password is shown as an error box and the
// dialog stays open; success shows "The password has been changed." and
// closes the dialog. Other failures are shown as plain-text error boxes.
//
// Threads: GUI thread only.
#pragma once

#include <QDialog>

#include <functional>
#include <string>

class QDialogButtonBox;
class QLabel;
class QLineEdit;

namespace velmor {
class TStorePasswordSource;
}  // namespace velmor

namespace velmor::ui::prefs {

class TChangePasswordDialog final : public QDialog {
  Q_OBJECT
public:
  // source: the keys of the store's connections; it remembers the new
  // password after a change.
  TChangePasswordDialog(std::string dataDir, TStorePasswordSource& source, QWidget* parent = nullptr);

  QLineEdit& Current() const { return *current_; }
  QLineEdit& NewPassword() const { return *new_; }
  QLineEdit& Repeated() const { return *repeated_; }

  // Shows a message (error or information); replaceable (tests record it).
  std::function<void(bool error, const QString& text)> ShowMessage;

  void accept() override;

private:
  std::string dataDir_;
  TStorePasswordSource& source_;
  QLineEdit *current_ = nullptr, *new_ = nullptr, *repeated_ = nullptr;
  QLabel* busy_ = nullptr;
  QDialogButtonBox* buttons_ = nullptr;
};

}  // namespace velmor::ui::prefs
