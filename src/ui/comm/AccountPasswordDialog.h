// The account password prompt of the transmitter: "Enter password for server
// %s:" with the user name, a masked entry, "&OK" and "&Cancel". The typed
// password, or nothing when the prompt is cancelled. Prompted passwords stay
// in the account object for the session; nothing here stores or logs them.
#pragma once

#include <optional>
#include <string>

class QWidget;

namespace velmor::ui::comm {

std::optional<std::string> AskAccountPassword(const std::string& server, const std::string& user,
                                              QWidget* parent = nullptr);

}  // namespace velmor::ui::comm
