// The store password of the running process: the keys offered to every
// database connection that opens the encrypted store, and the password change.
//
// The source remembers the last user password that opened the store (as
// typed, in memory only) and the number of password attempts made so far by
// all connections. A connection asks NextKey each time it cannot read the
// store with the keys tried so far, passing its own attempt count:
//  1. its first ask: the key without a user password (counts in both counts);
//  2. later, while its own count is below the process-wide count: the key of
//     the remembered password (counts in its own count only);
//  3. otherwise the user is asked through the asker. A typed password is
//     remembered and its key returned (counts in both counts); cancel gives
//     nullopt, and the connection's open fails.
// So the first connection asks the user once when the store has a password,
// and every later connection opens with the remembered one without asking.
//
// Thread-safe: connections of every thread share one source. The asker runs
// without any lock held, because it blocks on the GUI thread, which may
// itself be opening a connection.
#pragma once

#include "platform/GuiDispatcher.h"
#include "store/StoreKey.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace velmor {

class TStorePasswordSource final : public IStoreKeyProvider {
public:
  // Shows the "Enter password" prompt; the typed text, or nullopt on cancel.
  using TAsker = std::function<std::optional<std::string>()>;

  TStorePasswordSource() = default;
  ~TStorePasswordSource() override;
  TStorePasswordSource(const TStorePasswordSource&) = delete;
  TStorePasswordSource& operator=(const TStorePasswordSource&) = delete;

  // The source of the running process.
  static TStorePasswordSource& Process();

  // Without an asker, step 3 answers nullopt.
  void SetAsker(TAsker asker);

  std::optional<std::string> NextKey(int& ownAttempts) override;

  int AttemptCount() const;
  // True when a user password has been remembered (never the password itself).
  bool HasRememberedPassword() const;

  // After a successful password change: the remembered password becomes
  // password (as typed) and the process-wide count becomes attemptCount.
  void Reset(const std::string& password, int attemptCount);

private:
  mutable std::mutex mutex_;
  TAsker asker_;
  std::string remembered_;
  bool hasRemembered_ = false;
  int attempts_ = 0;
};

// Re-keys the three store files from the key of the current password to the
// key of the new one (done by the store; supplied by the caller). Answers
// WrongCurrentPassword when the store does not open with currentKey; other
// failures are thrown and pass through ChangeStorePassword.
enum class TRekeyOutcome { Done, WrongCurrentPassword };
using TRekeyFn = std::function<TRekeyOutcome(const std::string& currentKey, const std::string& newKey)>;

struct TChangePasswordResult {
  enum class TKind { Changed, Mismatch, WrongCurrentPassword };
  TKind kind;
  std::string text;  // the message to show; never contains a password
  bool Ok() const { return kind == TKind::Changed; }
};

// The "Change password" logic, run while all background work is stopped and
// the data threads are closed:
//  - the two new entries differ after trimming and upper-casing:
//    "The new password you entered twice does not match." and nothing else;
//  - rekey reports a wrong current password:
//    "The current password you supplied is not correct. \r\nThe password is not changed.";
//  - success: the source's attempt count becomes 2 and it remembers newPassword
//    as typed; "The password has been changed.".
TChangePasswordResult ChangeStorePassword(TStorePasswordSource& source, const std::string& current,
                                          const std::string& newPassword, const std::string& repeated,
                                          const TRekeyFn& rekey);

// The re-keying of the store files in dataDir, for ChangeStorePassword.
TRekeyFn StoreRekeyFor(const std::string& dataDir);

// Lets source ask the user through the GUI thread: asker runs there (as a
// synchronous call when the asking connection opens on another thread).
void InstallPasswordAsker(TStorePasswordSource& source, IGuiDispatcher& gui,
                          std::function<std::optional<std::string>()> asker);

}  // namespace velmor
