// The freedesktop base directories, as the program's default locations.
// Each reads its environment variable and falls back to the standard default
// under $HOME; a relative value in the environment is ignored, as the base
// directory rules require.
#pragma once

#include <string>
#include <vector>

namespace velmor {

std::string HomeDirectory();
std::string XdgConfigHome();               // $XDG_CONFIG_HOME or ~/.config
std::string XdgDataHome();                 // $XDG_DATA_HOME or ~/.local/share
std::vector<std::string> XdgConfigDirs();  // $XDG_CONFIG_DIRS or /etc/xdg
// $XDG_RUNTIME_DIR, or a private fallback under /tmp named by the user id.
std::string XdgRuntimeDir();

// Velmor's own places beneath them.
std::string VelmorConfigDir();  // XdgConfigHome()/velmor
std::string DefaultUsersDir();  // XdgDataHome()/velmor
std::string DefaultDataDir();   // XdgDataHome()/velmor/Data
std::string VelmorRuntimeDir(); // XdgRuntimeDir()/velmor

// The directory of the running executable (from /proc/self/exe).
std::string ExecutableDir();

}  // namespace velmor
