// velmorctl users list|add|rm: the users list (Users.ini) of an installation.
#include "Command.h"

#include "app/Locations.h"
#include "app/Users.h"
#include "app/SettingsFiles.h"
#include "platform/IniFile.h"
#include "text/TextUtils.h"

#include <cstdio>
#include <filesystem>

namespace velmorctl {
namespace {

using velmor::TUser;

// --users-dir is trimmed, made absolute and checked. A failed check becomes a usage error carrying
// its reason. Without the option, the users directory comes from the locations resolved from the
// environment.
std::string UsersDirOption(TArgs& args) {
  if (auto dir = args.Option("--users-dir")) {
    // A relative directory is taken from the working directory.
    std::string why;
    std::string value = velmor::Trim(*dir);
    // A relative value such as "users", run from /home/x, becomes "/home/x/users". An empty value
    // is passed to CheckedDirectory unchanged.
    if (!value.empty() && value[0] != '/') value = std::filesystem::absolute(value).string();
    auto checked = velmor::CheckedDirectory(value, why);
    if (!checked) throw EUsage("--users-dir: " + why);
    return *checked;
  }
  return velmor::ResolveLocations("", velmor::TLocationSources::FromEnvironment()).usersDir;
}

// With json, all users go into one array, with a comma before every element after the first.
// Otherwise each user is one tab-separated line with T or F for the two permissions.
void PrintUsers(const std::vector<TUser>& users, bool json) {
  if (json) {
    std::printf("[");
    for (size_t i = 0; i < users.size(); ++i) {
      const TUser& u = users[i];
      std::printf("%s{\"name\":%s,\"dataDir\":%s,\"canEditUser\":%s,\"canEditEMail\":%s}", i ? "," : "",
                  JsonString(u.name).c_str(), JsonString(u.dataDir).c_str(), u.canEditUser ? "true" : "false",
                  u.canEditEMail ? "true" : "false");
    }
    std::printf("]\n");
    return;
  }
  for (const TUser& u : users)
    std::printf("%s\t%s\tusers=%s\temail=%s\n", u.name.c_str(), u.dataDir.c_str(), u.canEditUser ? "T" : "F",
                u.canEditEMail ? "T" : "F");
}

// Writes the rows; prints the problem and answers 1 when they are refused.
int Save(const std::string& usersDir, const std::vector<TUser>& rows) {
  if (auto error = velmor::SaveUsers(usersDir, rows)) {
    std::fprintf(stderr, "velmorctl: %s\n", error->text.c_str());
    return 1;
  }
  return 0;
}

int RunUsers(TArgs& args) {
  // Every option and flag is taken out before Positionals, so each may appear anywhere after the
  // command. list and add accept the ones they ignore; only rm rejects them.
  std::string usersDir = UsersDirOption(args);
  bool json = args.Flag("--json");
  bool noEditUsers = args.Flag("--no-edit-users");
  bool noEditEMail = args.Flag("--no-edit-email");
  std::optional<std::string> dataDir = args.Option("--data-dir");
  std::vector<std::string> pos = args.Positionals();
  if (pos.empty() || (pos[0] != "list" && pos[0] != "add" && pos[0] != "rm"))
    throw EUsage("users needs list, add or rm");
  const std::string& verb = pos[0];

  if (verb == "list") {
    if (pos.size() != 1) throw EUsage("users list takes no names");
    PrintUsers(velmor::ReadUsers(usersDir), json);
    return 0;
  }
  if (pos.size() != 2) throw EUsage("users " + verb + " needs one NAME");
  const std::string& name = pos[1];

  if (verb == "add") {
    // The list as the users dialog would show it: an installation without
    // users keeps its default user as "[Default]".
    velmor::TCurrentUser current;
    current.dataDir = velmor::ResolveLocations("", velmor::TLocationSources::FromEnvironment()).dataDir;
    std::vector<TUser> rows = velmor::LoadUsersForEditing(usersDir, current);
    for (const TUser& u : rows) {
      // The comparison trims and ignores case, so " anna " collides with an existing "Anna",
      // including the "[Default]" row.
      if (velmor::EqualsNoCase(velmor::Trim(u.name), velmor::Trim(name))) {
        std::fprintf(stderr, "velmorctl: a user named %s exists already\n", u.name.c_str());
        return 1;
      }
    }
    // The two --no-edit flags invert into the permissions, so both permissions default to true.
    TUser user{name, {}, !noEditUsers, !noEditEMail};
    if (dataDir) {
      user.dataDir = *dataDir;
    } else if (velmor::Trim(name).empty()) {
      // SaveUsers reports the missing name.
    } else if (auto proposed = velmor::NewUserDataDir(usersDir, name)) {
      user.dataDir = *proposed;
    } else {
      std::fprintf(stderr, "velmorctl: the name %s gives no usable data directory; use --data-dir\n",
                   name.c_str());
      return 1;
    }
    rows.push_back(user);
    // The new user is printed only after the rows were written; a refused save returns its status
    // first.
    if (int rc = Save(usersDir, rows)) return rc;
    PrintUsers({user}, json);
    return 0;
  }
  // rm: SaveUsers refuses to leave no user able to edit users.
  if (dataDir || noEditUsers || noEditEMail) throw EUsage("users rm takes only NAME");
  std::vector<TUser> rows = velmor::ReadUsers(usersDir);
  // Only the first row whose trimmed name matches case-insensitively is removed, and the list is
  // then saved at once.
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!velmor::EqualsNoCase(velmor::Trim(rows[i].name), velmor::Trim(name))) continue;
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(i));
    return Save(usersDir, rows);
  }
  std::fprintf(stderr, "velmorctl: no user named %s\n", name.c_str());
  return 1;
}

TCommandRegistration reg("users", "users list|add NAME|rm NAME [--users-dir DIR] [--json]",
                         "list, add (--data-dir DIR --no-edit-users --no-edit-email) or remove users", RunUsers);

}  // namespace
}  // namespace velmorctl
