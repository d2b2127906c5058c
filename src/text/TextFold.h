// The case folding of the mail search, on UTF-8 bytes: ASCII A-Z, the
// Latin-1 letters with diacritics (À-Þ against à-þ, Ÿ against ÿ) and the case
// pairs of Latin Extended-A (Ā-ž) fold to their small letter; every other
// character, and every byte that is not well-formed UTF-8, stays as it is.
// Folding never changes a character's byte length, so offsets in the folded
// and the original text agree. Shared by the search (its plain text) and the
// store's text index (its words), which must fold alike. Pure functions; no
// locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmor {

// Lower-case partner of a code point below U+0800 under this folding; any
// other code point is returned unchanged. Partners lie in the same UTF-8
// length class.
uint32_t FoldCodePoint(uint32_t cp);

// Folds the character of len bytes at p (len from Utf8SequenceLength) into
// out, which receives len bytes.
void FoldCharacter(const unsigned char* p, size_t len, unsigned char* out);

// Folds text of n bytes into out (n bytes; may be the same buffer).
void FoldBytes(const unsigned char* text, size_t n, unsigned char* out);

// Lower-case form of text under the folding (same byte length).
std::string FoldText(std::string_view text);

}  // namespace velmor
