// Fuzz target: the mbox splitter. The same bytes fed whole and in small
// blocks must give the same messages, offsets and flags.
#include "mime/MboxSplitter.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// TSeen copies each delivered message's offsets, separator, data and truncation flag, so the
// defaulted == can compare two whole runs field by field.
struct TSeen {
  int64_t separatorOffset;
  uint64_t begin, end;
  std::string separator, data;
  bool truncated;
  bool operator==(const TSeen&) const = default;
};

// Feeds the text in slices of block bytes, then calls Finish, and returns the messages in the
// order the callback got them; a block larger than the text gives one slice.
std::vector<TSeen> Split(std::string_view text, size_t block) {
  std::vector<TSeen> out;
  velmor::TMboxLimits limits;
  limits.MaxMessageBytes = 4096;
  limits.MaxSeparatorBytes = 64;
  velmor::TMboxSplitter splitter(
      [&](velmor::TMboxMessage& m) {
        out.push_back({m.SeparatorOffset, m.BeginOffset, m.EndOffset, m.Separator, m.Data, m.Truncated});
        return true;
      },
      limits);
  for (size_t i = 0; i < text.size(); i += block) splitter.Feed(text.substr(i, block));
  splitter.Finish();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // Byte 0 picks a slice size from 1 to 97 (200 gives 1 + 200 % 97 = 7), never zero, so the Feed
  // loop always advances.
  size_t block = 1 + data[0] % 97;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  auto whole = Split(text, text.size() + 1);
  auto pieces = Split(text, block);
  if (whole != pieces) std::abort();
  for (const TSeen& m : whole)
    if (m.end < m.begin || m.end > text.size() || m.data.size() > 4096) std::abort();
  return 0;
}
