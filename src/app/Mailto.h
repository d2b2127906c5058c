// The text of a mailto link (everything after "mailto:") split into the
// fields of a new mail.
//
// The address is the part before the first "?"; the rest is split at "&" and
// the parts "subject=", "cc=" and "bcc=" (name in any case) set their field,
// a later part overriding an earlier one; every other part ("to=", "body=",
// unknown names) is ignored. Address and values are percent-decoded. Decoded
// CR, LF and NUL are dropped: a value must never add a header line to the
// mail built from it. Input beyond kMaxMailtoChars is ignored.
#pragma once

#include <cstddef>
#include <string>

namespace velmor {

inline constexpr size_t kMaxMailtoChars = 65536;

struct TMailtoFields {
  std::string address;
  std::string subject;
  std::string cc;
  std::string bcc;
};

// "%" followed by one or two hexadecimal digits (either case) becomes the
// byte of that value; every other character is copied. A value of 0 (which
// includes a "%" not followed by a hexadecimal digit), CR and LF add nothing.
std::string DecodeMailtoValue(const std::string& value);

TMailtoFields ParseMailto(const std::string& text);

}  // namespace velmor
