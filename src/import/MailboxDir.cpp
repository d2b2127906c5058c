/*
 * Reads a mailbox directory through an fd held for the object's lifetime: each relative path is
 * opened one component at a time with openat and O_NOFOLLOW, after the component passes
 * IsSingleComponent. OpenDir and OpenFile underlie ReadFile, IsFile, IsDir and List, and
 * FindNoCase builds on List. TUniqueFd and FdPath let callers keep and reuse the fds these return.
 */
#include "import/MailboxDir.h"

#include "mime/FileError.h"
#include "text/TextUtils.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmor {

bool IsSingleComponent(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The view is built with an explicit length of 3 so the NUL is among the rejected characters; a
  // view of the bare literal would stop at it.
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

TMailboxDir::TMailboxDir(const std::string& root) : root_(root) {
  fd_ = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) throw EFileError(root, std::error_code(errno, std::generic_category()), "TMailboxDir");
}

TMailboxDir::~TMailboxDir() {
  if (fd_ >= 0) ::close(fd_);
}

std::string TMailboxDir::Display(const TRelPath& rel) const {
  std::string out = root_;
  for (const std::string& c : rel) {
    if (out.empty() || out.back() != '/') out += '/';
    out += c;
  }
  return out;
}

int TMailboxDir::OpenDir(const TRelPath& rel) const {
  // The depth is checked before anything is opened: 13 components fail with ELOOP.
  if (rel.size() > kMaxMailboxDepth) {
    errno = ELOOP;
    return -1;
  }
  // Starts from the root fd, which is never closed here; each intermediate fd is closed once the
  // next is open, and an empty rel returns fd_ itself.
  int dir = fd_;
  for (const std::string& c : rel) {
    if (!IsSingleComponent(c)) {
      if (dir != fd_) ::close(dir);
      errno = EINVAL;
      return -1;
    }
    int next = ::openat(dir, c.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // errno is saved before close, which may overwrite it.
    int err = errno;
    if (dir != fd_) ::close(dir);
    if (next < 0) {
      errno = err;
      return -1;
    }
    dir = next;
  }
  return dir;
}

int TMailboxDir::OpenFile(const TRelPath& rel) const {
  if (rel.empty() || !IsSingleComponent(rel.back())) {
    errno = EINVAL;
    return -1;
  }
  // For a one-component rel the parent is empty, dir is fd_, and the check below keeps it open.
  TRelPath parent(rel.begin(), rel.end() - 1);
  int dir = OpenDir(parent);
  if (dir < 0) return -1;
  // O_NONBLOCK keeps the open of a FIFO from waiting before fstat rejects it; it is cleared again
  // for regular files below.
  int fd = ::openat(dir, rel.back().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  int err = errno;
  if (dir != fd_) ::close(dir);
  if (fd < 0) {
    errno = err;
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

std::optional<std::string> TMailboxDir::ReadFile(const TRelPath& rel, uint64_t maxBytes) const {
  int fd = OpenFile(rel);
  if (fd < 0) return std::nullopt;
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
    // Checked after each append, so up to maxBytes + 65535 bytes may be read before giving up; a
    // file of exactly maxBytes is accepted.
    if (out.size() > maxBytes) {
      ::close(fd);
      return std::nullopt;
    }
  }
  ::close(fd);
  return out;
}

bool TMailboxDir::IsFile(const TRelPath& rel) const {
  int fd = OpenFile(rel);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool TMailboxDir::IsDir(const TRelPath& rel) const {
  int fd = OpenDir(rel);
  if (fd < 0) return false;
  if (fd != fd_) ::close(fd);
  return true;
}

std::vector<TDirEntry> TMailboxDir::List(const TRelPath& dirRel) const {
  std::vector<TDirEntry> out;
  int dir = OpenDir(dirRel);
  if (dir < 0) return out;
  // fdopendir owns the fd it gets, and closedir would close fd_ for an empty path, hence the
  // duplicate; it shares the file offset with dir, so the lseek below makes a repeated listing
  // start at the beginning.
  int own = ::dup(dir);  // fdopendir takes the fd over
  if (dir != fd_) ::close(dir);
  if (own < 0) return out;
  ::lseek(own, 0, SEEK_SET);
  DIR* d = ::fdopendir(own);
  if (!d) {
    ::close(own);
    return out;
  }
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (!IsSingleComponent(name)) continue;
    struct stat st {};
    // AT_SYMLINK_NOFOLLOW gives a link its own type, so links are neither directory nor file and
    // are dropped below.
    if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    TDirEntry entry{name, S_ISDIR(st.st_mode), S_ISREG(st.st_mode)};
    if (entry.isDir || entry.isFile) out.push_back(std::move(entry));
  }
  ::closedir(d);
  // The byte-wise order makes "INBOX" sort before "Inbox".
  std::sort(out.begin(), out.end(), [](const TDirEntry& a, const TDirEntry& b) { return a.name < b.name; });
  return out;
}

std::optional<std::string> TMailboxDir::FindNoCase(const TRelPath& dir, std::string_view name) const {
  std::vector<TDirEntry> entries = List(dir);
  for (const TDirEntry& e : entries)
    if (e.name == name) return e.name;
  // The exact match is tried first; otherwise the first case-insensitive match in byte order wins,
  // so "inbox" finds "INBOX" when both "INBOX" and "Inbox" exist.
  for (const TDirEntry& e : entries)
    if (EqualsNoCase(e.name, name)) return e.name;
  return std::nullopt;
}

TUniqueFd::~TUniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

// The path is resolved through the current process's /proc fd table.
std::string FdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace velmor
