// Velmor's place in the freedesktop desktop: the mail-client registration,
// the default mail client, and the launcher shortcuts.
//
//  - The registration is the desktop entry "velmor.desktop" in
//    $XDG_DATA_HOME/applications, handling x-scheme-handler/mailto and
//    message/rfc822. It is hidden from menus (NoDisplay): the menu entry is a
//    shortcut of its own, so that hiding the icons keeps the registration.
//  - The default client is the first entry for x-scheme-handler/mailto in
//    mimeapps.list of $XDG_CONFIG_HOME (a desktop-specific
//    "<desktop>-mimeapps.list" there takes precedence when it names the type).
//  - Shortcuts are the launcher "velmor-launcher.desktop" (the program without
//    arguments) on the desktop (XDG user directory) and in the applications
//    menu. Whether each existed when the icons were last hidden is remembered
//    in the registry stand-in, under kInstallInfoKey + "\Velmor".
//
// No operation throws: each reports whether it worked and, when not, why
// (the program runs on without the registration). Not thread-safe.
#pragma once

#include "app/AppResult.h"

#include <string>

namespace velmor {

inline constexpr const char* kDesktopEntryId = "velmor.desktop";
inline constexpr const char* kShortcutFileName = "velmor-launcher.desktop";
inline constexpr const char* kClientKey = "Software\\Clients\\Mail\\Velmor";
inline constexpr const char* kInstallInfoKey = "Software\\Clients\\Mail\\Velmor\\InstallInfo";

enum class TShortcutPlace { Desktop, StartMenu };
inline constexpr TShortcutPlace kShortcutPlaces[] = {TShortcutPlace::Desktop, TShortcutPlace::StartMenu};
// "Desktop", "StartMenu": the remembered flag's name.
const char* ShortcutPlaceName(TShortcutPlace place);

class TDesktopIntegration {
public:
  // exePath: the program the entries start; empty means the running one.
  explicit TDesktopIntegration(std::string exePath = {});

  // Installs the registration entry when it is missing or differs (nothing
  // is written when it is current), and sets "IconsVisible" to 0 when that
  // value does not exist yet.
  TAppResult RegisterClient();
  // false also when the associations cannot be read.
  bool IsDefaultClient() const;
  // Registers, then makes Velmor the default for mailto links and message
  // files: the default entry, first of the added associations, and no longer
  // among the removed ones.
  TAppResult MakeDefaultClient();
  // Shows the remembered shortcuts, or remembers and removes the present
  // ones; then stores "IconsVisible".
  TAppResult SetIconsVisible(bool visible);
  // Creates or removes the launcher in a place; a place the system cannot
  // name is skipped (and counts as success).
  TAppResult SetShortcut(TShortcutPlace place, bool present);
  bool HasShortcut(TShortcutPlace place) const;
  // The folder of a place, or "" when the system cannot name it.
  std::string ShortcutFolder(TShortcutPlace place) const;
  // For the uninstaller: removes Velmor from the defaults and associations,
  // the registration entry and the shortcuts.
  TAppResult UnregisterClient();

  std::string EntryPath() const;  // the registration entry's file
  const std::string& ExePath() const { return exePath_; }
  // The text of the registration entry and of the launcher. Throws
  // std::invalid_argument for an executable path with control characters.
  std::string RegistrationEntryText() const;
  std::string ShortcutEntryText() const;

private:
  std::string exePath_;
};

// One argument of a desktop entry's Exec key as desktop launchers parse it:
// quoted only when it holds a reserved character (or is empty), with the
// quoting escapes and the string escapes, and "%" doubled. A path without
// reserved characters stays as it is, so that tools which take the first
// word of Exec as the program (xdg-mime) find it. Throws
// std::invalid_argument for control characters.
std::string QuoteDesktopExecArg(const std::string& arg);

// $XDG_DESKTOP_DIR from $XDG_CONFIG_HOME/user-dirs.dirs ("$HOME/..." or an
// absolute path), else $HOME/Desktop; "" when it is the home directory itself
// (the user switched the desktop folder off).
std::string UserDesktopDir();

// The full path of the running executable.
std::string RunningExecutablePath();

}  // namespace velmor
