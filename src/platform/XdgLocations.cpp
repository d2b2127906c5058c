/*
 * Resolves the freedesktop base directories from the environment, accepting only absolute values.
 * When a value is missing, it falls back to the home directory (itself from $HOME or the passwd
 * entry) or to fixed defaults. The Velmor locations append one component to those bases.
 * ExecutableDir reads the /proc/self/exe symlink instead of the environment.
 */
#include "platform/XdgLocations.h"

#include "platform/Files.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace velmor {

namespace {
// An unset, empty or relative value comes back as "", so callers treat all three alike as unset.
std::string AbsoluteEnv(const char* name) {
  const char* v = std::getenv(name);
  if (v && v[0] == '/') return v;
  return {};
}
}  // namespace

std::string HomeDirectory() {
  std::string h = AbsoluteEnv("HOME");
  if (!h.empty()) return h;
  // When HOME is not absolute, the passwd entry of the real user id is used, and "/" is the last
  // resort.
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

std::string XdgConfigHome() {
  std::string v = AbsoluteEnv("XDG_CONFIG_HOME");
  return v.empty() ? JoinPath(HomeDirectory(), ".config") : v;
}

std::string XdgDataHome() {
  std::string v = AbsoluteEnv("XDG_DATA_HOME");
  return v.empty() ? JoinPath(HomeDirectory(), ".local/share") : v;
}

std::vector<std::string> XdgConfigDirs() {
  std::vector<std::string> dirs;
  const char* v = std::getenv("XDG_CONFIG_DIRS");
  std::string list = v ? v : "";
  size_t pos = 0;
  // The empty check stops an unset variable from producing a single empty item. Allowing pos to
  // equal the size handles a trailing ':' item, which is then skipped. For example, "/a::b:/c"
  // gives "/a" and "/c".
  while (pos <= list.size() && !list.empty()) {
    size_t end = list.find(':', pos);
    if (end == std::string::npos) end = list.size();
    std::string d = list.substr(pos, end - pos);
    if (!d.empty() && d[0] == '/') dirs.push_back(d);
    pos = end + 1;
  }
  // The default applies only when no absolute entry survived the filtering.
  if (dirs.empty()) dirs.push_back("/etc/xdg");
  return dirs;
}

std::string XdgRuntimeDir() {
  std::string v = AbsoluteEnv("XDG_RUNTIME_DIR");
  if (!v.empty()) return v;
  // The user id in the fallback name keeps different users on separate paths.
  return "/tmp/velmor-runtime-" + std::to_string(::getuid());
}

std::string VelmorConfigDir() { return JoinPath(XdgConfigHome(), "velmor"); }
std::string DefaultUsersDir() { return JoinPath(XdgDataHome(), "velmor"); }
std::string DefaultDataDir() { return JoinPath(DefaultUsersDir(), "Data"); }
std::string VelmorRuntimeDir() { return JoinPath(XdgRuntimeDir(), "velmor"); }

std::string ExecutableDir() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  // readlink does not add a terminating NUL, so the string is built from the returned length n.
  if (n <= 0) return ".";
  std::string p(buf, static_cast<size_t>(n));
  size_t slash = p.rfind('/');
  // For example, "/velmor" gives "/", and a path without a slash gives ".".
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
}

}  // namespace velmor
