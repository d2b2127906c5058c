/*
 * Writes and removes the freedesktop files that tie Velmor to the desktop: the registration entry,
 * the default lists in the mimeapps.list files, and the launcher shortcuts. Registry values record
 * IconsVisible and which shortcuts existed before they were hidden. Each public operation wraps
 * its work in Step, so a thrown std::exception becomes a TAppResult failure that names the
 * operation. Entry texts come from EntryText with the executable path quoted by
 * QuoteDesktopExecArg. MakeDefaultClient runs RegisterClient first, SetIconsVisible works through
 * SetShortcut, and UnregisterClient undoes the associations and then deletes the registration
 * entry and both shortcuts.
 */
#include "app/Desktop.h"

#include "text/TextUtils.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "platform/XdgLocations.h"

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace velmor {

namespace {

// Only the first type, the mailto scheme, decides IsDefaultClient; MakeDefaultClient and
// UnregisterClient change both types.
const char* const kHandledTypes[] = {"x-scheme-handler/mailto", "message/rfc822"};
// Section names of mimeapps.list: the default for each type, and the desktop files added to or
// removed from that type's associations.
const char* kDefaults = "Default Applications";
const char* kAdded = "Added Associations";
const char* kRemoved = "Removed Associations";

// Trims each item and drops empty ones: "a.desktop; ;b.desktop;" gives a.desktop and b.desktop,
// and "" gives an empty list.
std::vector<std::string> SplitList(const std::string& value) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos <= value.size()) {
    size_t end = value.find(';', pos);
    if (end == std::string::npos) end = value.size();
    std::string item = Trim(value.substr(pos, end - pos));
    if (!item.empty()) out.push_back(item);
    pos = end + 1;
  }
  return out;
}

// Ends every item with ';': {velmor.desktop, x.desktop} gives "velmor.desktop;x.desktop;", and no
// items give "".
std::string JoinList(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& i : items) out += i + ";";
  return out;
}

// The mimeapps.list files of the user, most important first.
std::vector<std::string> MimeappsFiles() {
  std::vector<std::string> files;
  // XDG_CURRENT_DESKTOP lists names separated by ':', most important first, and each name becomes
  // a lowercased "<name>-mimeapps.list". For example, "ubuntu:GNOME" yields ubuntu-mimeapps.list,
  // then gnome-mimeapps.list, and last the main mimeapps.list, which callers expect at the end.
  const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
  std::string list = desktops ? desktops : "";
  size_t pos = 0;
  while (!list.empty() && pos <= list.size()) {
    size_t end = list.find(':', pos);
    if (end == std::string::npos) end = list.size();
    std::string d = list.substr(pos, end - pos);
    pos = end + 1;
    // Empty names and names holding '/' or ".." are skipped, so a name cannot lead out of the
    // config directory.
    if (d.empty() || d.find('/') != std::string::npos || d.find("..") != std::string::npos) continue;
    for (char& c : d) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    files.push_back(JoinPath(XdgConfigHome(), d + "-mimeapps.list"));
  }
  files.push_back(JoinPath(XdgConfigHome(), "mimeapps.list"));
  return files;
}

// Writes text to path unless it already holds exactly that.
void WriteIfDifferent(const std::string& path, const std::string& text, mode_t mode) {
  std::string current;
  // When the file already holds the text, only its mode is set: a current file is not rewritten
  // but still gets the requested permissions.
  if (ReadWholeFile(path, current) && current == text) {
    ::chmod(path.c_str(), mode);
    return;
  }
  // Missing parent directories are created with mode 0700 before the atomic write.
  MakeDirectories(path.substr(0, path.rfind('/')), 0700);
  WriteWholeFileAtomic(path, text, mode);
}

// Removes a file; a missing file counts as removed.
TAppResult RemoveFile(const std::string& path) {
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return TAppResult::Done();
  return TAppResult::Failed("Cannot remove " + path + ": " + std::strerror(errno));
}

// Runs one step; an exception becomes a failure that names the step and keeps
// the reason.
template <class F>
TAppResult Step(const std::string& what, F&& step) {
  // Only std::exception is converted; the step's own TAppResult, success or failure, passes
  // through unchanged.
  try {
    return step();
  } catch (const std::exception& e) {
    return TAppResult::Failed(what + ": " + e.what());
  }
}

