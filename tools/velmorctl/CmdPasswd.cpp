// velmorctl passwd [--new P]: changes the store password. The current one
// comes from --password or a prompt (none when neither), the new one from
// --new or from two prompts that must agree.
#include "Command.h"

#include "store/EVelmor.h"
#include "store/StoreKey.h"
#include "store/StoreRekey.h"

#include <cstdio>
#include <stdexcept>

namespace velmorctl {
namespace {

int RunPasswd(TArgs& args) {
  std::optional<std::string> newPassword = args.Option("--new");
  if (!args.Positionals().empty()) throw EUsage("passwd takes no arguments");
  std::string current = args.Password("Current password (empty for none): ").value_or("");
  if (!newPassword) {
    std::optional<std::string> first = PromptPassword("New password (empty for none): ");
    if (!first) throw EUsage("give the new password with --new when there is no terminal");
    std::optional<std::string> second = PromptPassword("Re-enter the new password: ");
    if (!second || velmor::NormalizeStorePassword(*first) != velmor::NormalizeStorePassword(*second))
      throw std::runtime_error("The new password you entered twice does not match.");
    newPassword = first;
  }
  velmor::TFixedKeyProvider currentKey(velmor::MakeStoreKey(current));
  try {
    velmor::RekeyStore(args.DataDir(), currentKey, velmor::MakeStoreKey(*newPassword));
  } catch (const velmor::EStoreWrongKey&) {
    throw std::runtime_error("The current password you supplied is not correct. The password is not changed.");
  }
  std::printf("The password has been changed.\n");
  return 0;
}

TCommandRegistration reg("passwd", "passwd [--new P]", "change the store password", RunPasswd);

}  // namespace
}  // namespace velmorctl
