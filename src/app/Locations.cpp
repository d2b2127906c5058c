/*
 * Turns a "-User=" value and the registry, Settings.ini and default directories named by
 * TLocationSources into one TLocations, recording each refused value as a note instead of failing.
 * ResolveLocations reads the registry first, then the first Settings.ini found, and fills what
 * stays empty from the defaults, with CheckedDirectory vetting each outside directory on the way.
 * InitAppLocations runs that resolution once per process, applies the store key prefix and keeps
 * the result, which AppLocations then hands out.
 */
#include "app/Locations.h"

#include "app/SettingsFiles.h"
#include "text/TextUtils.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/XdgLocations.h"
#include "platform/EVelmor.h"
#include "store/StoreKey.h"

#include <memory>
#include <mutex>
#include <stdexcept>

namespace velmor {

namespace {

constexpr size_t kMaxPathLength = 4096;
constexpr size_t kStoreKeyPrefixLength = 8;

// Number of UTF-8 code points in s.
size_t CodePoints(const std::string& s) {
  // Counts each byte that is not a UTF-8 continuation byte (binary 10xxxxxx), so "é", two bytes,
  // counts once.
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// The first Settings.ini found, or "".
std::string FindSettingsIni(const TLocationSources& sources) {
  // The candidate order is the search order: the executable's folder first, then each
  // configuration directory as given. An empty executableDir adds no candidate.
  std::vector<std::string> candidates;
  if (!sources.executableDir.empty()) candidates.push_back(JoinPath(sources.executableDir, "Settings.ini"));
  for (const std::string& dir : sources.configDirs)
    candidates.push_back(JoinPath(JoinPath(dir, "velmor"), "Settings.ini"));
  for (const std::string& c : candidates)
    if (FileExists(c)) return c;
  return {};
}

}  // namespace

TLocationSources TLocationSources::FromEnvironment() {
  TLocationSources s;
  s.executableDir = ExecutableDir();
  s.registryFile = TRegistry::DefaultFileName();
  s.configDirs = XdgConfigDirs();
  s.defaultUsersDir = DefaultUsersDir();
  s.defaultDataDir = DefaultDataDir();
  return s;
}

std::optional<std::string> CheckedDirectory(const std::string& value, std::string& why) {
  // The checks run on the trimmed value, so surrounding blanks never count against the length
  // limit and the returned path has none.
  std::string v = Trim(value);
  if (v.empty()) {
    why = "empty";
    return std::nullopt;
  }
  if (v.size() > kMaxPathLength) {
    why = "too long";
    return std::nullopt;
  }
  if (HasControlChars(v)) {
    why = "contains control characters";
    return std::nullopt;
  }
  // Only a leading '/' counts as absolute, so "~/x" and "users" are refused.
  if (v[0] != '/') {
    why = "not an absolute path";
    return std::nullopt;
  }
  return IncludeTrailingSlash(v);
}

TLocations ResolveLocations(const std::string& userSwitch, const TLocationSources& sources) {
  TLocations loc;
  // A registry file that is unreadable or oversized counts as an empty one.
  std::unique_ptr<TRegistry> reg;
  // Checking first keeps an oversized file from being read at all. Either failure leaves reg null,
  // so each regValue below yields "" and the registry contributes nothing.
  try {
    CheckSettingsFile(sources.registryFile);
    reg = std::make_unique<TRegistry>(sources.registryFile);
  } catch (const EVelmor& e) {
    loc.notes.push_back(e.Explanation());
  }
  auto regValue = [&](const std::string& key, const std::string& name) {
    return reg ? reg->ReadString(key, name) : std::string();
  };

  loc.requestedUser = Trim(userSwitch);
  if (loc.requestedUser.empty()) loc.requestedUser = Trim(regValue("Software\\Velmor", "DefaultUser"));

  std::string why;
  std::string regUsersDir = regValue("Software\\Velmor\\Directories", "UsersDir");
  // A blank registry value counts as unset and adds no note. A set but unusable one is noted and
  // leaves usersDir empty for Settings.ini or the default.
  if (!Trim(regUsersDir).empty()) {
    if (auto dir = CheckedDirectory(regUsersDir, why))
      loc.usersDir = *dir;
    else
      loc.notes.push_back("Registry value UsersDir ignored: " + why);
  }

  loc.settingsFile = FindSettingsIni(sources);
  if (!loc.settingsFile.empty()) {
    try {
      auto settings = OpenSettingsIni(loc.settingsFile);
      // Settings.ini is asked for UsersDir and DefaultUser only when the registry gave no usable
      // users directory.
      if (loc.usersDir.empty()) {
        std::string dir = settings->ReadString("Directories", "UsersDir", "");
        if (!dir.empty()) {
          if (auto checked = CheckedDirectory(dir, why))
            loc.usersDir = *checked;
          else
            loc.notes.push_back("UsersDir of " + loc.settingsFile + " ignored: " + why);
        }
        if (loc.requestedUser.empty())
          loc.requestedUser = Trim(settings->ReadString("General", "DefaultUser", ""));
      }
      // ValueExists tells an absent key (no note) from a present but empty one, which is noted
      // like any wrong length.
      if (settings->ValueExists("Store", "KeyPrefix")) {
        std::string prefix = settings->ReadString("Store", "KeyPrefix", "");
        if (CodePoints(prefix) == kStoreKeyPrefixLength && !HasControlChars(prefix))
          loc.storeKeyPrefix = prefix;
        else
          loc.notes.push_back("KeyPrefix of " + loc.settingsFile + " ignored: it must be eight characters");
      }
    } catch (const EVelmor& e) {
      // A Settings.ini that fails CheckSettingsFile or cannot be read becomes a note, and
      // resolution goes on with the defaults.
      loc.notes.push_back(e.Explanation());
    }
  }

  // This runs once, after all sources, so a name from the switch, the registry or Settings.ini is
  // refused the same way. It is cleared, not replaced by a lower source.
  if (HasControlChars(loc.requestedUser)) {
    loc.notes.push_back("Requested user name ignored: contains control characters");
    loc.requestedUser.clear();
  }
  if (loc.usersDir.empty()) loc.usersDir = IncludeTrailingSlash(sources.defaultUsersDir);
  // The data directory always starts as the default, and no source here overrides it.
  loc.dataDir = IncludeTrailingSlash(sources.defaultDataDir);
  return loc;
}

namespace {
std::once_flag appLocationsOnce;
std::unique_ptr<TLocations> appLocations;
}  // namespace

const TLocations& InitAppLocations(const std::string& userSwitch, const TLocationSources& sources) {
  // Only the first call's arguments are used. If ResolveLocations throws, call_once leaves the
  // flag unset and the next call tries again.
  std::call_once(appLocationsOnce, [&] {
    auto loc = std::make_unique<TLocations>(ResolveLocations(userSwitch, sources));
    // The prefix is applied before appLocations is set, so a result is never kept without its
    // prefix already in effect.
    if (loc->storeKeyPrefix) SetStoreKeyPrefix(*loc->storeKeyPrefix);
    appLocations = std::move(loc);
  });
  return *appLocations;
}

const TLocations& AppLocations() {
  if (!appLocations) throw std::logic_error("AppLocations used before InitAppLocations");
  return *appLocations;
}

}  // namespace velmor
