// Changing the key of the whole store so that the three files never end up
// keyed differently.
//
// The engine's in-place rekey is not safe with the WAL journal on this
// engine version (a rekeyed file can become unreadable with either key), and
// it would change the files one after the other anyway. So each file is
// exported into a new file keyed with the new key ("<file>.rekey"); only when
// all three are complete and synced is the marker "Rekey.pending" written.
// That marker is the commit point:
//   1. no marker: the new files are incomplete leftovers; opening the store
//      deletes them and the old files with the old key are in force;
//   2. marker: the new files are complete; opening the store (or the change
//      itself) deletes each old file's -wal and -shm companions, renames the
//      new file over the old one, and finally removes the marker.
// Every connection to the store must be closed while the key changes.
#pragma once

#include "store/StoreKey.h"

#include <functional>
#include <string>

namespace velmor {

// Points in a key change at which a test may simulate an interruption (its
// hook throws and the change stops there, as after a crash).
enum class TRekeyStep {
  Exported,   // all new files written, no marker yet
  Committed,  // marker written, nothing renamed yet
  Swapped,    // called after each file is renamed into place
};

// Re-keys Support.dat, Mail.dat and Attachments.dat of dataDir with newKey.
// The current keys come from `current` (each file may need its own). Raises
// EStoreWrongKey when no current key reads a file; the store is then
// unchanged. Other failures raise EStoreError.
void RekeyStore(const std::string& dataDir, IStoreKeyProvider& current, const std::string& newKey,
                const std::function<void(TRekeyStep)>& testHook = {});

// Finishes (marker present) or undoes (no marker) an interrupted key change.
// Called by every store open; does nothing when no change was interrupted.
void RecoverInterruptedRekey(const std::string& dataDir);

}  // namespace velmor
