// Stand-in for the per-user registry values the program keeps (the users
// directory, the default user, the desktop registration state). Each key path
// is one section of $XDG_CONFIG_HOME/velmor/registry.ini; value names are the
// keys. Key paths are written with backslashes, as on Windows ("Software\Velmor").
#pragma once

#include "platform/IniFile.h"

#include <memory>
#include <string>
#include <vector>

namespace velmor {

// Reading a registry: the program's own stand-in below, and the text hives of
// a Wine prefix (import/WineRegistry.h) that the mailbox importers search.
// Key paths use backslashes; a leading or trailing one does not matter, and
// neither does the case of key and value names where the source ignores it.
class IRegistryReader {
public:
  virtual ~IRegistryReader() = default;
  virtual bool KeyExists(const std::string& keyPath) const = 0;
  // The names of the direct subkeys of a key, in the source's order.
  virtual std::vector<std::string> SubKeys(const std::string& keyPath) const = 0;
  virtual std::string ReadString(const std::string& keyPath, const std::string& name,
                                 const std::string& def = "") const = 0;
};

class TRegistry : public IRegistryReader {
public:
  // Uses the default file under the XDG configuration directory.
  TRegistry();
  // Uses an explicit file (tests).
  explicit TRegistry(std::string fileName);

  std::string ReadString(const std::string& keyPath, const std::string& name,
                         const std::string& def = "") const override;
  int ReadInteger(const std::string& keyPath, const std::string& name, int def) const;
  bool ValueExists(const std::string& keyPath, const std::string& name) const;
  bool KeyExists(const std::string& keyPath) const override;
  std::vector<std::string> SubKeys(const std::string& keyPath) const override;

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
