/*
 * Maps a header value to an encoding by a case-blind prefix match, after trimming and dropping one
 * leading quote: both '"Base64"' and "base64; x" give Base64.
 */
#include "mime/TransferEncoding.h"

#include "text/TextUtils.h"

namespace velmor {

TTransferEncoding ParseTransferEncoding(std::string_view value) {
  std::string_view v = TrimView(value);
  if (v.size() >= 1 && v.front() == '"') v = TrimView(v.substr(1));
  if (StartsWithNoCase(v, "base64")) return TTransferEncoding::Base64;
  if (StartsWithNoCase(v, "quoted-printable")) return TTransferEncoding::QuotedPrintable;
  return TTransferEncoding::None;
}

}  // namespace velmor
