// Directory and text-file helpers for settings, templates and exports.
#pragma once

#include <string>
#include <string_view>
#include <system_error>

namespace velmor {

// True when path is a directory after the call; missing directories are
// created first (mode 0700).
bool EnsureDirectory(const std::string& path);

// True when the trimmed path, less one trailing "/", names an existing
// directory; false for an empty path.
bool DirectoryPresent(std::string_view path);

// Reads the file as text lines (a line ends at LF or CR LF; a lone CR is text)
// and gives every line followed by CR LF. Returns the error when the file
// cannot be read; text is then empty.
std::error_code ReadTextFile(const std::string& path, std::string& text);

// Writes the text as it stands (no line end added), replacing the file
// atomically; a new file gets mode 0600. Returns the error on failure.
std::error_code WriteTextFile(const std::string& path, std::string_view text);

}  // namespace velmor
