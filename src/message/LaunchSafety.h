// Files that run code when the desktop opens them. The configured warning
// list ("WarnOnExt") names the types of another system; on this one programs
// and scripts are recognised by their extension and by their first bytes.
#pragma once

#include <string_view>

namespace velmor {

// How many leading bytes IsExecutableContent looks at.
inline constexpr size_t kExecutableSniffBytes = 64;

// True for an extension of a program, script or launcher of this system:
// .sh, .bash, .zsh, .csh, .ksh, .py, .pl, .rb, .php, .jar, .AppImage,
// .desktop, .run, .bin, .elf, .so, .deb, .rpm, .flatpakref (any case).
bool IsExecutableExtension(std::string_view fileName);

// True when the data begins like a program or script: an ELF image, "#!", or
// a desktop entry ("[Desktop Entry]" after blanks and a byte-order mark).
bool IsExecutableContent(std::string_view head);

// Either of the two: the attachment needs the launch warning here.
inline bool IsExecutableAttachment(std::string_view fileName, std::string_view head) {
  return IsExecutableExtension(fileName) || IsExecutableContent(head);
}

}  // namespace velmor
