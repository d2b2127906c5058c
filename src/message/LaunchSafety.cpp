/*
 * Recognises launchable files in two ways. The name's extension, taken from the last dot and
 * lower-cased, is compared with a fixed list. The first bytes of the data are checked for an
 * executable image, an interpreter line or a desktop entry.
 */
#include "message/LaunchSafety.h"

#include "text/TextUtils.h"

#include <string>

namespace velmor {

bool IsExecutableExtension(std::string_view fileName) {
  static constexpr std::string_view kTypes[] = {".sh", ".bash", ".zsh", ".csh", ".ksh", ".py", ".pl",
                                                ".rb", ".php", ".jar", ".appimage", ".desktop", ".run", ".bin",
                                                ".elf", ".so", ".deb", ".rpm", ".flatpakref"};
  const size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos) return false;
  // Only the text from the last dot counts: "Setup.tar.SH" gives ".sh" and matches, and a name
  // with no dot was already rejected above.
  const std::string ext = LowerAscii(TrimRight(fileName.substr(dot)));
  for (std::string_view type : kTypes)
    if (ext == type) return true;
  return false;
}

bool IsExecutableContent(std::string_view head) {
  if (head.substr(0, 4) == std::string_view("\x7f" "ELF", 4)) return true;
  if (head.substr(0, 2) == "#!") return true;
  std::string_view text = head;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  while (!text.empty() && IsTrimChar(text.front())) text.remove_prefix(1);
  return StartsWithNoCase(text, "[Desktop Entry]");
}

}  // namespace velmor
