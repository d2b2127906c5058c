// Upper-casing of letters beyond ASCII, for text that must compare without
// regard to case whatever the script (the store password). A fixed table, so
// the result never depends on the process locale or the C library.
#pragma once

#include <string>
#include <string_view>

namespace velmor {

// The capital of a lower-case (or title-case) letter under Unicode's simple
// uppercase mapping, for ASCII, the Latin blocks (Latin-1 Supplement,
// Extended-A, Extended-B, IPA Extensions, Extended Additional), Greek and
// Coptic, and Cyrillic with its supplement; every other code point is returned
// unchanged. Mappings that would need several characters (ß, ŉ) are left
// alone, and so is the micro sign µ, which is a symbol here, not a Greek mu.
char32_t UpperCaseLetter(char32_t cp);

// s with every well-formed character passed through UpperCaseLetter; bytes
// that start no well-formed UTF-8 sequence are kept as they are. A capital
// may take more or fewer bytes than its small letter (ı gives I).
std::string UpperUtf8(std::string_view s);

}  // namespace velmor
