// "Select the user": the list of the users of Users.ini, for the start-up
// when several users exist and none was requested. A double click or Enter
// on a row confirms, Escape closes; "&OK" uses the focused row, "&Cancel"
// ends the start-up.
#pragma once

#include "app/Users.h"

#include <QDialog>

#include <optional>
#include <string>
#include <vector>

class QListWidget;

namespace velmor::ui {

class TUserSelectDialog final : public QDialog {
  Q_OBJECT
public:
  explicit TUserSelectDialog(const std::vector<std::string>& names, QWidget* parent = nullptr);
  QListWidget& List() const { return *list_; }
  // The focused row once accepted.
  std::optional<size_t> Chosen() const;

private:
  QListWidget* list_ = nullptr;
};

// The chooser SelectUser asks when it cannot decide alone: shows the dialog.
TUserChooser UserSelectChooser(QWidget* parent = nullptr);

}  // namespace velmor::ui
