/*
 * Wraps the file helpers for directory checks and text files. Reads turn every line end into CR
 * LF, and writes go through the atomic replace, which turns its exceptions into error codes.
 */
#include "mime/TextFiles.h"

#include "text/TextUtils.h"
#include "platform/Files.h"

#include <cerrno>

namespace velmor {

bool EnsureDirectory(const std::string& path) {
  if (path.empty()) return false;
  if (DirectoryExists(path)) return true;
  try {
    MakeDirectories(path, 0700);
  } catch (const std::system_error&) {
    // Reported through the result: the directory is not there.
  }
  // MakeDirectories may create some parents before it throws, so presence is checked again rather
  // than trusting the exception.
  return DirectoryExists(path);
}

bool DirectoryPresent(std::string_view path) {
  std::string p = Trim(path);
  if (p.size() > 1 && p.back() == '/') p.pop_back();
  return !p.empty() && DirectoryExists(p);
}

std::error_code ReadTextFile(const std::string& path, std::string& text) {
  text.clear();
  std::string raw;
  errno = 0;
  // errno is cleared first so a stale value is not reported; EIO is used when the failed read set
  // none.
  if (!ReadWholeFile(path, raw)) return std::error_code(errno ? errno : EIO, std::generic_category());
  text.reserve(raw.size() + raw.size() / 32 + 2);
  size_t start = 0;
  while (start < raw.size()) {
    size_t lf = raw.find('\n', start);
    size_t end = lf == std::string::npos ? raw.size() : lf;
    // Example: "a\r\nb" gives "a\r\nb\r\n". A last line without LF still gets CR LF, and an empty
    // file gives empty text.
    size_t lineEnd = end > start && raw[end - 1] == '\r' ? end - 1 : end;
    text.append(raw, start, lineEnd - start);
    text += "\r\n";
    start = lf == std::string::npos ? raw.size() : lf + 1;
  }
  return {};
}

std::error_code WriteTextFile(const std::string& path, std::string_view text) {
  try {
    WriteWholeFileAtomic(path, std::string(text), 0600);
  } catch (const std::system_error& e) {
    return e.code();
  }
  return {};
}

}  // namespace velmor
