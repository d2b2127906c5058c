/*
 * Thin POSIX wrappers for whole-file reads, atomic replacement, directory creation and path
 * joining. Failures come back either as a false result or as std::system_error carrying the errno
 * of the failing call.
 */
#include "platform/Files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace velmor {

namespace {
[[noreturn]] void ThrowErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}
}  // namespace

bool ReadWholeFile(const std::string& path, std::string& out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  out.clear();
  char buf[65536];
  for (;;) {
    // Interrupted reads are retried. Any other error closes the descriptor and returns false,
    // leaving out partly filled.
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

void WriteWholeFileAtomic(const std::string& path, const std::string& data, mode_t mode) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;
  // The temporary sits beside the target, so rename stays within one file system and replaces the
  // target in one step; mkstemp fills the X's with a unique suffix.
  std::string tmp = path + ".tmp-XXXXXX";
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) ThrowErrno("cannot create " + path);
  ::fchmod(fd, mode);
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      throw std::system_error(e, std::generic_category(), "cannot write " + path);
    }
    done += static_cast<size_t>(n);
  }
  // The data is synced before rename so the new name never points at unwritten contents; on any
  // failure the temporary is removed.
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    throw std::system_error(e, std::generic_category(), "cannot write " + path);
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    throw std::system_error(e, std::generic_category(), "cannot replace " + path);
  }
}

void MakeDirectories(const std::string& path, mode_t mode) {
  if (path.empty()) return;
  std::string partial;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t next = path.find('/', pos);
    if (next == std::string::npos) next = path.size();
    partial = path.substr(0, next);
    pos = next + 1;
    // A leading or doubled '/' yields an empty prefix or a repeated directory; empty ones are
    // skipped and EEXIST is ignored, so "/a/b" tries "/a" then "/a/b".
    if (partial.empty()) continue;
    if (::mkdir(partial.c_str(), mode) != 0 && errno != EEXIST) ThrowErrno("cannot create " + partial);
  }
  // mkdir also reports EEXIST for a file, so this check catches a path that exists but is not a
  // directory.
  if (!DirectoryExists(path)) throw std::system_error(ENOTDIR, std::generic_category(), path);
}

void EnsurePrivateDirectory(const std::string& path) {
  MakeDirectories(path, 0700);
  if (::chmod(path.c_str(), 0700) != 0) ThrowErrno("cannot protect " + path);
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string IncludeTrailingSlash(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  // Example: "a//" becomes "a/"; "/" and "//" become "/", and an empty path becomes "/".
  if (p != "/") p += '/';
  return p;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  // An empty dir gives the bare name rather than "/name".
  if (dir.empty()) return name;
  return IncludeTrailingSlash(dir) + name;
}

}  // namespace velmor
