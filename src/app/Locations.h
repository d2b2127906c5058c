// Where the program finds its users and data, resolved once at start-up:
//
//  1. the requested user name: the "-User=" value, else "DefaultUser" of the
//     registry key "Software\Velmor";
//  2. the users directory: "UsersDir" of "Software\Velmor\Directories", else
//     "UsersDir" in section "Directories" of Settings.ini (which then also
//     gives "DefaultUser" in section "General" when no name was requested),
//     else the default users directory;
//  3. the data directory: the default data directory, until a user is
//     selected from Users.ini (see Users.h).
//
// Settings.ini is looked for beside the executable, then in velmor/ under
// each XDG configuration directory; the first one found is used. It may also
// carry the packager's store key prefix ("KeyPrefix" in section "Store",
// exactly eight characters, else ignored).
//
// Directories from the registry or Settings.ini must be absolute paths
// without control characters; any other value is ignored and noted in
// TLocations::notes. Every directory returned ends with '/'.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velmor {

// Everything the resolution reads from the process's surroundings, so that
// tests can point it at a temporary directory.
struct TLocationSources {
  std::string executableDir;
  std::string registryFile;
  std::vector<std::string> configDirs;  // XDG configuration directories
  std::string defaultUsersDir;
  std::string defaultDataDir;

  // The running process: ExecutableDir(), the XDG variables and the default
  // registry file.
  static TLocationSources FromEnvironment();
};

struct TLocations {
  std::string requestedUser;  // empty when none was requested
  std::string usersDir;
  std::string dataDir;
  std::string settingsFile;                   // the Settings.ini used, or empty
  std::optional<std::string> storeKeyPrefix;  // from Settings.ini, when valid
  std::vector<std::string> notes;             // values that were ignored, and why
};

// userSwitch is the value of "-User=" (empty when absent). Never throws for
// missing or unreadable files: they fall back as described above.
TLocations ResolveLocations(const std::string& userSwitch, const TLocationSources& sources);

// Resolves the locations of this process once, applies the store key prefix
// (SetStoreKeyPrefix) when Settings.ini gives one, and keeps the result for
// AppLocations(). Later calls return the first result unchanged.
const TLocations& InitAppLocations(const std::string& userSwitch,
                                   const TLocationSources& sources = TLocationSources::FromEnvironment());

// The locations resolved by InitAppLocations; throws std::logic_error before.
// Safe from any thread once InitAppLocations has returned.
const TLocations& AppLocations();

// A directory value from outside (registry, Settings.ini, Users.ini): trimmed,
// absolute, without control characters, at most 4096 bytes. Returns it with a
// trailing '/', or nullopt with the reason in why.
std::optional<std::string> CheckedDirectory(const std::string& value, std::string& why);

}  // namespace velmor
