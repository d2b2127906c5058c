/*
 * Reads and rewrites the users list in Users.ini and picks the user a process runs for. ReadUsers
 * opens the file, and ReadUsersFrom turns the names section plus one section per user into TUser
 * rows. SelectUser matches, auto-picks or asks a chooser, then resolves and creates the data
 * directory through ResolveUserDataDir. SetCurrentUser stores the result in a mutex-guarded slot,
 * and CurrentUser copies it back out. Editing loads rows with LoadUsersForEditing, and SaveUsers
 * validates every row before writing.
 */
#include "app/Users.h"

#include "app/SettingsFiles.h"
#include "text/TextUtils.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "platform/EVelmor.h"

#include <mutex>
#include <stdexcept>

namespace velmor {

namespace {

const char* const kUsersSection = "Users";

// The per-user section name: index 3 gives "Users : 3", which holds that user's DataDir and
// rights.
std::string UserSection(size_t i) { return "Users : " + std::to_string(i); }

// Characters a file name taken from a user name may not contain: the
// program's unsafe file-name characters, and control characters.
bool IsUnsafeFileChar(unsigned char c) {
  // Besides the listed punctuation, bytes 0x00 to 0x1F and 0x7F are unsafe; bytes from 0x80 up,
  // the parts of UTF-8 names, are kept.
  switch (c) {
    case '"': case ',': case '/': case ':': case '?': case '\\': case '`':
      return true;
    default:
      return c < 0x20 || c == 0x7F;
  }
}

std::vector<TUser> ReadUsersFrom(const TIniFile& ini) {
  std::vector<TUser> users;
  // The number of keys in the names section decides how many users are read, capped at kMaxUsers.
  // Names are then looked up by the keys "0" up to that count minus one.
  size_t count = ini.ReadSection(kUsersSection).size();
  if (count > kMaxUsers) count = kMaxUsers;
  for (size_t i = 0; i < count; ++i) {
    TUser u;
    u.name = ini.ReadString(kUsersSection, std::to_string(i), "");
    std::string section = UserSection(i);
    u.dataDir = ini.ReadString(section, "DataDir", "");
    // Rights missing from a user's section default to true, as in TUser.
    u.canEditUser = ini.ReadBool(section, "CanEditUser", true);
    u.canEditEMail = ini.ReadBool(section, "CanEditEMail", true);
    users.push_back(std::move(u));
  }
  return users;
}

std::mutex currentUserMutex;
TCurrentUser& CurrentUserSlot() {
  static TCurrentUser user;
  return user;
}

}  // namespace

std::string UsersFileName(const std::string& usersDir) { return JoinPath(usersDir, "Users.ini"); }

std::vector<TUser> ReadUsers(const std::string& usersDir) {
  std::string file = UsersFileName(usersDir);
  if (!FileExists(file)) return {};
  return ReadUsersFrom(*OpenSettingsIni(file));
}

std::string ResolveUserDataDir(const TUser& user, const TLocations& locations) {
  std::string dir = Trim(user.dataDir);
  // An empty or all-blank DataDir means the default data directory, returned without
  // CheckedDirectory.
  if (dir.empty()) return IncludeTrailingSlash(locations.dataDir);
  // A value not starting with '/' is relative to the users directory: "alice" becomes
  // JoinPath(usersDir, "alice").
  if (dir[0] != '/') dir = JoinPath(locations.usersDir, dir);
  std::string why;
  auto checked = CheckedDirectory(dir, why);
  if (!checked)
    throw EVelmor("Invalid data directory",
                  "The data directory of user " + user.name + " in Users.ini is not usable: " + why + ".",
                  "ResolveUserDataDir");
  return *checked;
}

bool SelectUser(const TLocations& locations, const TUserChooser& choose, TCurrentUser& out) {
  std::vector<TUser> users = ReadUsers(locations.usersDir);
  TCurrentUser chosen;
  // Without users, this default directory and both rights stand and the name stays empty.
  chosen.dataDir = IncludeTrailingSlash(locations.dataDir);
  if (!users.empty()) {
    // The rows the chooser would list: a row matching the requested name ends
    // the list and is used at once.
    std::vector<std::string> names;
    std::optional<size_t> marked;
    for (size_t i = 0; i < users.size(); ++i) {
      names.push_back(users[i].name);
      // An empty request never matches, and "Alice" finds "alice".
      if (!locations.requestedUser.empty() && EqualsNoCase(users[i].name, locations.requestedUser)) {
        marked = i;
        break;
      }
    }
    // One row here means either a single-user file or a match on the first row; both use row 0
    // without asking.
    if (names.size() == 1) marked = 0;
    if (!marked) {
      // Without a chooser, or on cancel, out is left unchanged.
      marked = choose ? choose(names) : std::nullopt;
      if (!marked) return false;
      if (*marked >= names.size()) throw std::out_of_range("SelectUser: chosen row outside the list");
    }
    const TUser& u = users[*marked];
    chosen.name = u.name;
    chosen.dataDir = ResolveUserDataDir(u, locations);
    chosen.canEditUser = u.canEditUser;
    chosen.canEditEMail = u.canEditEMail;
  }
  // The directory is created only when missing, with owner-only mode 0700; it comes before out is
  // assigned, so a throw leaves out as it was.
  if (!DirectoryExists(chosen.dataDir)) MakeDirectories(chosen.dataDir, 0700);
  out = std::move(chosen);
  return true;
}

TCurrentUser CurrentUser() {
  // Returns a copy taken under the lock, never a reference to the shared slot.
  std::lock_guard lock(currentUserMutex);
  return CurrentUserSlot();
}

void SetCurrentUser(const TCurrentUser& user) {
  std::lock_guard lock(currentUserMutex);
  CurrentUserSlot() = user;
}

std::vector<TUser> LoadUsersForEditing(const std::string& usersDir, const TCurrentUser& current) {
  std::vector<TUser> rows = ReadUsers(usersDir);
  if (rows.empty())
    rows.push_back(TUser{"[Default]", current.dataDir, current.canEditUser, current.canEditEMail});
  return rows;
}

std::optional<TUsersError> CheckUserRow(const TUser& row) {
  // The name is checked first, so a row with both fields blank reports Name.
  if (Trim(row.name).empty())
    return TUsersError{"A Username is mandatory.", std::nullopt, TUsersError::TField::Name};
  if (Trim(row.dataDir).empty())
    return TUsersError{"A Data directory is mandatory.", std::nullopt, TUsersError::TField::DataDir};
  return std::nullopt;
}

std::optional<std::string> NewUserDataDir(const std::string& usersDir, const std::string& typedName) {
  std::string safe;
  // Example: " my/../x " trims to "my/../x", loses both slashes to become "my..x", and gives
  // usersDir + "Users/my..x/".
  for (char c : Trim(typedName))
    if (!IsUnsafeFileChar(static_cast<unsigned char>(c))) safe += c;
  safe = Trim(safe);
  // "." and ".." (and any name of dots only) would name the Users folder
  // itself or a folder outside it.
  if (safe.find_first_not_of('.') == std::string::npos) return std::nullopt;
  return IncludeTrailingSlash(JoinPath(JoinPath(usersDir, "Users"), safe));
}

std::optional<TUsersError> SaveUsers(const std::string& usersDir, const std::vector<TUser>& rows) {
  // Every check runs before the directory or file is touched, so an error leaves Users.ini as it
  // was.
  if (rows.size() > kMaxUsers)
    return TUsersError{"Too many users.", std::nullopt, TUsersError::TField::None};
  bool anyEditor = false;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (auto error = CheckUserRow(rows[i])) {
      // CheckUserRow leaves row empty; the index is filled in here.
      error->row = i;
      return error;
    }
    anyEditor = anyEditor || rows[i].canEditUser;
  }
  if (!anyEditor)
    return TUsersError{"At least one user should be able to edit users.", std::nullopt, TUsersError::TField::None};

  if (!DirectoryExists(usersDir)) MakeDirectories(usersDir, 0700);
  auto ini = OpenSettingsIni(UsersFileName(usersDir));
  // Erasing the names section drops the names of removed rows; their per-user sections are not
  // erased.
  ini->EraseSection(kUsersSection);
  for (size_t i = 0; i < rows.size(); ++i) {
    ini->WriteString(kUsersSection, std::to_string(i), Trim(rows[i].name));
    std::string section = UserSection(i);
    ini->WriteString(section, "DataDir", Trim(rows[i].dataDir));
    ini->WriteBool(section, "CanEditUser", rows[i].canEditUser);
    ini->WriteBool(section, "CanEditEMail", rows[i].canEditEMail);
  }
  ini->UpdateFile(true);
  return std::nullopt;
}

}  // namespace velmor
