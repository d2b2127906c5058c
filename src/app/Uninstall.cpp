#include "app/Uninstall.h"

#include "app/Users.h"

#include "app/Desktop.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "platform/XdgLocations.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace velmor {

namespace {

void RemoveSignatureFiles(const std::string& sigsDir) {
  // O_NOFOLLOW: a "Sigs" link must not lead the deletion elsewhere.
  int fd = ::open(sigsDir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return;
  }
  std::vector<std::string> names;
  while (dirent* e = ::readdir(dir)) {
    std::string n = e->d_name;
    if (n.size() > 4 && n.compare(n.size() - 4, 4, ".txt") == 0) names.push_back(n);
  }
  for (const std::string& n : names) ::unlinkat(::dirfd(dir), n.c_str(), 0);
  ::closedir(dir);
  ::rmdir(sigsDir.c_str());
}

}  // namespace

std::string UninstallUsersDir(const std::string& installDir) {
  std::string dir = TRegistry().ReadString("Software\\Velmor\\Directories", "UsersDir", "");
  if (dir.empty() && !installDir.empty())
    dir = TIniFile(JoinPath(installDir, "Settings.ini")).ReadString("Directories", "UsersDir", "");
  if (!dir.empty()) return IncludeTrailingSlash(dir);
  return IncludeTrailingSlash(DefaultUsersDir());
}

std::vector<std::string> UninstallDataDirs(const std::string& usersDir) {
  // The users file is read and checked as at start-up; a user whose data
  // directory is unusable is skipped rather than cleaned somewhere else.
  TLocations locations;
  locations.usersDir = usersDir;
  locations.dataDir = JoinPath(usersDir, "Data/");
  std::vector<std::string> dirs;
  std::vector<TUser> users;
  try {
    users = ReadUsers(usersDir);
  } catch (const std::exception&) {
    return dirs;
  }
  if (users.empty()) return {locations.dataDir};
  for (const TUser& u : users) {
    try {
      dirs.push_back(ResolveUserDataDir(u, locations));
    } catch (const std::exception&) {
    }
  }
  return dirs;
}

std::vector<std::string> DataDirectoryFiles() {
  // The store file with its journal companions and what an interrupted
  // password change leaves; the other table names are kept so that data of
  // older layouts goes as well.
  std::vector<std::string> files = {"state.tip", "Forward.txt", "Reply.txt", "Velmor.ini", "Mail.dat.rekey",
                                    "Rekey.pending"};
  for (const char* table : {"Attachments", "Mail", "Support"}) {
    std::string t = table;
    for (const char* ext : {".idx", ".BLB", ".dat", ".dat-wal", ".dat-shm", ".dat-journal"}) files.push_back(t + ext);
  }
  return files;
}

TUninstallResult UninstallMode(const std::string& installDir, const std::function<bool()>& confirmRemoveData) {
  TUninstallResult result;
  try {
    result.dataRemoved = confirmRemoveData && confirmRemoveData();
  } catch (const std::exception& e) {
    // A question that could not be asked is no consent: the data stays.
    result.dataRemoved = false;
    result.dataError = e.what();
  }
  if (result.dataRemoved) {
    try {
      std::string usersDir = UninstallUsersDir(installDir);
      for (const std::string& dataDir : UninstallDataDirs(usersDir)) {
        for (const std::string& f : DataDirectoryFiles()) ::unlink(JoinPath(dataDir, f).c_str());
        RemoveSignatureFiles(JoinPath(dataDir, "Sigs"));
        ::rmdir(dataDir.c_str());
        result.dataDirs.push_back(dataDir);
      }
      ::unlink(JoinPath(usersDir, "Users.ini").c_str());
      ::rmdir(usersDir.c_str());
      if (!installDir.empty()) {
        ::unlink(JoinPath(installDir, "Users.ini").c_str());
        ::rmdir(JoinPath(installDir, "Users").c_str());
      }
    } catch (const std::exception& e) {
      result.dataError = e.what();
    }
  }
  result.desktopError = TDesktopIntegration().UnregisterClient().error;
  return result;
}

}  // namespace velmor
