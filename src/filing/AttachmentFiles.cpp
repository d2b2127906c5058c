/*
 * Puts attachment files on disk. AttachmentDirectory picks the directory. WriteAttachmentFile
 * makes the name safe and tries NumberedFileName candidates 1 to kMaxFileNumber, each with an
 * exclusive create. It writes the bytes through WriteAll, and on a write or close error it closes
 * and unlinks the new file before rethrowing.
 */
#include "filing/AttachmentFiles.h"

#include "mime/FileNames.h"
#include "platform/Files.h"

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace velmor {

namespace {

// How many numbered names are tried before giving up.
constexpr int kMaxFileNumber = 10000;

[[noreturn]] void ThrowErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

void WriteAll(int fd, std::string_view data, const std::string& path) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      // A write interrupted by a signal is retried, while any other error throws.
      if (errno == EINTR) continue;
      ThrowErrno("cannot write " + path);
    }
    // A short write is normal, so the written bytes are dropped from the front and the rest is
    // written again.
    data.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

std::string AttachmentDirectory(const std::string& configured, const std::string& dataDir) {
  if (!configured.empty() && DirectoryExists(configured)) return IncludeTrailingSlash(configured);
  std::string dir = JoinPath(dataDir, "Attachments");
  EnsurePrivateDirectory(dir);
  return IncludeTrailingSlash(dir);
}

std::string NumberedFileName(std::string_view fileName, int n) {
  if (n <= 1) return std::string(fileName);
  const std::string title = FileTitle(fileName);
  // The extension is whatever follows the title, so a title "report" of "report.pdf" with n 3
  // gives "report (3).pdf".
  const std::string_view extension = fileName.substr(title.size());
  return title + " (" + std::to_string(n) + ")" + std::string(extension);
}

std::string WriteAttachmentFile(const std::string& dir, std::string_view fileName, std::string_view data) {
  std::string name = SafeAttachmentFileName(fileName);
  if (name.empty()) name = "Unknown";
  for (int n = 1; n <= kMaxFileNumber; ++n) {
    const std::string path = JoinPath(dir, NumberedFileName(name, n));
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      // O_NOFOLLOW makes a symlink fail with ELOOP, so a symlink is passed over like a taken name.
      if (errno == EEXIST || errno == ELOOP) continue;
      ThrowErrno("cannot create " + path);
    }
    try {
      WriteAll(fd, data, path);
      if (::close(fd) != 0) {
        // The descriptor is gone after close even when close fails, so -1 keeps the catch from
        // closing it again.
        fd = -1;
        ThrowErrno("cannot write " + path);
      }
    } catch (const std::system_error&) {
      if (fd >= 0) ::close(fd);
      ::unlink(path.c_str());
      throw;
    }
    return path;
  }
  throw std::system_error(EEXIST, std::generic_category(), "no free file name for " + name + " in " + dir);
}

}  // namespace velmor
