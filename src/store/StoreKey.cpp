/*
 * Keeps the key prefix for the whole process behind a mutex and builds store keys from it and the
 * normalized password.
 */
#include "store/StoreKey.h"

#include "text/CaseMap.h"
#include "text/TextUtils.h"
#include "text/Utf8.h"

#include <mutex>

namespace velmor {

namespace {
std::mutex prefixMutex;
std::string& PrefixSlot() {
  static std::string prefix = VELMOR_STORE_KEY_PREFIX;
  return prefix;
}
}  // namespace

std::string StoreKeyPrefix() {
  std::lock_guard lock(prefixMutex);
  // Returns a copy, so a key already built keeps its prefix after SetStoreKeyPrefix.
  return PrefixSlot();
}

void SetStoreKeyPrefix(const std::string& prefix) {
  std::lock_guard lock(prefixMutex);
  PrefixSlot() = prefix;
}

std::string NormalizeStorePassword(const std::string& userPassword) {
  const std::string_view trimmed = TrimView(userPassword);
  // The cut counts code points in bytes, so a multi-byte character is never split; upper-casing
  // comes last.
  return UpperUtf8(trimmed.substr(0, Utf8PrefixBytes(trimmed, kMaxStorePasswordLength)));
}

std::string MakeStoreKey(const std::string& userPassword) {
  return StoreKeyPrefix() + NormalizeStorePassword(userPassword);
}

}  // namespace velmor
