// Fuzzes the readers of stored blobs: the AddInfo blob (find and rebuild) and
// the compressed text encoding. Byte 0 picks the tag, byte 1 the read limit.
#include "store/AddInfo.h"
#include "store/CompressedText.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t tag = data[0];
  const size_t limit = data[1] % 64;
  std::string_view blob(reinterpret_cast<const char*>(data + 2), size - 2);

  std::string found;
  velmor::TAddInfoResult r = velmor::FindAddInfoEntry(blob, tag, found);
  if (r == velmor::TAddInfoResult::Found && found.size() > blob.size()) __builtin_trap();
  velmor::FindAddInfoEntry(blob, tag, found, true);
  if (r == velmor::TAddInfoResult::Found && velmor::FindAddInfoEntry(blob, tag, found, true) == velmor::TAddInfoResult::Found &&
      found.size() != 4)
    __builtin_trap();

  // A rebuilt blob must give back what was written and keep the other entries readable.
  std::string rebuilt;
  if (velmor::BuildAddInfo(blob, tag, "value", rebuilt) == velmor::TAddInfoResult::Found) {
    std::string back;
    if (velmor::FindAddInfoEntry(rebuilt, tag, back) != velmor::TAddInfoResult::Found || back != "value")
      __builtin_trap();
  }

  std::string text = velmor::DecodeCompressedText(blob, limit);
  std::string again = velmor::DecodeCompressedText(velmor::EncodeCompressedText(text, 32));
  if (again != text) __builtin_trap();
  return 0;
}
