#include "store/StoreKey.h"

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
  return PrefixSlot();
}

void SetStoreKeyPrefix(const std::string& prefix) {
  std::lock_guard lock(prefixMutex);
  PrefixSlot() = prefix;
}

std::string NormalizeStorePassword(const std::string& userPassword) {
  size_t b = 0, e = userPassword.size();
  while (b < e && (userPassword[b] == ' ' || userPassword[b] == '\t')) ++b;
  while (e > b && (userPassword[e - 1] == ' ' || userPassword[e - 1] == '\t')) --e;
  std::string out;
  size_t chars = 0;
  for (size_t i = b; i < e && chars < kMaxStorePasswordLength; ++chars) {
    unsigned char c = static_cast<unsigned char>(userPassword[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    if (i + len > e) len = e - i;
    std::string ch = userPassword.substr(i, len);
    if (len == 1 && c >= 'a' && c <= 'z') {
      ch[0] = static_cast<char>(c - 32);
    } else if (len == 2 && c == 0xC3) {
      // U+00E0..U+00FE (but not U+00F7, the division sign) map to U+00C0..U+00DE.
      unsigned char c2 = static_cast<unsigned char>(ch[1]);
      if (c2 >= 0xA0 && c2 <= 0xBE && c2 != 0xB7) ch[1] = static_cast<char>(c2 - 0x20);
    }
    out += ch;
    i += len;
  }
  return out;
}

std::string MakeStoreKey(const std::string& userPassword) {
  return StoreKeyPrefix() + NormalizeStorePassword(userPassword);
}

}  // namespace velmor
