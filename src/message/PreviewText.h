// The short text the mail list shows under an unread mail: the start of its
// body without markup, broken into lines of about 60 characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace velmor {

// How much of a body the list reads for its preview text.
inline constexpr size_t kPreviewReadLimit = 1024;
inline constexpr size_t kPreviewTextMax = 199;

// Tabs, CR and LF are dropped, so is everything from "<" to the next ">" and
// from "&" to the next ";". When a line grows beyond 60 characters its last
// blank becomes a line break, or, without one, a break follows the current
// character. At most kPreviewTextMax bytes, line breaks included; a UTF-8
// sequence cut at the end is dropped.
std::string MakePreviewText(std::string_view body);

// The preview texts of the mail list, by mail key; emptied when another
// folder is selected.
class TEMailPreviewRetriever {
public:
  void Clear() { texts_.clear(); }
  // Keeps MakePreviewText(body) under key, replacing an older text.
  void Store(int64_t key, std::string_view body) { texts_[key] = MakePreviewText(body); }
  // The text, or an empty one.
  const std::string& Lookup(int64_t key) const;
  // The text kept under key, or nullptr when none is (an empty body keeps
  // an empty text).
  const std::string* Find(int64_t key) const;
  void Erase(int64_t key) { texts_.erase(key); }
  size_t Count() const { return texts_.size(); }

private:
  std::unordered_map<int64_t, std::string> texts_;
};

}  // namespace velmor
