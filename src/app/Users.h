// The users of one installation: the list in "Users.ini" in the users
// directory, the choice of the user at start-up, and the rewrite of the list
// after editing.
//
// Users.ini layout: section "Users" holds the names under the keys "0", "1",
// ...; section "Users : i" holds "DataDir", "CanEditUser" and "CanEditEMail"
// of user i (the rights default to true).
#pragma once

#include "app/Locations.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmor {

// At most this many users are read from Users.ini; further keys are ignored.
constexpr size_t kMaxUsers = 1000;

struct TUser {
  std::string name;
  std::string dataDir;  // as stored in Users.ini
  bool canEditUser = true;
  bool canEditEMail = true;
  bool operator==(const TUser&) const = default;
};

// The user the process runs for; fixed for the life of the process.
struct TCurrentUser {
  std::string name;     // empty when there is no users file
  std::string dataDir;  // absolute, with a trailing '/'
  bool canEditUser = true;
  bool canEditEMail = true;
};

std::string UsersFileName(const std::string& usersDir);

// The users listed in Users.ini, in list order; empty when the file is
// missing. Throws EVelmor when the file is too large to be a users file.
std::vector<TUser> ReadUsers(const std::string& usersDir);

// Chooses one of the listed names (the "Select the user" dialog); returns its
// index, or nullopt when the user cancels.
using TUserChooser = std::function<std::optional<size_t>(const std::vector<std::string>& names)>;

// Selects the user for this process (the caller then hands the result to
// SetCurrentUser):
//  - no Users.ini, or one without users: the default data directory and both
//    rights;
//  - a user whose name equals the requested name ignoring case is used at once;
//  - a file with exactly one user uses that user, whatever was requested;
//  - otherwise choose() picks one of the names; cancel answers false.
// The chosen user's data directory is resolved (ResolveUserDataDir) and
// created with mode 0700 if missing. Throws EVelmor for an unusable DataDir,
// std::system_error when the directory cannot be created, and
// std::out_of_range when choose() answers an index outside the list.
bool SelectUser(const TLocations& locations, const TUserChooser& choose, TCurrentUser& out);

// The absolute data directory of a user: an empty DataDir gives the default
// data directory; a relative one is taken under the users directory. Throws
// EVelmor when the value holds control characters or is too long.
std::string ResolveUserDataDir(const TUser& user, const TLocations& locations);

// The rights and data directory the running process uses (set by the
// start-up after SelectUser; both rights true until then). Thread-safe.
TCurrentUser CurrentUser();
void SetCurrentUser(const TCurrentUser& user);

// ---- Editing the users list ------------------------------------------------

// Rows for editing: the users of Users.ini, or one "[Default]" row with the
// current data directory and rights when the file has none.
std::vector<TUser> LoadUsersForEditing(const std::string& usersDir, const TCurrentUser& current);

struct TUsersError {
  enum class TField { None, Name, DataDir };
  std::string text;  // the message shown to the user
  std::optional<size_t> row;
  TField field = TField::None;
};

// The checks made when a row is committed: "A Username is mandatory." and
// "A Data directory is mandatory." (both after trimming).
std::optional<TUsersError> CheckUserRow(const TUser& row);

// The data directory proposed for a new user while the name is typed:
// usersDir + "Users/" + the name without unsafe file-name characters. The
// result always lies inside usersDir + "Users/": nullopt when the name leaves
// nothing usable (empty, or only dots such as "." and "..").
std::optional<std::string> NewUserDataDir(const std::string& usersDir, const std::string& typedName);

// Checks every row and that at least one may edit users ("At least one user
// should be able to edit users."), then rewrites Users.ini: the section
// "Users" is erased and key i = name written for every row, with "DataDir",
// "CanEditUser" and "CanEditEMail" in "Users : i". Sections of rows that no
// longer exist stay in the file. Names and data directories are stored
// trimmed. Creates the users directory (0700) if needed. Returns the first
// problem found, in which case nothing is written; throws std::system_error
// when the file cannot be written and EVelmor when the existing file is too
// large to be a users file.
std::optional<TUsersError> SaveUsers(const std::string& usersDir, const std::vector<TUser>& rows);

}  // namespace velmor
