/*
 * Bounds the reading of settings files by size. FileSize classifies a path with stat;
 * CheckSettingsFile and OpenSettingsIni turn a bad result into EVelmor, while ReadSettingsText
 * reports it as a TReadTextResult. HasControlChars is the shared test for names and paths taken
 * from these files.
 */
#include "app/SettingsFiles.h"

#include "platform/Files.h"
#include "platform/EVelmor.h"

#include <cerrno>
#include <sys/stat.h>

namespace velmor {

namespace {
// Size of an existing regular file; -1 when missing, -2 when not a readable file.
long long FileSize(const std::string& path) {
  struct stat st {};
  // Only ENOENT means missing; any other stat failure, such as denied permission, counts as
  // unreadable. stat follows symbolic links, so a link to a regular file is measured as that file.
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT ? -1 : -2;
  if (!S_ISREG(st.st_mode)) return -2;
  return static_cast<long long>(st.st_size);
}
}  // namespace

void CheckSettingsFile(const std::string& path) {
  long long size = FileSize(path);
  if (size == -2)
    throw EVelmor("Settings file not readable", "The file " + path + " cannot be read.", "CheckSettingsFile");
  // A missing file (-1) passes both checks.
  if (size > static_cast<long long>(kMaxSettingsFileSize))
    throw EVelmor("Settings file too large", "The file " + path + " is too large to be a settings file.",
                  "CheckSettingsFile");
}

std::unique_ptr<TIniFile> OpenSettingsIni(const std::string& path) {
  CheckSettingsFile(path);
  return std::make_unique<TIniFile>(path);
}

TReadTextResult ReadSettingsText(const std::string& path, std::string& out) {
  long long size = FileSize(path);
  if (size == -1) return TReadTextResult::Missing;
  if (size == -2) return TReadTextResult::Failed;
  if (size > static_cast<long long>(kMaxSettingsFileSize)) return TReadTextResult::TooLarge;
  std::string text;
  if (!ReadWholeFile(path, text)) return TReadTextResult::Failed;
  // The file may have grown between the size check and the read.
  if (text.size() > kMaxSettingsFileSize) return TReadTextResult::TooLarge;
  out = std::move(text);
  return TReadTextResult::Read;
}

bool HasControlChars(const std::string& s) {
  for (unsigned char c : s)
    if ((c < 0x20 && c != '\t') || c == 0x7F) return true;
  return false;
}

}  // namespace velmor
