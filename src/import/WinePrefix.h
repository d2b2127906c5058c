// A Wine prefix read as a Windows system: the registry from its user.reg and
// system.reg text hives, drives from its dosdevices links, and the
// environment from its own environment keys (never from the process running
// the importer).
#pragma once

#include "import/WindowsSystem.h"
#include "import/WineHive.h"

#include <map>
#include <string>
#include <vector>

namespace velmor {

class TWinePrefix final : public IWindowsSystem {
public:
  // root: the prefix directory (holding system.reg and dosdevices/).
  explicit TWinePrefix(std::string root);

  const std::string& Root() const { return root_; }
  const IRegistryReader& CurrentUser() const override { return user_; }
  const IRegistryReader& LocalMachine() const override { return machine_; }
  // "X:\a\b" through dosdevices/x: (drive_c when a prefix has no link for
  // C:); each component is matched to an existing entry without regard to
  // ASCII case, and kept as written when there is none.
  std::optional<std::string> MapPath(const std::string& windowsPath) const override;
  std::string ExpandEnvironment(const std::string& text) const override;

private:
  std::string Variable(const std::string& name, int depth) const;
  std::string Expand(const std::string& text, int depth) const;

  std::string root_;
  TWineHive user_, machine_;
  std::map<std::string, std::string> env_;  // upper-cased name -> value
};

// The Wine prefixes of the user, each once, in this order: $WINEPREFIX,
// ~/.wine, then every prefix in the folders of common Wine front ends
// (winetricks, PlayOnLinux, Bottles, Lutris, CrossOver). A prefix is a
// directory holding "system.reg". winePrefixVar is the value of $WINEPREFIX
// ("" when unset); home is the home directory.
std::vector<std::string> FindWinePrefixes(const std::string& home, const std::string& winePrefixVar);

}  // namespace velmor
