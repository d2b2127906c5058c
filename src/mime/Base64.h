// Base64 (RFC 2045 alphabet, "=" padding).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmor {

// Groups of three bytes become four characters; a final group of one or two
// bytes is padded with "=". No line breaks; the caller chooses chunk sizes.
std::string Base64Encode(const void* data, size_t count);
std::string Base64Encode(std::string_view bytes);

// Streaming decoder for text that arrives in pieces (one line at a time).
// Characters outside the alphabet (line breaks, blanks, junk) are dropped, and
// the symbols that do not yet fill a group of four are carried over to the next
// piece, so a line whose length is not a multiple of four loses nothing. Each
// group gives its first byte, its second unless its third symbol is "=", its
// third unless its fourth symbol is "=". Appends to out; allocates nothing
// besides out's growth.
class TBase64Decoder {
public:
  void Decode(std::string_view text, std::string& out);
  // Symbols held back that never filled a group (0 to 3). Ending with such a
  // remainder means the input was truncated; those symbols give no bytes.
  int Pending() const { return count_; }
  void Reset() { count_ = 0; }

private:
  unsigned char sym_[4] {};
  int count_ = 0;
};

// Decodes a whole text; symbols of an incomplete last group are ignored
// ("QU" gives nothing). The result may contain zero bytes.
std::string Base64Decode(std::string_view text);

}  // namespace velmor
