/*
 * Closes the store, re-keys its files and opens it again. Any exception from the re-keying is held
 * back until the reopen has been tried, so the data module is open again whether the change failed
 * or succeeded.
 */
#include "app/StorePasswordChange.h"

#include "platform/EVelmor.h"

#include <exception>

namespace velmor {

TChangePasswordResult ChangeOpenStorePassword(TDBI& dbi, TStorePasswordSource& source, const std::string& current,
                                              const std::string& newPassword, const std::string& repeated) {
  // The directory is read before Close because the reopen needs it.
  const std::string dataDir = dbi.DTMain.Directory();
  dbi.Close();
  std::exception_ptr failure;
  TChangePasswordResult result{TChangePasswordResult::TKind::Mismatch, {}};
  try {
    result = ChangeStorePassword(source, current, newPassword, repeated, StoreRekeyFor(dataDir));
  } catch (...) {
    failure = std::current_exception();
  }
  // Reopened in every case: the program goes on with the old or the new key.
  if (dbi.Open(dataDir) != TDBI::TOpenResult::Opened)
    throw EVelmor("The store could not be opened again", dbi.OpenError(), "ChangeOpenStorePassword");
  // Rethrown only after a successful reopen; a failed reopen throws its own error and drops this
  // one.
  if (failure) std::rethrow_exception(failure);
  return result;
}

}  // namespace velmor
