// Case-insensitive substring search over UTF-8 text, for the mail search's
// plain text criterion.
//
// Letters compare without regard to case: ASCII A-Z, the Latin-1 letters
// with diacritics (À-Þ against à-þ, Ÿ against ÿ) and the case pairs of Latin
// Extended-A (Ā-ž, e.g. Ł/ł, Š/š, Ő/ő). So "MÜLLER" finds "Müller". Every
// other character, and every byte that is not well-formed UTF-8, compares
// exactly. Folding never changes a character's byte length, so offsets in
// the folded and the original text agree. Pure functions; no locale.
#pragma once

#include "text/TextFold.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace velmor {

// A needle prepared once and searched for in many texts.
class TFoldedText {
public:
  explicit TFoldedText(std::string_view needle);

  // Byte offset of the first occurrence of the needle in text, or npos. An
  // empty needle never occurs. A match starts on a character boundary.
  size_t FindIn(std::string_view text) const;
  bool OccursIn(std::string_view text) const { return FindIn(text) != npos; }

  const std::string& Folded() const { return folded_; }

  static constexpr size_t npos = std::string_view::npos;

private:
  bool MatchesAt(std::string_view text, size_t at) const;

  std::string folded_;  // the needle in lower case
  // Candidates are found by the byte at offset_ of the needle's first
  // character (its last byte): first_ holds that byte for every character
  // that folds to the first one (one or two distinct bytes).
  size_t offset_ = 0;
  unsigned char first_[2] = {0, 0};
  int firstCount_ = 0;
  bool asciiNeedle_ = true;
};


// TFoldedText(needle).FindIn(text), for one-off searches.
size_t FindTextInsensitive(std::string_view text, std::string_view needle);

}  // namespace velmor
