/*
 * Supplies store keys to every connection and changes the store password. TStorePasswordSource
 * guards a process-wide attempt count and the last typed password with one mutex. NextKey compares
 * a connection's own count with that count to choose between the password-less key, the remembered
 * password's key and a new prompt. ChangeStorePassword checks the two new entries, re-keys through
 * a TRekeyFn such as the one StoreRekeyFor builds, and then resets the source so later connections
 * open with the new password.
 */
#include "app/StorePassword.h"

#include "platform/EVelmor.h"
#include "store/StoreRekey.h"

#include <cstring>

namespace velmor {

namespace {
// Overwrites a password before its memory is released or reused.
void Wipe(std::string& s) {
  // Writing through a volatile pointer keeps the compiler from dropping the zeroing as a dead
  // store before clear().
  volatile char* p = s.data();
  for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
  s.clear();
}

// Wipes a key also when the re-keying throws.
struct TWipedKey {
  std::string key;
  ~TWipedKey() { Wipe(key); }
};
}  // namespace

TStorePasswordSource::~TStorePasswordSource() { Wipe(remembered_); }

TStorePasswordSource& TStorePasswordSource::Process() {
  // A function-local static is constructed on the first call, and the language runs that
  // initialisation once even when threads race.
  static TStorePasswordSource source;
  return source;
}

void TStorePasswordSource::SetAsker(TAsker asker) {
  std::lock_guard lock(mutex_);
  asker_ = std::move(asker);
}

std::optional<std::string> TStorePasswordSource::NextKey(int& ownAttempts) {
  TAsker asker;
  {
    std::lock_guard lock(mutex_);
    // A first ask, e.g. ownAttempts 0 and attempts_ 0, becomes 1 and 1 and answers the key of an
    // empty password.
    if (ownAttempts <= 0) {
      ownAttempts = 1;
      ++attempts_;
      return MakeStoreKey("");
    }
    // Example: attempts_ is 2 after the empty key and one typed password; a connection at 1 gets
    // the remembered key and moves to 2, so its next ask prompts.
    if (ownAttempts < attempts_) {
      ++ownAttempts;
      return MakeStoreKey(hasRemembered_ ? remembered_ : std::string());
    }
    // The asker is copied under the lock and called after it is released, so a prompt never holds
    // the mutex.
    asker = asker_;
  }
  if (!asker) return std::nullopt;
  std::optional<std::string> typed = asker();
  if (!typed) return std::nullopt;
  std::string key = MakeStoreKey(*typed);
  std::lock_guard lock(mutex_);
  // The old password is zeroed before it is overwritten, so its bytes do not linger in reused
  // memory.
  Wipe(remembered_);
  remembered_ = *typed;
  hasRemembered_ = true;
  Wipe(*typed);
  ++ownAttempts;
  ++attempts_;
  return key;
}

int TStorePasswordSource::AttemptCount() const {
  std::lock_guard lock(mutex_);
  return attempts_;
}

bool TStorePasswordSource::HasRememberedPassword() const {
  std::lock_guard lock(mutex_);
  return hasRemembered_;
}

void TStorePasswordSource::Reset(const std::string& password, int attemptCount) {
  std::lock_guard lock(mutex_);
  Wipe(remembered_);
  remembered_ = password;
  hasRemembered_ = true;
  attempts_ = attemptCount;
}

TChangePasswordResult ChangeStorePassword(TStorePasswordSource& source, const std::string& current,
                                          const std::string& newPassword, const std::string& repeated,
                                          const TRekeyFn& rekey) {
  using TKind = TChangePasswordResult::TKind;
  if (NormalizeStorePassword(newPassword) != NormalizeStorePassword(repeated))
    return {TKind::Mismatch, "The new password you entered twice does not match."};
  // Both derived keys are zeroed on every exit, including an exception thrown by rekey.
  TWipedKey currentKey{MakeStoreKey(current)};
  TWipedKey newKey{MakeStoreKey(newPassword)};
  TRekeyOutcome outcome = rekey(currentKey.key, newKey.key);
  if (outcome == TRekeyOutcome::WrongCurrentPassword)
    return {TKind::WrongCurrentPassword,
            "The current password you supplied is not correct. \r\nThe password is not changed."};
  // With the count at 2, a connection that has tried only the password-less key (own count 1) is
  // below it and gets the new password's key instead of a prompt.
  source.Reset(newPassword, 2);
  return {TKind::Changed, "The password has been changed."};
}

TRekeyFn StoreRekeyFor(const std::string& dataDir) {
  // dataDir is captured by value, so the returned function does not depend on the caller's string.
  return [dataDir](const std::string& currentKey, const std::string& newKey) {
    TFixedKeyProvider current(currentKey);
    try {
      RekeyStore(dataDir, current, newKey);
    } catch (const EStoreWrongKey&) {
      return TRekeyOutcome::WrongCurrentPassword;
    }
    return TRekeyOutcome::Done;
  };
}

void InstallPasswordAsker(TStorePasswordSource& source, IGuiDispatcher& gui,
                          std::function<std::optional<std::string>()> asker) {
  source.SetAsker([&gui, asker = std::move(asker)]() -> std::optional<std::string> {
    std::optional<std::string> typed;
    // RunAndWait returns only after the GUI thread has run the prompt, so typed is set when it is
    // read; gui is captured by reference and must outlive the installed asker.
    gui.RunAndWait([&] { typed = asker(); });
    return typed;
  });
}

}  // namespace velmor