// exec: the quoted program; the handler entry adds the link or file.
std::string EntryText(const std::string& exec, bool handler) {
  // Both entries share these keys. The handler entry adds the %u field code for the link or file,
  // hides itself from menus and declares the two handled types.
  std::string t =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Velmor\n"
      "GenericName=E-mail Client\n"
      "Comment=Read, write and file your e-mail\n"
      "Exec=" + exec + (handler ? " %u" : "") + "\n"
      "Icon=velmor\n"
      "Terminal=false\n"
      "Categories=Network;Email;\n";
  if (handler) return t + "NoDisplay=true\nMimeType=x-scheme-handler/mailto;message/rfc822;\n";
  // The launcher's menu: check and send without opening anything else.
  return t + "Actions=check-and-send;\n\n[Desktop Action check-and-send]\nName=Check for & send EMail\nExec=" + exec +
         " -CheckMail\n";
}

}  // namespace

// Any place other than Desktop is named "StartMenu"; the names key the remembered flags and appear
// in error messages.
const char* ShortcutPlaceName(TShortcutPlace place) {
  return place == TShortcutPlace::Desktop ? "Desktop" : "StartMenu";
}

std::string RunningExecutablePath() {
  char buf[4096];
  // readlink adds no NUL, so the string is built from the returned length; on failure the result
  // is empty.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

std::string QuoteDesktopExecArg(const std::string& arg) {
  for (char c : arg)
    if (static_cast<unsigned char>(c) < 32 || c == 0x7F)
      throw std::invalid_argument("a control character cannot stand in a desktop entry");
  // The reserved characters of an Exec argument: any of them needs quoting.
  static const std::string kReserved = " \t\n\"'\\><~|&;$*?#()`";
  // "/usr/bin/velmor" stays unquoted, while "/opt/My Apps/velmor" holds a blank and is wrapped in
  // double quotes; inside the quotes, '"', '`', '$' and backslash get a backslash.
  const bool quote = arg.empty() || arg.find_first_of(kReserved) != std::string::npos;
  std::string text = arg;
  if (quote) {
    text = "\"";
    for (char c : arg) {
      if (c == '"' || c == '`' || c == '$' || c == '\\') text += '\\';
      text += c;
    }
    text += '"';
  }
  // The Exec value is also a string value, whose own escape is the backslash,
  // and "%" introduces field codes.
  std::string out;
  // The second pass doubles backslashes and percent signs of the possibly quoted text. "/a$b" is
  // first quoted as "/a\$b", and this pass turns it into "/a\\$b"; "/x/100%" needs no quotes and
  // becomes "/x/100%%".
  for (char c : text) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '%')
      out += "%%";
    else
      out += c;
  }
  return out;
}

std::string UserDesktopDir() {
  const std::string home = HomeDirectory();
  std::string text;
  std::string dir = JoinPath(home, "Desktop");
  // The file is only read when it is under 64 KiB; when it is larger or missing, $HOME/Desktop
  // stands.
  if (ReadWholeFile(JoinPath(XdgConfigHome(), "user-dirs.dirs"), text) && text.size() < 65536) {
    size_t pos = 0;
    while (pos < text.size()) {
      size_t end = text.find('\n', pos);
      if (end == std::string::npos) end = text.size();
      std::string line = Trim(text.substr(pos, end - pos));
      pos = end + 1;
      static const std::string kKey = "XDG_DESKTOP_DIR=\"";
      // A line must start with exactly XDG_DESKTOP_DIR=" and end with a quote; a later valid line
      // replaces an earlier one.
      if (line.rfind(kKey, 0) != 0 || line.size() < kKey.size() + 1 || line.back() != '"') continue;
      std::string value = line.substr(kKey.size(), line.size() - kKey.size() - 1);
      // $HOME only counts as a whole component: "$HOME/Schreibtisch" gives the home directory plus
      // "/Schreibtisch", while "$HOMEX" and relative values are ignored.
      if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/'))
        dir = home + value.substr(5);
      else if (!value.empty() && value[0] == '/')
        dir = value;
      else
        continue;
    }
  }
  // Both sides are compared with a trailing slash, so a value of "$HOME" or "$HOME/" yields "".
  if (IncludeTrailingSlash(dir) == IncludeTrailingSlash(home)) return {};
  return dir;
}

