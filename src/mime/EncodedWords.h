// RFC 2047 encoded words in header fields: decoding of incoming values and
// encoding of outgoing non-ASCII text.
#pragma once

#include <string>
#include <string_view>

namespace velmor {

// Decodes every encoded word ("=?charset?B?...?=" and "=?charset?Q?...?=",
// encoding letter in either case, "*language" suffix allowed) and converts the
// result to UTF-8 (see Charset.h); text outside encoded words is read as
// undeclared text. A word's text runs to the next "?=", or to the end of the
// value when nothing closes it. The decoded text of a B word ends at its first
// zero byte. White space between two encoded words is dropped; white space
// before plain text is kept. In Q text "_" is a blank and an "=" with two
// non-hex characters gives a blank. An "=?" that does not begin a word (no
// "?" after the charset, no "?" after the encoding letter), or a word with
// another encoding letter, is copied unchanged. CR, LF and NUL are removed
// from the result, so a decoded value is always one line. Linear in the input
// length.
std::string DecodeHeaderWords(std::string_view value);

// Prepares text for a header field: CR, LF and NUL are removed; ASCII text
// that could not be mistaken for an encoded word is returned as it stands;
// other text becomes a run of UTF-8 encoded words (B or Q, whichever is
// shorter), each holding whole characters, joined by CR LF and a blank (folds)
// so that no word exceeds 75 and no line 76 characters. usedColumns is the
// number of characters already on the first line (such as "Subject: "); with
// more than 52 used, the first line may run longer.
std::string EncodeHeaderWords(std::string_view text, int usedColumns = 0);

}  // namespace velmor
