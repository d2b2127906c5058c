// Conversion of mail text in a declared charset to UTF-8, the form all stored
// text takes, and the charset choice for outgoing bodies.
//
// Rules (never throw, never fail, output is always valid UTF-8):
// - UTF-8 (or "utf8") text is kept; any invalid byte in it is read as
//   Windows-1252, so mislabelled Latin text still reads well.
// - ISO-8859-1, latin1, us-ascii, Windows-1252 and an empty (undeclared)
//   charset: text that is pure ASCII is kept. Declared Latin-1/ASCII/1252
//   text with 8-bit bytes is read as Windows-1252. Undeclared 8-bit text is
//   kept when it is valid UTF-8 and read as Windows-1252 otherwise.
// - Any other charset goes through iconv (also for 7-bit text: ISO-2022-JP
//   and UTF-7 need it); an unknown charset is treated like
//   an undeclared one; an invalid or truncated sequence becomes U+FFFD and
//   conversion goes on.
#pragma once

#include "text/Utf8.h"  // IsValidUtf8, the check every result passes

#include <string>
#include <string_view>

namespace velmor {

std::string ConvertToUtf8(std::string_view bytes, std::string_view charset);
// The same for text that may be replaced: text kept as it is is not copied.
void ConvertToUtf8InPlace(std::string& text, std::string_view charset);

// Windows-1252 bytes as UTF-8 (the five unassigned bytes map to U+0081 etc.).
std::string Windows1252ToUtf8(std::string_view bytes);

// The charset to declare for an outgoing UTF-8 body: "us-ascii" when every
// byte is ASCII, "utf-8" otherwise.
const char* BodyCharset(std::string_view text);

}  // namespace velmor
