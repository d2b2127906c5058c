// Byte-level UTF-8 scanning shared by the pattern matcher and the folded text
// search. Nothing here allocates or depends on the locale.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmor {

// Length in bytes (2 to 4) of the well-formed UTF-8 sequence that starts at p
// with avail bytes available, or 1 when p holds an ASCII byte or a byte that
// does not start a well-formed sequence (overlong forms, surrogates and code
// points above U+10FFFF are not well-formed). avail must be at least 1.
inline size_t Utf8SequenceLength(const unsigned char* p, size_t avail) {
  const unsigned char b0 = p[0];
  if (b0 < 0xC2 || b0 > 0xF4) return 1;
  auto cont = [](unsigned char b) { return (b & 0xC0) == 0x80; };
  if (b0 < 0xE0) return avail >= 2 && cont(p[1]) ? 2 : 1;
  if (b0 < 0xF0) {
    if (avail < 3 || !cont(p[1]) || !cont(p[2])) return 1;
    if (b0 == 0xE0 && p[1] < 0xA0) return 1;  // overlong
    if (b0 == 0xED && p[1] > 0x9F) return 1;  // surrogate
    return 3;
  }
  if (avail < 4 || !cont(p[1]) || !cont(p[2]) || !cont(p[3])) return 1;
  if (b0 == 0xF0 && p[1] < 0x90) return 1;  // overlong
  if (b0 == 0xF4 && p[1] > 0x8F) return 1;  // above U+10FFFF
  return 4;
}

}  // namespace velmor
