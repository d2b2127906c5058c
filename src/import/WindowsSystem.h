// What the mailbox importers read of a Windows installation: the current
// user's and the machine's registry, and the mapping of Windows paths
// ("C:\Program Files\...") to files on this machine. On Linux one Wine prefix
// serves it (WinePrefix.h).
#pragma once

#include "platform/Registry.h"

#include <optional>
#include <string>

namespace velmor {

class IWindowsSystem {
public:
  virtual ~IWindowsSystem() = default;
  virtual const IRegistryReader& CurrentUser() const = 0;   // HKCU
  virtual const IRegistryReader& LocalMachine() const = 0;  // HKLM
  // The local path of a Windows path; nullopt when it names no drive of the
  // system or holds a component that is not a plain name.
  virtual std::optional<std::string> MapPath(const std::string& windowsPath) const = 0;
  // Replaces every %NAME% whose NAME is a variable of the system's own
  // environment; other text is kept as it stands.
  virtual std::string ExpandEnvironment(const std::string& text) const = 0;
};

}  // namespace velmor
