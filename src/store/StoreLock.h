// Who may have the store open: every connection of every process holds a
// shared lock on the store file, and changing the key needs it exclusively.
//
// The lock is flock(2) on the store file itself, opened read-only, so it also
// works in a read-only data directory and is independent of the engine's own
// fcntl locks. A process holds one descriptor per store file however many of
// its connections are open: closing any descriptor of a file drops every
// fcntl lock the process holds on it, so the descriptor is closed only when
// the last holder in the process lets go (after its connection closed).
//
// A key change renames a new file over the old one; a lock taken on the old
// file is worth nothing afterwards. So each lock checks, once it has it, that
// the path still names the file it locked, and starts again when not.
//
// Thread safety: every function may be called from any thread.
#pragma once

#include "platform/EVelmor.h"

#include <memory>
#include <string>

namespace velmor {

// The text shown when the key cannot change because the store is open.
extern const char* const kStoreInUseText;

class TStoreFileLock {
public:
  enum class TMode { Shared, Exclusive };
  ~TStoreFileLock();
  TStoreFileLock(const TStoreFileLock&) = delete;
  TStoreFileLock& operator=(const TStoreFileLock&) = delete;

  // A shared hold on path. Waits while a key change (of any process) holds it
  // exclusively, up to about ten seconds, then raises EStoreError. Raises
  // EStoreError when the file does not exist.
  static std::unique_ptr<TStoreFileLock> Shared(const std::string& path);
  // The only hold on path. Raises EStoreError with kStoreInUseText at once
  // when any other connection (of this process or another) holds it.
  static std::unique_ptr<TStoreFileLock> Exclusive(const std::string& path);
  // As Exclusive, but nullptr instead of the error when another holds it.
  static std::unique_ptr<TStoreFileLock> TryExclusive(const std::string& path);

  TMode Mode() const;

  struct TEntry;  // the process's hold on one file (StoreLock.cpp)

private:
  explicit TStoreFileLock(std::shared_ptr<TEntry> entry) : entry_(std::move(entry)) {}
  std::shared_ptr<TEntry> entry_;
};

}  // namespace velmor
