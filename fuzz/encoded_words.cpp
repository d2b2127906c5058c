// Header decoding: any input gives valid one-line UTF-8, and encoding then
// decoding gives the text back.
#include "mime/Charset.h"
#include "mime/EncodedWords.h"
#include "mime/Subjects.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view value(reinterpret_cast<const char*>(data), size);
  const std::string decoded = velmor::DecodeHeaderWords(value);
  if (!velmor::IsValidUtf8(decoded)) std::abort();
  if (decoded.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) std::abort();
  const std::string encoded = velmor::EncodeHeaderWords(decoded, 9);
  if (velmor::DecodeHeaderWords(encoded) != decoded) std::abort();
  velmor::NormalizeSubject(decoded);
  velmor::RemoveKeyword(decoded, "a");
  return 0;
}
