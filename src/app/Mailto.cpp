/*
 * Splits a mailto text into address, subject, cc and bcc. ParseMailto cuts the input at
 * kMaxMailtoChars, separates the address from the query, and passes each value through
 * DecodeMailtoValue, which percent-decodes and drops NUL, CR and LF.
 */
#include "app/Mailto.h"

#include "text/TextUtils.h"

namespace velmor {

std::string DecodeMailtoValue(const std::string& value) {
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    int c = static_cast<unsigned char>(value[i]);
    if (value[i] == '%') {
      c = 0;
      // At most two hex digits are taken, so "%414" gives "A" then "4", and "%4z" gives byte 4
      // then "z".
      for (int n = 0; n < 2 && i + 1 < value.size(); ++n) {
        int d = HexValue(value[i + 1]);
        if (d < 0) break;
        c = c * 16 + d;
        ++i;
      }
    }
    if (c == 0 || c == '\r' || c == '\n') continue;
    out += static_cast<char>(c);
  }
  return out;
}

TMailtoFields ParseMailto(const std::string& fullText) {
  const std::string text = fullText.substr(0, kMaxMailtoChars);
  TMailtoFields f;
  size_t q = text.find('?');
  f.address = DecodeMailtoValue(text.substr(0, q));
  if (q == std::string::npos) return f;
  size_t pos = q + 1;
  // The "<=" lets the part after the last "&" be read. "a@b?subject=Hi&cc=x" gives address "a@b",
  // subject "Hi" and cc "x". A trailing "&" yields one empty part that matches nothing.
  while (pos <= text.size()) {
    size_t amp = text.find('&', pos);
    if (amp == std::string::npos) amp = text.size();
    std::string part = text.substr(pos, amp - pos);
    pos = amp + 1;
    static const struct {
      const char* name;
      std::string TMailtoFields::*field;
    } kFields[] = {{"subject=", &TMailtoFields::subject},
                   {"cc=", &TMailtoFields::cc},
                   {"bcc=", &TMailtoFields::bcc}};
    for (const auto& k : kFields) {
      std::string name = k.name;
      if (StartsWithNoCase(part, name)) {
        f.*k.field = DecodeMailtoValue(part.substr(name.size()));
        break;
      }
    }
  }
  return f;
}

}  // namespace velmor
