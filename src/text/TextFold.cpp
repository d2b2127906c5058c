#include "text/TextFold.h"

#include "text/Utf8.h"

#include <cstring>

namespace velmor {

uint32_t FoldCodePoint(uint32_t cp) {
  if (cp < 0x80) return cp >= 'A' && cp <= 'Z' ? cp + 32 : cp;
  if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) return cp + 0x20;  // À-Þ except ×
  if (cp == 0x178) return 0xFF;                                  // Ÿ
  // Latin Extended-A pairs upper/lower on neighbouring code points. İ (U+0130)
  // and ı (U+0131) are not a pair and fold to nothing else here.
  const bool evenUpper = (cp >= 0x100 && cp <= 0x137 && cp != 0x130 && cp != 0x131) ||
                         (cp >= 0x14A && cp <= 0x177);
  const bool oddUpper = (cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E);
  if ((evenUpper && cp % 2 == 0) || (oddUpper && cp % 2 == 1)) return cp + 1;
  return cp;
}

void FoldCharacter(const unsigned char* p, size_t len, unsigned char* out) {
  if (len == 2) {
    const uint32_t cp = FoldCodePoint((uint32_t{p[0]} & 0x1F) << 6 | (p[1] & 0x3F));
    out[0] = static_cast<unsigned char>(0xC0 | cp >> 6);
    out[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
  } else if (len == 1) {
    out[0] = p[0] >= 'A' && p[0] <= 'Z' ? static_cast<unsigned char>(p[0] + 32) : p[0];
  } else {
    std::memmove(out, p, len);
  }
}

void FoldBytes(const unsigned char* text, size_t n, unsigned char* out) {
  for (size_t i = 0; i < n;) {
    if (text[i] < 0x80) {
      // The common case, without the sequence decoding.
      out[i] = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<unsigned char>(text[i] + 32) : text[i];
      ++i;
      continue;
    }
    const size_t len = Utf8SequenceLength(text + i, n - i);
    FoldCharacter(text + i, len, out + i);
    i += len;
  }
}

std::string FoldText(std::string_view text) {
  std::string out(text);
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  FoldBytes(o, out.size(), o);
  return out;
}

}  // namespace velmor
