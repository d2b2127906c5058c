// "Change password": the current password and the new one twice, all masked
// and at most 30 characters. "&OK" re-keys the open store
// (ChangeOpenStorePassword: background work stops, every connection closes
// and opens again afterwards) with a busy cursor and a note while it runs.
// A mismatch or a wrong current password is shown as an error box and the
// dialog stays open; success shows "The password has been changed." and
// closes the dialog. Other failures are shown as plain-text error boxes.
//
// Threads: GUI thread only.
#pragma once

#include <QDialog>

#include <functional>

class QDialogButtonBox;
class QLabel;
class QLineEdit;

namespace velmor {
class TDBI;
class TStorePasswordSource;
}  // namespace velmor

namespace velmor::ui::prefs {

class TChangePasswordDialog final : public QDialog {
  Q_OBJECT
public:
  TChangePasswordDialog(TDBI& dbi, TStorePasswordSource& source, QWidget* parent = nullptr);

  QLineEdit& Current() const { return *current_; }
  QLineEdit& NewPassword() const { return *new_; }
  QLineEdit& Repeated() const { return *repeated_; }

  // Shows a message (error or information); replaceable (tests record it).
  std::function<void(bool error, const QString& text)> ShowMessage;

  void accept() override;

private:
  TDBI& dbi_;
  TStorePasswordSource& source_;
  QLineEdit *current_ = nullptr, *new_ = nullptr, *repeated_ = nullptr;
  QLabel* busy_ = nullptr;
  QDialogButtonBox* buttons_ = nullptr;
};

}  // namespace velmor::ui::prefs
