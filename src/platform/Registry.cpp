/*
 * Maps registry-style key paths onto the sections of one INI file, so the program can keep
 * per-user settings in a Windows-like layout. Every call first strips the key path's leading and
 * trailing backslashes and then forwards it to the owned TIniFile. Each change is flushed to disk
 * with UpdateFile before returning. Writes also create the file's directory. SubKeys builds a
 * hierarchy out of flat section names by matching prefixes.
 */
#include "platform/Registry.h"

#include "platform/Files.h"
#include "platform/XdgLocations.h"

#include <algorithm>

namespace velmor {

namespace {
// "\Software\Velmor\" and "Software\Velmor" name the same key.
std::string NormalizeKeyPath(const std::string& path) {
  // Only the two ends are trimmed, so an all-backslash path becomes "" and any doubled backslashes
  // inside the path are kept.
  size_t b = 0, e = path.size();
  while (b < e && path[b] == '\\') ++b;
  while (e > b && path[e - 1] == '\\') --e;
  return path.substr(b, e - b);
}
}  // namespace

std::string TRegistry::DefaultFileName() { return JoinPath(VelmorConfigDir(), "registry.ini"); }

TRegistry::TRegistry() : TRegistry(DefaultFileName()) {}

TRegistry::TRegistry(std::string fileName) : ini_(std::make_unique<TIniFile>(std::move(fileName))) {}

std::string TRegistry::ReadString(const std::string& keyPath, const std::string& name,
                                  const std::string& def) const {
  return ini_->ReadString(NormalizeKeyPath(keyPath), name, def);
}

int TRegistry::ReadInteger(const std::string& keyPath, const std::string& name, int def) const {
  return ini_->ReadInteger(NormalizeKeyPath(keyPath), name, def);
}

bool TRegistry::ValueExists(const std::string& keyPath, const std::string& name) const {
  return ini_->ValueExists(NormalizeKeyPath(keyPath), name);
}

bool TRegistry::KeyExists(const std::string& keyPath) const {
  return ini_->SectionExists(NormalizeKeyPath(keyPath));
}

std::vector<std::string> TRegistry::SubKeys(const std::string& keyPath) const {
  // The trailing backslash keeps "Software\Velmor" from matching a section "Software\VelmorX". An
  // empty key path keeps an empty prefix, so the first component of every section is listed.
  std::string prefix = NormalizeKeyPath(keyPath);
  if (!prefix.empty()) prefix += '\\';
  std::vector<std::string> out;
  for (const std::string& section : ini_->ReadSections()) {
    // For example, key "Software" with sections "Software\Velmor" and "Software\Velmor\Users"
    // yields "Velmor" from both.
    if (section.size() <= prefix.size() || section.compare(0, prefix.size(), prefix) != 0) continue;
    // When there is no further backslash, find returns npos, the length wraps to a huge value, and
    // substr takes the rest of the name.
    std::string name = section.substr(prefix.size(), section.find('\\', prefix.size()) - prefix.size());
    // An empty name comes from a doubled backslash right after the prefix. Duplicates are dropped,
    // and the first appearance in ReadSections order decides the position.
    if (!name.empty() && std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
  }
  return out;
}

void TRegistry::WriteString(const std::string& keyPath, const std::string& name,
                            const std::string& value) {
  // The directory is everything before the last '/'. A file directly under "/" gives "" and no
  // directory is made.
  std::string dir = ini_->FileName().substr(0, ini_->FileName().rfind('/'));
  if (!dir.empty()) MakeDirectories(dir, 0700);
  ini_->WriteString(NormalizeKeyPath(keyPath), name, value);
  ini_->UpdateFile();
}

void TRegistry::WriteInteger(const std::string& keyPath, const std::string& name, int value) {
  // Integers are stored as decimal text, so ReadInteger reads them back from that text.
  WriteString(keyPath, name, std::to_string(value));
}

void TRegistry::DeleteValue(const std::string& keyPath, const std::string& name) {
  ini_->DeleteKey(NormalizeKeyPath(keyPath), name);
  ini_->UpdateFile();
}

void TRegistry::DeleteKey(const std::string& keyPath) {
  ini_->EraseSection(NormalizeKeyPath(keyPath));
  ini_->UpdateFile();
}

}  // namespace velmor
