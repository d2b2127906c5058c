// The compressed text encoding shared by compressed memos (Text and Header of
// a mail) and compressed packed strings (a contact's vCard):
//   marker 0, then the bytes                 (texts shorter than the threshold)
//   marker 1, 4-byte length (unsigned, LE),
//            then a zlib stream (RFC 1950, level 9) of the bytes   (the rest)
// An empty text encodes as nothing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmor {

std::string EncodeCompressedText(std::string_view text, size_t threshold);

// The text of an encoding. Nothing, or an unknown marker, gives "". A damaged
// zlib stream gives the characters inflated before the damage; a stream that
// ends early gives what came out. limitChars > 0 returns at most that many
// characters (UTF-8) and inflates no further than needed for them.
std::string DecodeCompressedText(std::string_view data, size_t limitChars = 0);

}  // namespace velmor
