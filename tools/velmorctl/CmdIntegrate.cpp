// velmorctl integrate: the desktop integration the program's "-Reinstall",
// "-ShowIcons" and "-HideIcons" switches perform, for scripts and packaging.
#include "Command.h"

#include "app/Desktop.h"
#include "platform/Files.h"
#include "platform/XdgLocations.h"

#include <cstdio>

namespace velmorctl {
namespace {

int RunIntegrate(TArgs& args) {
  // The entries start the mail program, not this tool: by default the
  // "velmor" beside velmorctl.
  std::string exe = args.Option("--exe").value_or(velmor::JoinPath(velmor::ExecutableDir(), "velmor"));
  if (exe.empty() || exe[0] != '/') throw EUsage("--exe needs an absolute path");
  std::vector<std::string> pos = args.Positionals();
  velmor::TDesktopIntegration desktop(exe);
  velmor::TAppResult result;
  if (pos.size() == 1 && pos[0] == "register") {
    result = desktop.RegisterClient();
  } else if (pos.size() == 1 && pos[0] == "default") {
    result = desktop.MakeDefaultClient();
  } else if (pos.size() == 2 && pos[0] == "icons" && (pos[1] == "on" || pos[1] == "off")) {
    result = desktop.SetIconsVisible(pos[1] == "on");
  } else {
    throw EUsage("integrate needs register, default, or icons on|off");
  }
  if (!result) std::fprintf(stderr, "velmorctl: %s\n", result.error.c_str());
  return result ? 0 : 1;
}

TCommandRegistration reg("integrate", "integrate register|default|icons on|off [--exe PATH]",
                         "register as mail client, make the default client, show or hide the shortcuts",
                         RunIntegrate);

}  // namespace
}  // namespace velmorctl
