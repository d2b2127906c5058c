// Folded substring search: candidates are found with memchr on the one or two
// bytes that can start the needle, then compared character by character.
#include "search/FoldedText.h"

#include <cstring>

#include "text/TextFold.h"
#include "text/TextUtils.h"
#include "text/Utf8.h"

namespace velmor {

namespace {

unsigned char AsciiLower(unsigned char c) { return static_cast<unsigned char>(ToLowerAscii(static_cast<char>(c))); }

const unsigned char* Bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// True unless the byte at `at` continues a well-formed sequence that starts
// before it. A lead byte always starts a character in a left-to-right scan,
// so looking back at most three bytes decides it.
bool IsCharacterStart(std::string_view text, size_t at) {
  const auto* t = Bytes(text);
  if ((t[at] & 0xC0) != 0x80) return true;
  for (size_t back = 1; back <= 3 && back <= at; ++back) {
    const size_t lead = at - back;
    if ((t[lead] & 0xC0) != 0x80)
      return Utf8SequenceLength(t + lead, text.size() - lead) <= back;
  }
  return true;
}

}  // namespace

TFoldedText::TFoldedText(std::string_view needle) : folded_(FoldText(needle)) {
  for (const char c : folded_) asciiNeedle_ = asciiNeedle_ && static_cast<unsigned char>(c) < 0x80;
  if (folded_.empty()) return;
  const auto* f = Bytes(folded_);
  const size_t len = Utf8SequenceLength(f, folded_.size());
  // The scan looks for the last byte of the first character: for a letter
  // with diacritics that is the distinctive one (the lead byte C3 starts
  // every Latin-1 letter).
  offset_ = len - 1;
  first_[firstCount_++] = f[offset_];
  if (len == 1 && f[0] >= 'a' && f[0] <= 'z') {
    first_[firstCount_++] = static_cast<unsigned char>(f[0] - 'a' + 'A');
  } else if (len == 2) {
    // Every two-byte character that folds to the first one can start a match.
    const uint32_t target = (uint32_t{f[0]} & 0x1F) << 6 | (f[1] & 0x3F);
    for (uint32_t cp = 0x80; cp < 0x800; ++cp) {
      const auto last = static_cast<unsigned char>(0x80 | (cp & 0x3F));
      if (FoldCodePoint(cp) == target && last != first_[0] && firstCount_ < 2)
        first_[firstCount_++] = last;
    }
  }
}

bool TFoldedText::MatchesAt(std::string_view text, size_t at) const {
  const unsigned char* t = Bytes(text);
  const unsigned char* f = Bytes(folded_);
  const size_t n = folded_.size();
  if (asciiNeedle_) {
    // Non-ASCII text bytes never equal an ASCII needle byte.
    for (size_t j = 0; j < n; ++j)
      if (AsciiLower(t[at + j]) != f[j]) return false;
    return true;
  }
  unsigned char folded[4];
  for (size_t i = at, j = 0; j < n;) {
    if (i >= text.size()) return false;
    const size_t len = Utf8SequenceLength(t + i, text.size() - i);
    if (len != Utf8SequenceLength(f + j, n - j)) return false;
    FoldCharacter(t + i, len, folded);
    if (std::memcmp(folded, f + j, len) != 0) return false;
    i += len;
    j += len;
  }
  return true;
}

size_t TFoldedText::FindIn(std::string_view text) const {
  const size_t n = folded_.size();
  if (n == 0 || text.size() < n) return npos;
  const size_t last = text.size() - n;  // last possible start
  const unsigned char* t = Bytes(text);
  // Next start whose byte at offset_ is first_[k], at or after pos, or npos.
  size_t next[2] = {0, 0};
  bool stale[2] = {true, true};
  for (size_t pos = 0; pos <= last;) {
    size_t at = npos;
    for (int k = 0; k < firstCount_; ++k) {
      if (stale[k] || (next[k] != npos && next[k] < pos)) {
        const void* hit = std::memchr(t + pos + offset_, first_[k], last - pos + 1);
        next[k] = hit ? static_cast<size_t>(static_cast<const unsigned char*>(hit) - t) - offset_
                      : npos;
        stale[k] = false;
      }
      if (next[k] < at) at = next[k];
    }
    if (at == npos) return npos;
    if (IsCharacterStart(text, at) && MatchesAt(text, at)) return at;
    pos = at + 1;
  }
  return npos;
}

size_t FindTextInsensitive(std::string_view text, std::string_view needle) {
  return TFoldedText(needle).FindIn(text);
}

}  // namespace velmor
