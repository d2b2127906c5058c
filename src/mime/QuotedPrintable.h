// Quoted-printable (RFC 2045) decoding and encoding, and plain-text wrapping.
#pragma once

#include "text/TextUtils.h"

#include <string>
#include <string_view>

namespace velmor {

// Decodes one encoded line and appends the bytes to out (no allocation besides
// out's growth). "=XY" gives the byte of the hex digits XY (either case); an
// "=" followed by two characters that are not both hex digits gives the byte
// 64 ("@") and consumes them; an "=" that is the last character, or is followed
// by CR or LF, is a soft line break: it and the line break (CR LF, CR or LF)
// are dropped and decoding goes on after it. An "=" followed by only one more
// character ends the decoding there. Returns true when the text ended in a
// soft line break (the caller joins it with the next line), false otherwise.
// The caller strips trailing white space first.
bool DecodeQuotedPrintableAppend(std::string_view line, std::string& out);

// The same for one line, returning the decoded bytes.
std::string DecodeQuotedPrintable(std::string_view line);

// Encodes each line (its trailing characters with codes up to 32 removed) and
// appends the encoded lines to out: tab and the bytes 32-60 and 62-126 stay,
// every other byte becomes "=XY" (upper-case hex). Lines longer than 75
// characters are cut with soft breaks ("=" at the end, at most 76 characters
// in all), preferably after the last blank or tab at positions 2 to 75, never
// inside an escape. An empty line stays one empty line.
void EncodeQuotedPrintableLines(const TStringList& lines, TStringList& out);

// Wraps each line at 79 characters and appends the pieces to out: a line of 80
// or more characters is cut after the last tab, blank or ">" at positions 2 to
// 79, or else after 79 characters (with trailing blanks removed).
void WrapPlainLines(const TStringList& lines, TStringList& out);

}  // namespace velmor
