/*
 * Closes the data module while remembering its directory, and on Restore reopens that same
 * directory, but only when Release found the store open.
 */
#include "store/StoreAccess.h"

#include "platform/EVelmor.h"
#include "store/DBI.h"

namespace velmor {

void TDBIStoreAccess::Release() {
  wasOpen_ = dbi_.IsOpen();
  if (!wasOpen_) return;
  dir_ = dbi_.DTMain.Directory();
  dbi_.Close();
}

void TDBIStoreAccess::Restore() {
  if (!wasOpen_) return;
  wasOpen_ = false;
  if (dbi_.Open(dir_) != TDBI::TOpenResult::Opened)
    throw EVelmor("The store could not be opened again", dbi_.OpenError(), "Restore", "StoreAccess");
}

}  // namespace velmor
