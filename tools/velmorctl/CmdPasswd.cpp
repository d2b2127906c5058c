// velmorctl passwd [--new P]: changes the store password. The current one
// comes from --password or a prompt (none when neither), the new one from
// --new or from two prompts that must agree.
#include "Command.h"

#include "app/StorePassword.h"

#include <cstdio>
#include <stdexcept>

namespace velmorctl {
namespace {

int RunPasswd(TArgs& args) {
  std::optional<std::string> newPassword = args.Option("--new");
  if (!args.Positionals().empty()) throw EUsage("passwd takes no arguments");
  std::string current = args.Password("Current password (empty for none): ").value_or("");
  std::optional<std::string> repeated = newPassword;
  if (!newPassword) {
    newPassword = PromptPassword("New password (empty for none): ");
    if (!newPassword) throw EUsage("give the new password with --new when there is no terminal");
    repeated = PromptPassword("Re-enter the new password: ");
  }
  velmor::TChangePasswordResult result =
      velmor::ChangeStorePassword(velmor::TStorePasswordSource::Process(), current, *newPassword,
                                  repeated.value_or(""), velmor::StoreRekeyFor(args.DataDir()));
  // One line on the terminal: the dialog text's line break becomes nothing.
  std::string text = result.text;
  for (size_t p; (p = text.find("\r\n")) != std::string::npos;) text.erase(p, 2);
  if (!result.Ok()) throw std::runtime_error(text);
  std::printf("%s\n", text.c_str());
  return 0;
}

TCommandRegistration reg("passwd", "passwd [--new P]", "change the store password", RunPasswd);

}  // namespace
}  // namespace velmorctl
