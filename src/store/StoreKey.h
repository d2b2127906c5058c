// The key of the encrypted store: a fixed eight-character prefix followed by
// the user's password, trimmed and upper-cased, so passwords ignore case and
// surrounding blanks and control characters. A store without a user password
// is keyed with the prefix alone.
#pragma once

#include <optional>
#include <string>

namespace velmor {

// Longest user password in characters (UTF-8 code points); longer input is cut.
constexpr size_t kMaxStorePasswordLength = 30;

// The prefix in force: the build setting, unless SetStoreKeyPrefix changed it
// (a packager's setting read at start-up).
std::string StoreKeyPrefix();
void SetStoreKeyPrefix(const std::string& prefix);

// The user password as it takes part in the key: characters with codes 0 to
// 32 trimmed from both ends, cut to kMaxStorePasswordLength characters, and
// every letter of the Latin, Greek and Cyrillic scripts upper-cased with a
// fixed table (text/CaseMap.h), never the process locale, so "š" and "Š" give
// one key on every machine. ASCII letters map as they always did, so existing
// ASCII passwords keep their keys.
std::string NormalizeStorePassword(const std::string& userPassword);

// Prefix + NormalizeStorePassword(userPassword).
std::string MakeStoreKey(const std::string& userPassword);

// Supplies keys to one connection that opens the store. NextKey is called each
// time the connection finds it cannot read the store with the keys tried so
// far; ownAttempts is the connection's own count of attempts, which the
// provider advances. nullopt means "give up" (the user cancelled).
class IStoreKeyProvider {
public:
  virtual ~IStoreKeyProvider() = default;
  virtual std::optional<std::string> NextKey(int& ownAttempts) = 0;
};

// A provider that offers one fixed key once (velmorctl, tests).
class TFixedKeyProvider final : public IStoreKeyProvider {
public:
  explicit TFixedKeyProvider(std::string key) : key_(std::move(key)) {}
  std::optional<std::string> NextKey(int& ownAttempts) override {
    if (ownAttempts++ > 0) return std::nullopt;
    return key_;
  }

private:
  std::string key_;
};

}  // namespace velmor
