/*
 * Resolves an embedded picture's source to one of a mail's attachments. It loads the mail's
 * attachment list once and tries up to three matches in turn: the id after "cid:", then the whole
 * source as ContentID, then the whole source as FileName. It then reads the bytes of the first
 * hit.
 */
#include "message/EmbeddedImage.h"

#include "message/AttachmentItems.h"
#include "text/TextUtils.h"

#include <algorithm>

namespace velmor {

std::optional<TEmbeddedImage> FindEmbeddedImage(TMTable& attachments, int64_t msgKey, std::string_view source) {
  const std::vector<TAttachmentItem> items = LoadAttachmentItems(attachments, msgKey, /*vcardIsAtt=*/true);
  const std::string whole = Trim(source);
  const TAttachmentItem* found = nullptr;
  // The pointer returned points into items, which is never changed after loading, so it stays
  // valid until the function returns.
  auto first = [&](auto pred) {
    const auto it = std::find_if(items.begin(), items.end(), pred);
    return it == items.end() ? nullptr : &*it;
  };
  // A source starting with "cid" but holding no colon skips this step and goes on to the
  // whole-text matches.
  if (StartsWithNoCase(whole, "cid")) {
    const size_t colon = whole.find(':');
    if (colon != std::string::npos) {
      const std::string id = Trim(std::string_view(whole).substr(colon + 1));
      found = first([&](const TAttachmentItem& i) { return i.contentId == id; });
    }
  }
  if (!found) found = first([&](const TAttachmentItem& i) { return i.contentId == whole; });
  if (!found) found = first([&](const TAttachmentItem& i) { return i.fileName == whole; });
  if (!found) return std::nullopt;
  std::optional<std::string> bytes = AttachmentBytes(attachments, msgKey, found->attachKey);
  if (!bytes) return std::nullopt;
  return TEmbeddedImage{found->fileName, std::move(*bytes)};
}

}  // namespace velmor