TDesktopIntegration::TDesktopIntegration(std::string exePath)
    : exePath_(exePath.empty() ? RunningExecutablePath() : std::move(exePath)) {}

std::string TDesktopIntegration::EntryPath() const {
  // The StartMenu launcher lives in this same folder under its own file name.
  return JoinPath(JoinPath(XdgDataHome(), "applications"), kDesktopEntryId);
}

std::string TDesktopIntegration::RegistrationEntryText() const {
  // Throws for control characters in the path; inside RegisterClient, Step turns that into a
  // failure.
  return EntryText(QuoteDesktopExecArg(exePath_), true);
}

std::string TDesktopIntegration::ShortcutEntryText() const {
  return EntryText(QuoteDesktopExecArg(exePath_), false);
}

TAppResult TDesktopIntegration::RegisterClient() {
  return Step("Velmor could not be registered as a mail client", [&] {
    WriteIfDifferent(EntryPath(), RegistrationEntryText(), 0644);
    TRegistry reg;
    // An existing IconsVisible is kept, so registering again does not undo an earlier show or
    // hide.
    if (!reg.ValueExists(kInstallInfoKey, "IconsVisible")) reg.WriteInteger(kInstallInfoKey, "IconsVisible", 0);
    return TAppResult::Done();
  });
}

bool TDesktopIntegration::IsDefaultClient() const {
  try {
    // Files are checked in priority order. The first file that names a mailto default decides,
    // even when its list starts with another client; files without that key fall through to the
    // next one.
    for (const std::string& file : MimeappsFiles()) {
      TIniFile ini(file);
      if (!ini.ValueExists(kDefaults, kHandledTypes[0])) continue;
      std::vector<std::string> apps = SplitList(ini.ReadString(kDefaults, kHandledTypes[0], ""));
      // Only the front of the list counts: "velmor.desktop;x.desktop;" makes Velmor the default,
      // while "x.desktop;velmor.desktop;" does not.
      return !apps.empty() && apps.front() == kDesktopEntryId;
    }
  } catch (const std::exception&) {
    // An association file that cannot be read names no default client.
  }
  return false;
}

TAppResult TDesktopIntegration::MakeDefaultClient() {
  // The registration entry must exist before the defaults name it; a failed registration is
  // returned as it is.
  TAppResult registered = RegisterClient();
  if (!registered) return registered;
  return Step("Velmor could not be made the default mail client", [&] {
    std::vector<std::string> files = MimeappsFiles();
    for (size_t i = 0; i < files.size(); ++i) {
      // The main mimeapps.list is last and is the only file in which missing keys are created.
      const bool main = i + 1 == files.size();
      TIniFile ini(files[i]);
      for (const char* type : kHandledTypes) {
        // A desktop-specific list is only changed where it overrides the main one.
        if (!main && !ini.ValueExists(kDefaults, type)) continue;
        // Replaces the whole default list with velmor.desktop alone.
        ini.WriteString(kDefaults, type, kDesktopEntryId);
        // Velmor goes first and any other copy of it is dropped: "x.desktop;velmor.desktop;"
        // becomes "velmor.desktop;x.desktop;".
        std::vector<std::string> added{kDesktopEntryId};
        for (const std::string& a : SplitList(ini.ReadString(kAdded, type, "")))
          if (a != kDesktopEntryId) added.push_back(a);
        ini.WriteString(kAdded, type, JoinList(added));
        // Velmor is taken out of Removed Associations, and the key is deleted when nothing else
        // remains in it.
        if (ini.ValueExists(kRemoved, type)) {
          std::vector<std::string> removed;
          for (const std::string& r : SplitList(ini.ReadString(kRemoved, type, "")))
            if (r != kDesktopEntryId) removed.push_back(r);
          if (removed.empty())
            ini.DeleteKey(kRemoved, type);
          else
            ini.WriteString(kRemoved, type, JoinList(removed));
        }
      }
      // Written only when Modified() reports a change; the config directory is created first,
      // since the main file may not exist yet.
      if (ini.Modified()) {
        MakeDirectories(XdgConfigHome(), 0700);
        ini.UpdateFile();
      }
    }
    return TAppResult::Done();
  });
}

std::string TDesktopIntegration::ShortcutFolder(TShortcutPlace place) const {
  // Empty when UserDesktopDir finds the desktop folder switched off.
  if (place == TShortcutPlace::Desktop) return UserDesktopDir();
  return JoinPath(XdgDataHome(), "applications");
}

