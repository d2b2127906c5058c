// Bounded access to the program's settings files (Settings.ini, Users.ini,
// Velmor.ini and the reply/forward templates). These files come from outside
// the process, so nothing larger than kMaxSettingsFileSize is ever read: an
// oversized file is reported as an error, never half-read, so that a later
// save cannot silently replace it with a truncated copy.
#pragma once

#include "platform/IniFile.h"
#include "text/TextUtils.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace velmor {

constexpr std::size_t kMaxSettingsFileSize = 1024 * 1024;

// Throws EVelmor when the file exists but is larger than kMaxSettingsFileSize
// or is not a regular file. A missing file passes.
void CheckSettingsFile(const std::string& path);

// Opens an INI file (a missing file is an empty one) after CheckSettingsFile.
std::unique_ptr<TIniFile> OpenSettingsIni(const std::string& path);

enum class TReadTextResult { Read, Missing, TooLarge, Failed };

// Reads a whole text file of at most kMaxSettingsFileSize bytes into out.
TReadTextResult ReadSettingsText(const std::string& path, std::string& out);

// True when the text holds a control character other than tab (used to refuse
// names and paths that came from a file or the environment).
bool HasControlChars(const std::string& s);


}  // namespace velmor
