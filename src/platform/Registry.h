// Stand-in for the per-user registry values the program keeps (the users
// directory, the default user, the desktop registration state). Each key path
// is one section of $XDG_CONFIG_HOME/velmor/registry.ini; value names are the
// keys. Key paths are written with backslashes, as on Windows ("Software\Velmor").
#pragma once

#include "platform/IniFile.h"

#include <memory>
#include <string>

namespace velmor {

class TRegistry {
public:
  // Uses the default file under the XDG configuration directory.
  TRegistry();
  // Uses an explicit file (tests).
  explicit TRegistry(std::string fileName);

  std::string ReadString(const std::string& keyPath, const std::string& name,
                         const std::string& def = "") const;
  int ReadInteger(const std::string& keyPath, const std::string& name, int def) const;
  bool ValueExists(const std::string& keyPath, const std::string& name) const;
  bool KeyExists(const std::string& keyPath) const;

  // Writes go to the file at once. Throws std::system_error on failure.
  void WriteString(const std::string& keyPath, const std::string& name, const std::string& value);
  void WriteInteger(const std::string& keyPath, const std::string& name, int value);
  void DeleteValue(const std::string& keyPath, const std::string& name);
  void DeleteKey(const std::string& keyPath);

  static std::string DefaultFileName();

private:
  std::unique_ptr<TIniFile> ini_;
};

}  // namespace velmor
