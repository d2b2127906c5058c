// Changing the key of the store file, safe against interruption and against
// other programs that have the store open.
//
// The engine's in-place rekey is not safe with the WAL journal on this
// engine version (a rekeyed file can become unreadable with either key). So
// the file is exported into a new file keyed with the new key
// ("Mail.dat.rekey"); only when it is complete and synced is the marker
// "Rekey.pending" written. That marker is the commit point:
//   1. no marker: a new file is an incomplete leftover; opening the store
//      deletes it (when the directory is writable) and the old file with the
//      old key is in force;
//   2. marker: the new file is complete; opening the store (or the change
//      itself) deletes the old file's -wal and -shm companions, renames the
//      new file over the old one, and finally removes the marker.
//
// The change holds the store's lock exclusively from start to end (see
// StoreLock.h): while any connection of any process has the store open it
// refuses with kStoreInUseText, and a store opened meanwhile waits until it
// is done. Finishing an interrupted change takes the lock exclusively too.
#pragma once

#include "store/StoreKey.h"
#include "store/StoreLock.h"

#include <functional>
#include <memory>
#include <string>

namespace velmor {

// Points in a key change at which a test may simulate an interruption (its
// hook throws and the change stops there, as after a crash).
enum class TRekeyStep {
  Exported,   // the new file written, no marker yet
  Committed,  // marker written, nothing renamed yet
  Swapped,    // the new file renamed into place, marker still there
};

// Re-keys the store file of dataDir with newKey. The current key comes from
// `current`. Raises EStoreWrongKey when no current key reads the file (the
// store is then unchanged), EVelmor with kStoreInUseText when the store is
// open, EStoreError for other failures.
void RekeyStore(const std::string& dataDir, IStoreKeyProvider& current, const std::string& newKey,
                const std::function<void(TRekeyStep)>& testHook = {});

// Finishes (marker present) or undoes (no marker) an interrupted key change.
// Raises EVelmor with kStoreInUseText when the store is open.
void RecoverInterruptedRekey(const std::string& dataDir);

// The store's lock held exclusively, with any interrupted key change finished
// or undone first: what the password change holds, for other work that needs
// the store to itself (the analysis and repair). Connections of this process
// may then only be opened with TStoreDb's constructor that takes this hold.
// Raises EVelmor with kStoreInUseText when any other connection has the store
// open.
std::unique_ptr<TStoreFileLock> LockStoreExclusive(const std::string& dataDir);

// The shared lock a connection holds on the store of dataDir, taken after
// any interrupted key change was finished. readOnly: the directory cannot be
// written; then leftovers stay, and a change that must be finished raises
// EStoreError.
std::unique_ptr<TStoreFileLock> LockStoreForUse(const std::string& dataDir, bool readOnly);

}  // namespace velmor
