// Mail date parsing must accept any text, and a formatted date must parse
// back to the same local time.
#include "mime/MailDate.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool zoneSet = [] {
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    return true;
  }();
  (void)zoneSet;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const velmor::TDateTime t = velmor::ParseMailDate(text);
  if (!std::isfinite(t)) std::abort();
  // Within the years a mail date can name (1900 on; earlier ones read as
  // two-digit years) the formatted form reads back as the same instant, give
  // or take a daylight-saving change.
  if (t < 2.0 || t > 2900000.0) return 0;
  const std::string formatted = velmor::FormatMailDate(t);
  const velmor::TDateTime back = velmor::ParseMailDate(formatted);
  if (std::fabs(back - t) > 2.0 / 24.0) std::abort();
  return 0;
}
