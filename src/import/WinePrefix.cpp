/*
 * Presents a Wine prefix directory as a Windows system. The constructor loads user.reg and
 * system.reg and merges their environment keys into env_, machine first and then user, so the
 * user's value wins on a shared name. MapPath turns "X:\..." into a path under dosdevices,
 * choosing the actual case of each component from directory listings. ExpandEnvironment
 * substitutes %NAME% from env_ only, with nested references expanded to a fixed depth.
 * FindWinePrefixes checks the usual prefix locations for system.reg, each path once.
 */
#include "import/WinePrefix.h"

#include "import/MailboxDir.h"
#include "platform/Files.h"
#include "text/TextUtils.h"

#include <algorithm>
#include <cctype>
#include <dirent.h>
#include <sys/stat.h>

namespace velmor {

namespace {

// Caps how many components, and so how many directory listings, one MapPath call handles.
constexpr size_t kMaxPathComponents = 64;
// A self-referring variable such as A=%A% stops at depth 4 and returns "%A%" rather than recursing
// without end.
constexpr int kMaxExpandDepth = 4;

// A missing directory gives an empty list. Sorting makes the results of MapPath and
// FindWinePrefixes independent of readdir order.
std::vector<std::string> ListDir(const std::string& dir) {
  std::vector<std::string> out;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return out;
  while (dirent* e = ::readdir(d))
    if (IsSingleComponent(e->d_name)) out.push_back(e->d_name);
  ::closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

// root_ is declared before user_ and machine_, so it is already set when their initialisers join
// paths onto it.
TWinePrefix::TWinePrefix(std::string root)
    : root_(std::move(root)),
      user_(TWineHive::FromFile(JoinPath(root_, "user.reg"))),
      machine_(TWineHive::FromFile(JoinPath(root_, "system.reg"))) {
  // Later sources override earlier ones, as the user's environment overrides
  // the machine's.
  auto take = [this](const TWineHive& hive, const std::string& key) {
    // The hive stores value names lower-cased; env_ keys them upper-cased.
    if (const auto* values = hive.Values(key))
      for (const auto& [name, value] : *values) env_[UpperAscii(name)] = value;
  };
  take(machine_, "System\\CurrentControlSet\\Control\\Session Manager\\Environment");
  take(user_, "Environment");
  take(user_, "Volatile Environment");
  // Taken from CurrentVersion only when no environment key supplied SYSTEMROOT.
  if (!env_.count("SYSTEMROOT")) {
    std::string systemRoot = machine_.ReadString("Software\\Microsoft\\Windows NT\\CurrentVersion", "SystemRoot");
    if (!systemRoot.empty()) env_["SYSTEMROOT"] = systemRoot;
  }
  // With no WINDIR, it takes the value of SYSTEMROOT.
  if (!env_.count("WINDIR") && env_.count("SYSTEMROOT")) env_["WINDIR"] = env_["SYSTEMROOT"];
}

std::optional<std::string> TWinePrefix::MapPath(const std::string& windowsPath) const {
  // Only drive-letter paths are accepted; relative and "\\server" paths give nullopt.
  if (windowsPath.size() < 2 || windowsPath[1] != ':' || !std::isalpha(static_cast<unsigned char>(windowsPath[0])))
    return std::nullopt;
  char drive = ToLowerAscii(windowsPath[0]);
  // E.g. "C:\Users" starts from <root>/dosdevices/c:.
  std::string base = JoinPath(JoinPath(root_, "dosdevices"), std::string(1, drive) + ":");
  if (!DirectoryExists(base)) {
    // The drive_c fallback applies to C: alone.
    if (drive != 'c' || !DirectoryExists(JoinPath(root_, "drive_c"))) return std::nullopt;
    base = JoinPath(root_, "drive_c");
  }
  std::string path = base;
  size_t count = 0;
  // Starts after "X:". Both "\" and "/" separate components, and empty components are skipped.
  size_t start = 2;
  while (start <= windowsPath.size()) {
    size_t end = windowsPath.find_first_of("\\/", start);
    if (end == std::string::npos) end = windowsPath.size();
    std::string name = windowsPath.substr(start, end - start);
    start = end + 1;
    if (name.empty()) continue;
    if (!IsSingleComponent(name) || ++count > kMaxPathComponents) return std::nullopt;
    std::string actual = name;
    // An exact match wins at once. Otherwise the last case-insensitive match in sorted order is
    // kept, e.g. "program files" over "Program Files" for "PROGRAM FILES". With no match at all,
    // the name stays as written, so the result may not exist.
    for (const std::string& entry : ListDir(path))
      if (entry == name) {
        actual = entry;
        break;
      } else if (EqualsNoCase(entry, name)) {
        actual = entry;
      }
    path = JoinPath(path, actual);
  }
  return path;
}

std::string TWinePrefix::Variable(const std::string& name, int depth) const {
  auto it = env_.find(UpperAscii(name));
  // An unknown name comes back with its percent signs, as written.
  if (it == env_.end()) return "%" + name + "%";
  // At the depth limit the value is returned unexpanded.
  return depth < kMaxExpandDepth ? Expand(it->second, depth + 1) : it->second;
}

std::string TWinePrefix::Expand(const std::string& text, int depth) const {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    size_t open = text.find('%', i);
    size_t close = open == std::string::npos ? std::string::npos : text.find('%', open + 1);
    // Without a closing "%" the rest of the text is copied verbatim.
    if (close == std::string::npos) {
      out += text.substr(i);
      break;
    }
    out += text.substr(i, open - i);
    std::string name = text.substr(open + 1, close - open - 1);
    // E.g. "50%%WINDIR%": the empty name between the first pair keeps one "%", then the scan from
    // the second finds %WINDIR%, giving "50%" followed by its value.
    if (name.empty() || !env_.count(UpperAscii(name))) {
      // Not a variable: keep the first "%" and look again from the second.
      out += '%';
      i = open + 1;
      continue;
    }
    out += Variable(name, depth);
    i = close + 1;
  }
  return out;
}

std::string TWinePrefix::ExpandEnvironment(const std::string& text) const { return Expand(text, 0); }

std::vector<std::string> FindWinePrefixes(const std::string& home, const std::string& winePrefixVar) {
  std::vector<std::string> out;
  auto consider = [&out](const std::string& dir) {
    // A directory counts as a prefix only when it holds system.reg.
    if (dir.empty() || !FileExists(JoinPath(dir, "system.reg"))) return;
    std::string key = dir;
    while (key.size() > 1 && key.back() == '/') key.pop_back();
    if (std::find(out.begin(), out.end(), key) == out.end()) out.push_back(key);
  };
  auto considerEach = [&consider](const std::string& parent) {
    // Every entry of a front end's folder is checked; a folder that is missing lists nothing.
    for (const std::string& name : ListDir(parent)) consider(JoinPath(parent, name));
  };
  consider(winePrefixVar);
  // Without a home directory only $WINEPREFIX can be found.
  if (home.empty()) return out;
  consider(JoinPath(home, ".wine"));
  considerEach(JoinPath(home, ".local/share/wineprefixes"));                         // winetricks
  considerEach(JoinPath(home, ".PlayOnLinux/wineprefix"));                           // PlayOnLinux
  considerEach(JoinPath(home, ".local/share/bottles/bottles"));                      // Bottles
  considerEach(JoinPath(home, ".var/app/com.usebottles.bottles/data/bottles/bottles"));  // Bottles (Flatpak)
  considerEach(JoinPath(home, "Games"));                                             // Lutris
  considerEach(JoinPath(home, ".cxoffice"));                                         // CrossOver
  return out;
}

}  // namespace velmor
