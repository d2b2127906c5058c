// Content-Transfer-Encoding values as the decoders understand them.
#pragma once

#include <string_view>

namespace velmor {

enum class TTransferEncoding { None, Base64, QuotedPrintable };

// The encoding named by a Content-Transfer-Encoding value (or its first
// ";"-item): the trimmed value beginning, in any case, with "base64" or
// "quoted-printable"; anything else (7bit, 8bit, binary, unknown) is None.
TTransferEncoding ParseTransferEncoding(std::string_view value);

}  // namespace velmor
