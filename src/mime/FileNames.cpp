/*
 * Turns paths and names taken from mail into plain file names. The functions share no state and
 * may be called in any order.
 */
#include "mime/FileNames.h"

#include "text/TextUtils.h"
#include "text/Utf8.h"

#include <algorithm>

namespace velmor {

std::string FileTitle(std::string_view path) {
  size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // Only the last dot counts: "a.tar.gz" gives "a.tar", and ".profile" gives "".
  if (size_t dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(0, dot);
  return std::string(name);
}

std::string RemoveUnsafeFileChars(std::string_view text) {
  std::string r = Trim(text);
  std::erase_if(r, [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u < 32 || u == 127 || std::string_view("\",/:?\\`").find(c) != std::string_view::npos;
  });
  // "." and ".." name directories, not files.
  if (r == "." || r == "..") r.clear();
  return r;
}

namespace {

constexpr size_t kMaxFileName = 200;

}  // namespace

std::string SafeAttachmentFileName(std::string_view name) {
  // Cutting at ":" as well as both slashes drops any drive or directory part, so "C:\x\a.txt"
  // gives "a.txt".
  if (size_t cut = name.find_last_of("/\\:"); cut != std::string_view::npos) name.remove_prefix(cut + 1);
  std::string r;
  r.reserve(name.size());
  for (char c : name) {
    auto u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) continue;
    r.push_back(c);
  }
  size_t lead = 0;
  while (lead < r.size() && (r[lead] == '.' || IsTrimChar(r[lead]))) ++lead;
  r.erase(0, lead);
  r = Trim(r);
  if (r.size() > kMaxFileName) {
    size_t dot = r.rfind('.');
    // An extension of up to 16 bytes, dot included, survives the cut: a 250-byte name ending in
    // ".pdf" keeps at most 196 bytes of stem, then ".pdf".
    std::string ext = dot != std::string::npos && r.size() - dot <= 16 ? r.substr(dot) : std::string();
    std::string stem = r.substr(0, r.size() - ext.size());
    stem.resize(Utf8Boundary(stem, kMaxFileName - ext.size()));
    r = stem + ext;
  }
  return r;
}

bool IsVCardFileName(std::string_view fileName) {
  return fileName.size() >= 4 && EqualsNoCase(fileName.substr(fileName.size() - 4), ".vcf");
}

}  // namespace velmor
