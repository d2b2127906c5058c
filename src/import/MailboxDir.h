// A mailbox directory of another mail program, opened once and read only
// through paths relative to it. Names in such a directory come from foreign
// files (descmap lines, DBX folder records, folder listings), so every name is
// accepted as a single path component only (no "/", "\", NUL, "." or ".."),
// each step is opened relative to the directory above it with O_NOFOLLOW (a
// symbolic link is never followed, to a directory or a file), and paths are
// at most kMaxMailboxDepth components deep.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmor {

inline constexpr size_t kMaxMailboxDepth = 12;

// A path below the mailbox directory, one component per element.
using TRelPath = std::vector<std::string>;

// True for a name that is one path component that stays where it is put.
bool IsSingleComponent(std::string_view name);

struct TDirEntry {
  std::string name;
  bool isDir = false;   // a real directory (never a symbolic link)
  bool isFile = false;  // a regular file (never a symbolic link)
};

class TMailboxDir {
public:
  // Opens root (the user's or the discovery's choice; it may itself be
  // reached through links). Raises EFileError when it is no directory.
  explicit TMailboxDir(const std::string& root);
  ~TMailboxDir();
  TMailboxDir(const TMailboxDir&) = delete;
  TMailboxDir& operator=(const TMailboxDir&) = delete;

  const std::string& Root() const { return root_; }
  // root + "/" + the components (for display).
  std::string Display(const TRelPath& rel) const;

  // Opens a regular file for reading; -1 (errno set) when a component is not
  // acceptable, a link, missing, or the path is too deep. The caller closes it.
  int OpenFile(const TRelPath& rel) const;
  // Reads a whole regular file (at most maxBytes); nullopt when it cannot.
  std::optional<std::string> ReadFile(const TRelPath& rel, uint64_t maxBytes = 16u << 20) const;
  bool IsFile(const TRelPath& rel) const;
  bool IsDir(const TRelPath& rel) const;
  // The entries of a directory (without "." and ".."), sorted by name; empty
  // when it cannot be opened. Names that are not single components are left out.
  std::vector<TDirEntry> List(const TRelPath& dir) const;
  // The actual name of the entry of dir that equals name ignoring ASCII case
  // (an exact match first).
  std::optional<std::string> FindNoCase(const TRelPath& dir, std::string_view name) const;

private:
  // The directory fd of rel (its own fd for rel empty: do not close it).
  int OpenDir(const TRelPath& rel) const;

  std::string root_;
  int fd_ = -1;
};

// Closes an fd when it goes out of scope.
class TUniqueFd {
public:
  explicit TUniqueFd(int fd) : fd_(fd) {}
  ~TUniqueFd();
  TUniqueFd(const TUniqueFd&) = delete;
  TUniqueFd& operator=(const TUniqueFd&) = delete;
  int Get() const { return fd_; }
  // Gives the fd up to a new owner.
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

private:
  int fd_;
};

// A path of the form /proc/self/fd/N that reopens an fd already held, for
// readers that take a path: the file stays the one opened inside the
// mailbox directory.
std::string FdPath(int fd);

}  // namespace velmor