bool TDesktopIntegration::HasShortcut(TShortcutPlace place) const {
  std::string folder = ShortcutFolder(place);
  return !folder.empty() && FileExists(JoinPath(folder, kShortcutFileName));
}

TAppResult TDesktopIntegration::SetShortcut(TShortcutPlace place, bool present) {
  const std::string what = std::string("The shortcut (") + ShortcutPlaceName(place) + ") could not be " +
                           (present ? "created" : "removed");
  return Step(what, [&] {
    std::string folder = ShortcutFolder(place);
    // A place without a folder has nothing to create or remove and reports success.
    if (folder.empty()) return TAppResult::Done();
    std::string file = JoinPath(folder, kShortcutFileName);
    if (!present) return RemoveFile(file);
    // An existing launcher is left as it is, whatever its text.
    if (FileExists(file)) return TAppResult::Done();
    MakeDirectories(folder, 0755);
    // Desktops only start launchers on the desktop that are executable.
    WriteWholeFileAtomic(file, ShortcutEntryText(), place == TShortcutPlace::Desktop ? 0755 : 0644);
    return TAppResult::Done();
  });
}

TAppResult TDesktopIntegration::SetIconsVisible(bool visible) {
  TAppResult result = TAppResult::Done();
  // Holds one 1/0 flag per place name; the flags are written when hiding and read when showing.
  std::string rememberKey = std::string(kInstallInfoKey) + "\\Velmor";
  // Each place runs in its own Step and its result is combined with And, so a failure at one place
  // skips neither the other place nor the IconsVisible write.
  for (TShortcutPlace place : kShortcutPlaces) {
    result.And(Step(std::string("The shortcut (") + ShortcutPlaceName(place) + ") could not be " +
                        (visible ? "shown" : "hidden"),
                    [&] {
                      TRegistry reg;
                      if (visible) {
                        // A flag of 0 means the shortcut was absent when the icons were hidden, so
                        // it stays absent; a missing flag reads as 1 and the shortcut is created.
                        if (reg.ReadInteger(rememberKey, ShortcutPlaceName(place), 1) == 0) return TAppResult::Done();
                        return SetShortcut(place, true);
                      }
                      // Records whether the shortcut exists before removing it, so a later show
                      // restores that state.
                      reg.WriteInteger(rememberKey, ShortcutPlaceName(place), HasShortcut(place) ? 1 : 0);
                      return SetShortcut(place, false);
                    }));
  }
  result.And(Step("The shortcut setting could not be stored", [&] {
    TRegistry().WriteInteger(kInstallInfoKey, "IconsVisible", visible ? 1 : 0);
    return TAppResult::Done();
  }));
  return result;
}

TAppResult TDesktopIntegration::UnregisterClient() {
  TAppResult result = TAppResult::Done();
  // Each file runs in its own Step and missing files are skipped, so one file that fails does not
  // stop the others.
  for (const std::string& file : MimeappsFiles()) {
    result.And(Step("Velmor could not be removed from " + file, [&] {
      if (!FileExists(file)) return TAppResult::Done();
      TIniFile ini(file);
      for (const char* type : kHandledTypes) {
        std::vector<std::string> defaults = SplitList(ini.ReadString(kDefaults, type, ""));
        // A default is deleted only when Velmor is its first entry; a list led by another client
        // is kept whole.
        if (!defaults.empty() && defaults.front() == kDesktopEntryId) ini.DeleteKey(kDefaults, type);
        // Velmor is filtered out of Added Associations, and the key is deleted when it empties;
        // Removed Associations are left as they are.
        if (ini.ValueExists(kAdded, type)) {
          std::vector<std::string> added;
          for (const std::string& a : SplitList(ini.ReadString(kAdded, type, "")))
            if (a != kDesktopEntryId) added.push_back(a);
          if (added.empty())
            ini.DeleteKey(kAdded, type);
          else
            ini.WriteString(kAdded, type, JoinList(added));
        }
      }
      ini.UpdateFile();
      return TAppResult::Done();
    }));
  }
  // The registration entry and both shortcuts are removed even when a file above failed, and all
  // results are combined.
  result.And(RemoveFile(EntryPath()));
  for (TShortcutPlace place : kShortcutPlaces) result.And(SetShortcut(place, false));
  return result;
}

}  // namespace velmor
