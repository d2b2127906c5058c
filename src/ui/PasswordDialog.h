// The store password prompt ("Enter password"): the typed password, or
// nothing when the user cancels. The entry is masked and takes at most
// kMaxStorePasswordLength characters.
#pragma once

#include <optional>
#include <string>

class QWidget;

namespace velmor::ui {

std::optional<std::string> AskStorePassword(QWidget* parent = nullptr);

}  // namespace velmor::ui
