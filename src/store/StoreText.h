// UTF-8 character counting for the store's text fields. Field sizes, split
// points and sort keys count characters, and a character is one UTF-8
// sequence; a byte that starts no valid sequence counts as one character.
#pragma once

#include <cstddef>
#include <string_view>

namespace velmor {

// Decodes the character that starts at s[i] (i < s.size()). Returns the number
// of bytes it takes (at least 1) and sets cp to its code point, or to
// kInvalidChar for a malformed or truncated sequence (which then takes 1 byte).
constexpr char32_t kInvalidChar = 0xFFFFFFFF;
size_t Utf8Next(std::string_view s, size_t i, char32_t& cp);

// Number of characters in s.
size_t Utf8Length(std::string_view s);

// Number of bytes taken by the first `chars` characters of s (all of s when it
// is shorter), so a cut never splits a sequence.
size_t Utf8PrefixBytes(std::string_view s, size_t chars);

}  // namespace velmor
