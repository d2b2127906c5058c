/*
 * Converts a list of record keys to a byte string and back. The string is a count followed by the
 * keys, each as four little-endian bytes. On load, the stored count is capped by the number of
 * whole keys the bytes actually hold.
 */
#include "platform/ThreadChannel.h"

namespace velmor {

namespace {

void PutInt32(std::string& out, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  // Byte i holds bits 8i to 8i+7, least significant first. For example, 258 becomes 02 01 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

int32_t GetInt32(std::string_view in, size_t at) {
  uint32_t u = 0;
  // The unsigned char cast stops bytes of 0x80 and above from sign-extending into the higher bits.
  for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
  return static_cast<int32_t>(u);
}

}  // namespace

std::string SaveKeysToStream(const std::vector<int64_t>& keys) {
  std::string out;
  out.reserve(4 + 4 * keys.size());
  PutInt32(out, static_cast<int32_t>(keys.size()));
  for (int64_t k : keys) PutInt32(out, static_cast<int32_t>(k));
  return out;
}

std::vector<int64_t> LoadKeysFromStream(std::string_view blob) {
  std::vector<int64_t> keys;
  if (blob.size() < 4) return keys;
  const int32_t count = GetInt32(blob, 0);
  if (count <= 0) return keys;
  // For example, a 10-byte blob with count 5 gives (10-4)/4 = 1 key, and the 2 stray bytes are
  // ignored.
  const size_t available = (blob.size() - 4) / 4;
  const size_t n = std::min(static_cast<size_t>(count), available);
  keys.reserve(n);
  for (size_t i = 0; i < n; ++i) keys.push_back(GetInt32(blob, 4 + 4 * i));
  return keys;
}

}  // namespace velmor
