// "Configure Users": the users of Users.ini with their data directories and
// rights. The fields under the list edit the selected row and are committed
// to it when the selection moves, when a row is added and on OK; an empty
// name or data directory is refused there and the selection stays. "&Add"
// appends "New user", whose data directory follows the typed name (inside
// the users directory). "&Delete" removes the selected row after the
// question, only while more than one row exists; the user's data directory
// stays on disk. OK needs one row that may edit users and rewrites
// Users.ini. Names and directories are shown as plain text.
//
// Threads: GUI thread only.
#pragma once

#include "app/Users.h"

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace velmor::ui::prefs {

class TFrmUsers final : public QDialog {
  Q_OBJECT
public:
  // usersDir: where Users.ini lives; current: the running user (the
  // "[Default]" row when the file lists nobody).
  TFrmUsers(std::string usersDir, const TCurrentUser& current, QWidget* parent = nullptr);

  QTreeWidget& List() const { return *list_; }
  QLineEdit& Name() const { return *name_; }
  QLineEdit& DataDir() const { return *dataDir_; }
  QCheckBox& CanEditUser() const { return *canEditUser_; }
  QCheckBox& CanEditEMail() const { return *canEditEMail_; }
  QPushButton& AddButton() const { return *add_; }
  QPushButton& DeleteButton() const { return *delete_; }
  const std::vector<TUser>& Rows() const { return rows_; }

  // The error box and the Yes/No question; replaceable (tests answer them).
  std::function<void(const QString& text)> ShowError;
  std::function<bool(const QString& question)> Confirm;

  void AddUser();
  void DeleteUser();
  void accept() override;

private:
  // The fields into the row shown in them; false (with the message and the
  // focus on the field) when a field is empty.
  bool Commit();
  void ShowRow(int row);
  void FillRow(int row);
  void ShowProblem(const TUsersError& e);
  void UpdateButtons();

  std::string usersDir_;
  std::vector<TUser> rows_;
  int shown_ = -1;        // the row the fields show
  int newRow_ = -1;       // the row added last, whose directory follows its name
  bool moving_ = false;   // the selection is set by the dialog itself
  QTreeWidget* list_ = nullptr;
  QLineEdit *name_ = nullptr, *dataDir_ = nullptr;
  QCheckBox *canEditUser_ = nullptr, *canEditEMail_ = nullptr;
  QPushButton *add_ = nullptr, *delete_ = nullptr;
};

}  // namespace velmor::ui::prefs
