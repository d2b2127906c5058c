/*
 * Checks that calendar parts become a day count from 1899-12-30 with the time of day as a
 * fraction, decode back to the same parts and give time stamp days, and that local conversion uses
 * the zone offset in force at each instant.
 */
#include "platform/DateTime.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace velmor;

TEST(DateTime, CalendarRoundTripAndTimeStamps) {
  struct Case { TDateParts p; double value; int32_t stampDate; };
  const Case cases[] = {
      {{1899, 12, 30, 0, 0, 0, 0}, 0.0, 693594},
      {{1900, 1, 1, 12, 0, 0, 0}, 2.5, 693596},
      {{2024, 2, 29, 23, 59, 59, 999}, 45351.0 + 86399999.0 / 86400000.0, 738945},
      {{1, 1, 1, 0, 0, 0, 0}, -693593.0, 1},
  };
  for (const Case& c : cases) {
    TDateTime t = EncodeDateTime(c.p);
    EXPECT_NEAR(t, c.value, 1e-9);
    TDateParts back = DecodeDateTime(t);
    EXPECT_EQ(back.year, c.p.year);
    EXPECT_EQ(back.month, c.p.month);
    EXPECT_EQ(back.day, c.p.day);
    EXPECT_EQ(back.hour, c.p.hour);
    EXPECT_EQ(back.msec, c.p.msec);
    int32_t d, ms;
    DateTimeToTimeStamp(t, d, ms);
    // The stamp day is the day number plus 693594, so day -693593, which is 0001-01-01, is stamp
    // day 1.
    EXPECT_EQ(d, c.stampDate);
  }
  EXPECT_FALSE(IsValidDate(2023, 2, 29));
  EXPECT_TRUE(IsValidDate(2000, 2, 29));
}

TEST(DateTime, LocalConversionUsesOffsetOfThatInstant) {
  // TZ is saved and restored because setenv and tzset change the zone for the whole process.
  const char* old = std::getenv("TZ");
  std::string saved = old ? old : "";
  ::setenv("TZ", "Europe/Berlin", 1);
  ::tzset();
  // 2024-01-15 12:00 UTC is 13:00 in winter, 2024-07-15 12:00 UTC is 14:00 in summer.
  TDateParts w = DecodeDateTime(UnixToLocal(1705320000));
  TDateParts s = DecodeDateTime(UnixToLocal(1721044800));
  EXPECT_EQ(w.hour, 13);
  EXPECT_EQ(s.hour, 14);
  EXPECT_EQ(LocalToUnix(UnixToLocal(1721044800)), 1721044800);
  EXPECT_EQ(LocalOffsetMinutes(1705320000), 60);
  EXPECT_EQ(LocalOffsetMinutes(1721044800), 120);
  if (old) ::setenv("TZ", saved.c_str(), 1); else ::unsetenv("TZ");
  ::tzset();
}
