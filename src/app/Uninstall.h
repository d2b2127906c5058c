// What the program does when the uninstaller calls it with
// "-1Uni$nst2:" + installation directory.
//
// The user's mail is removed only when the confirmation callback answers yes;
// then each user's data directory loses the store (with its index, blob and
// SQLite companion files), the settings, the templates, the tips state and the
// signatures, and the emptied directories are removed. Files the program did
// not create are never touched, so a directory holding anything else stays.
// The desktop registration is withdrawn in every case. Failures are
// swallowed: an uninstaller cannot do anything about them.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace velmor {

inline constexpr const char* kUninstallCaption = "Should the data be removed ?";
inline constexpr const char* kUninstallQuestion =
    "Do you want your (and your user's) data to be removed ? This will fully remove Velmor from your PC. "
    "However, if you select yes, all EMail and other data within Velmor will be lost.";
inline constexpr const char* kUninstallKeepLine = "Select No if you want to keep all EMail.";
inline constexpr const char* kUninstallRemoveLine = "Select Yes if you want to remove Velmor completely.";
inline constexpr const char* kUninstallNoButton = "No, do not remove the data";
inline constexpr const char* kUninstallYesButton = "Yes, also remove the data";

struct TUninstallResult {
  bool dataRemoved = false;           // the user confirmed
  std::vector<std::string> dataDirs;  // the data directories that were emptied
  std::string dataError;              // why the data was not (all) removed, if it was not
  std::string desktopError;           // why the desktop registration stayed, if it did
};

// The users directory the uninstaller works on: "UsersDir" of the registry
// key "Software\Velmor\Directories", else of section "Directories" in
// installDir's "Settings.ini", else the default users directory.
std::string UninstallUsersDir(const std::string& installDir);

// The data directories of a users directory: the non-empty "DataDir" of
// sections "Users : 0" .. "Users : n-1" of its "Users.ini" (n = number of
// keys in section "Users"), or its "Data/" subdirectory without that file.
std::vector<std::string> UninstallDataDirs(const std::string& usersDir);

// The files of one data directory that removing the data deletes.
std::vector<std::string> DataDirectoryFiles();

// confirmRemoveData asks the question above; without it nothing is removed.
TUninstallResult UninstallMode(const std::string& installDir, const std::function<bool()>& confirmRemoveData);

}  // namespace velmor
