// The attachment an embedded picture of a mail names ("cid:" sources).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmor {

class TMTable;

struct TEmbeddedImage {
  std::string fileName;
  std::string data;
};

// Among the attachments of mail msgKey (in key order): the first whose
// ContentID equals the text after the first ":" of source, trimmed, when
// source begins with "cid" in any case; else the first whose ContentID
// equals the whole trimmed source; else the first whose FileName equals it.
// Values are compared as they stand. nullopt when none matches or the found
// attachment holds no bytes.
std::optional<TEmbeddedImage> FindEmbeddedImage(TMTable& attachments, int64_t msgKey, std::string_view source);

}  // namespace velmor
