// Mail dates: zones, obsolete forms, missing parts, daylight-saving changes.
#include "mime/MailDate.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

using namespace velmor;

namespace {

// Sets TZ for the life of the object and restores the previous value.
class TZone {
public:
  explicit TZone(const char* tz) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) saved_ = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~TZone() {
    if (had_) ::setenv("TZ", saved_.c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }

private:
  bool had_ = false;
  std::string saved_;
};

TDateTime Local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return EncodeDateTime(TDateParts{y, mo, d, h, mi, s, 0});
}

}  // namespace

TEST(MailDate, ParsesZonesAndObsoleteForms) {
  TZone utc("UTC");
  struct Case { const char* text; TDateTime expected; };
  const Case cases[] = {
      {"Tue, 1 Apr 2003 00:30:00 +0200", Local(2003, 3, 31, 22, 30)},
      {"1 Apr 03 10:00 est", Local(2003, 4, 1, 15, 0)},
      {"Wed, 05 Mar 2003 09:07:02 -0130 (weird)", Local(2003, 3, 5, 10, 37, 2)},
      {"5 Mar 2003 09:07:02 GMT", Local(2003, 3, 5, 9, 7, 2)},
      {"5 Mar 2003 09:07:02 PDT", Local(2003, 3, 5, 16, 7, 2)},
      {"5 Mar 2003 09:07:02 CST (Central)", Local(2003, 3, 5, 15, 7, 2)},
      {"5 Mar 2003 09:07:02 +0100 (CET, Berlin)", Local(2003, 3, 5, 8, 7, 2)},  // not a weekday comma
      {"5 Mar 2003 09:07:02 Z", Local(2003, 3, 5, 9, 7, 2)},      // military letter: +0000
      {"5 Mar 2003 09:07:02 XYZ", Local(2003, 3, 5, 9, 7, 2)},    // unknown name: +0000
      {"5 Mar 2003 9:7", Local(2003, 3, 5, 9, 7, 0)},             // no seconds, no zone
      {"Wed,  5 Mar\t2003  09:07:02\r\n +0100", Local(2003, 3, 5, 8, 7, 2)},  // loose white space
      {"31 Dec 1999 23:30 -0100", Local(2000, 1, 1, 0, 30)},      // carries into the next year
      {"1 Jan 2000 00:10 +0100", Local(1999, 12, 31, 23, 10)},    // and back into the last
      {"5 Mar 99 12:00 +0000", Local(1999, 3, 5, 12)},
      {"5 Mar 20 12:00 +0000", Local(2020, 3, 5, 12)},
      {"5 Mar 21 12:00 +0000", Local(1921, 3, 5, 12)},
      {"5 Mar 103 12:00 +0000", Local(2003, 3, 5, 12)},
      {"5 Xyz 2003", Local(2003, 1, 5)},                          // unknown month: January
      {"5 MAR 2003", Local(2003, 3, 5)},                          // date only
      {"", Local(1900, 1, 1)},
      {"99 Mar 2003 12:00", Local(2003, 3, 1, 12)},               // day out of range: 1
      {"31 Feb 2003 12:00 +0000", Local(1899, 12, 30, 12)},       // impossible date: day zero
      {"5 Mar 2003 10:75:00 +0100", Local(2003, 3, 5)},           // impossible time is dropped
      {"5 Mar 2003 ab:cd:ef +0000", Local(2003, 3, 5)},           // non-numeric parts are 0
  };
  for (const Case& c : cases) EXPECT_NEAR(ParseMailDate(c.text), c.expected, 1e-7) << c.text;
}

TEST(MailDate, UsesTheOffsetInForceAtThatInstant) {
  TZone berlin("Europe/Berlin");
  // Summer time began 2024-03-31 01:00 UTC (02:00 CET -> 03:00 CEST).
  EXPECT_NEAR(ParseMailDate("31 Mar 2024 00:30:00 +0000"), Local(2024, 3, 31, 1, 30), 1e-7);
  EXPECT_NEAR(ParseMailDate("31 Mar 2024 01:30:00 +0000"), Local(2024, 3, 31, 3, 30), 1e-7);
  // Winter time began 2024-10-27 01:00 UTC (03:00 CEST -> 02:00 CET).
  EXPECT_NEAR(ParseMailDate("Sun, 27 Oct 2024 00:30:00 GMT"), Local(2024, 10, 27, 2, 30), 1e-7);
  EXPECT_NEAR(ParseMailDate("Sun, 27 Oct 2024 01:30:00 GMT"), Local(2024, 10, 27, 2, 30), 1e-7);

  EXPECT_EQ(FormatMailDate(Local(2024, 1, 15, 12, 0, 0)), "15 Jan 2024 12:00:00 +0100");
  EXPECT_EQ(FormatMailDate(Local(2024, 7, 15, 9, 7, 2)), "15 Jul 2024 09:07:02 +0200");
  EXPECT_EQ(FormatMailDate(Local(2024, 3, 31, 1, 59, 59)), "31 Mar 2024 01:59:59 +0100");
  EXPECT_EQ(FormatMailDate(Local(2024, 3, 31, 3, 0, 0)), "31 Mar 2024 03:00:00 +0200");
}

TEST(MailDate, FormatsUtcAndWesternZonesAndRoundTrips) {
  {
    TZone utc("UTC");
    EXPECT_EQ(FormatMailDate(Local(2003, 3, 5, 9, 7, 2)), "5 Mar 2003 09:07:02 +0000");
  }
  TZone ny("America/New_York");
  // A locale with other digits or separators must not change the output.
  const char* oldLocale = std::setlocale(LC_ALL, nullptr);
  std::string savedLocale = oldLocale ? oldLocale : "C";
  std::setlocale(LC_ALL, "de_DE.UTF-8");
  const TDateTime t = Local(2023, 11, 30, 23, 59, 58);
  const std::string text = FormatMailDate(t);
  std::setlocale(LC_ALL, savedLocale.c_str());
  EXPECT_EQ(text, "30 Nov 2023 23:59:58 -0500");
  EXPECT_NEAR(ParseMailDate(text), t, 1e-7);
  EXPECT_NEAR(ParseMailDate("Mon, " + FormatMailDate(Local(2023, 7, 4, 6))), Local(2023, 7, 4, 6), 1e-7);
}
