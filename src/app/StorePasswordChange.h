// Changing the store password while the program runs: every connection to the
// store is closed around the re-keying and opened again afterwards, so no
// connection ever holds a file whose key changes under it.
#pragma once

#include "app/StorePassword.h"
#include "store/DBI.h"

#include <string>

namespace velmor {

// Stops background work (dbi.StopBackgroundWork), closes every data thread,
// runs ChangeStorePassword over the store files of dbi's data directory, and
// reopens the data module with `source` supplying the keys, whatever the
// outcome. The Recently Received list stays as it was. Throws EVelmor when the
// store cannot be opened again; other failures of the re-keying propagate
// after the store has been reopened.
TChangePasswordResult ChangeOpenStorePassword(TDBI& dbi, TStorePasswordSource& source, const std::string& current,
                                              const std::string& newPassword, const std::string& repeated);

}  // namespace velmor
