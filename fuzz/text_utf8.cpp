// Fuzz target for the UTF-8 decoder (text/Utf8.h) and the helpers built on it.
// Checks, for any bytes:
// - every step advances 1 to 4 bytes and the steps cover the input exactly;
// - each step agrees with a reference decoder written from the definition
//   (bit arithmetic, then the overlong, surrogate and range checks), so
//   well-formed input decodes to the same code points, and each byte that
//   starts no well-formed sequence is one step of one byte as kInvalidChar;
// - IsValidUtf8 holds exactly when no step is invalid, and then encoding the
//   code points again gives the input back;
// - counting, prefix and boundary helpers land on step boundaries;
// - upper-casing keeps well-formed text well-formed and is idempotent.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/CaseMap.h"
#include "text/Utf8.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// The definition, written independently of the decoder under test.
size_t ReferenceDecode(std::string_view s, size_t i, char32_t& cp) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = byte(i);
  cp = velmor::kInvalidChar;
  size_t len;
  char32_t value, minimum;
  if (c < 0x80) {
    cp = c;
    return 1;
  } else if ((c & 0xE0) == 0xC0) {
    len = 2, value = c & 0x1F, minimum = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3, value = c & 0x0F, minimum = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4, value = c & 0x07, minimum = 0x10000;
  } else {
    return 1;
  }
  if (i + len > s.size()) return 1;
  for (size_t k = 1; k < len; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 1;
    value = (value << 6) | (byte(i + k) & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 1;
  cp = value;
  return len;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velmor;
  const std::string_view s(reinterpret_cast<const char*>(data), size);

  std::vector<size_t> starts;  // byte offset of every step, then s.size()
  std::vector<char32_t> points;
  bool valid = true;
  for (size_t i = 0; i < s.size();) {
    char32_t cp, ref;
    const size_t len = Utf8Next(s, i, cp);
    Check(len >= 1 && len <= 4 && i + len <= s.size());
    Check(ReferenceDecode(s, i, ref) == len && ref == cp);
    Check(cp != kInvalidChar || len == 1);
    Check(Utf8SequenceLength(s, i) == len);
    valid = valid && cp != kInvalidChar;
    starts.push_back(i);
    points.push_back(cp);
    i += len;
  }
  starts.push_back(s.size());

  Check(IsValidUtf8(s) == valid);
  if (valid) {
    std::string again;
    for (char32_t cp : points) AppendUtf8(again, cp);
    Check(again == s);
  }

  const size_t count = starts.size() - 1;
  Check(Utf8Length(s) == count);
  for (size_t k = 0; k <= count + 1; k += 1 + k / 8)
    Check(Utf8PrefixBytes(s, k) == starts[k < count ? k : count]);
  for (size_t max = 0; max <= s.size() + 1; max += 1 + max / 8) {
    const size_t cut = Utf8Boundary(s, max);
    size_t expected = 0;  // the last step boundary not beyond max
    for (size_t b : starts)
      if (b <= max) expected = b;
    Check(cut == expected);
  }

  const std::string upper = UpperUtf8(s);
  if (valid) Check(IsValidUtf8(upper));
  Check(UpperUtf8(upper) == upper);
  return 0;
}
