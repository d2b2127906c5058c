// A registry hive in Wine's text format (user.reg, system.reg), read into
// memory for lookups. Key and value names compare without regard to ASCII
// case, as Windows does. Values of the string kinds (plain, str(2), str(7))
// are returned as UTF-8 text; dword values as decimal text; binary values
// are ignored.
//
// Format, as far as it is read:
//   WINE REGISTRY Version 2
//   [Software\\Qualcomm\\Eudora] 1600000000
//   #time=1d...
//   "Name"="value with \\ and \" escapes"
//   "Number"=dword:0000001f
//   @="default value"
// Lines ending in "\" continue on the next line (long hex values).
#pragma once

#include "platform/Registry.h"

#include <map>
#include <string>
#include <vector>

namespace velmor {

class TWineHive final : public IRegistryReader {
public:
  TWineHive() = default;
  // Reads the file; a missing or unreadable file gives an empty hive.
  static TWineHive FromFile(const std::string& path);
  // Parses hive text (never throws; lines it does not understand are skipped).
  void SetText(const std::string& text);

  bool KeyExists(const std::string& keyPath) const override;
  std::vector<std::string> SubKeys(const std::string& keyPath) const override;
  std::string ReadString(const std::string& keyPath, const std::string& name,
                         const std::string& def = "") const override;
  // The value names of a key (lower-cased) with their texts.
  const std::map<std::string, std::string>* Values(const std::string& keyPath) const;

private:
  struct TKey {
    std::vector<std::string> children;        // names as written, in file order
    std::map<std::string, std::string> values;  // lower-cased name -> text
  };
  TKey& Ensure(const std::string& path);  // path as written, backslash-separated
  static std::string Normalize(const std::string& path);

  std::map<std::string, TKey> keys_;  // normalised (lower-cased) path -> key
};

}  // namespace velmor
