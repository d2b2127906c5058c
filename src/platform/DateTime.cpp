/*
 * Converts between the double day count, calendar parts, time-stamps and Unix instants. Every
 * conversion passes through whole milliseconds: ToMs rounds the double, floor division splits days
 * from time of day, and the civil-day helpers map day numbers counted from 1970-01-01 to year,
 * month and day. Zone work is left to localtime_r and mktime.
 */
#include "platform/DateTime.h"

#include <chrono>
#include <cmath>

namespace velmor {

namespace {
// Days from 0001-01-01 (day 0) to y-m-d, proleptic Gregorian.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are shifted to start in March, so the leap day falls at a year's end. era is a floor
  // division into 400-year cycles of 146097 days, and 719468 moves the count from 0000-03-01 to
  // 1970-01-01.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;  // days since 1970-01-01
}
void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}
// 1899-12-30 in days since 1970-01-01.
const int64_t kEpochOffset = DaysFromCivil(1899, 12, 30);
constexpr int64_t kMsPerDay = 86400000;

// Rounding to the nearest millisecond keeps binary fraction error from turning 12:00 into
// 11:59:59.999.
int64_t ToMs(TDateTime t) { return static_cast<int64_t>(std::llround(t * kMsPerDay)); }
TDateTime FromMs(int64_t ms) { return static_cast<double>(ms) / kMsPerDay; }
}  // namespace

bool IsValidDate(int year, int month, int day) {
  static const int dim[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= dim[month - 1] + (month == 2 && leap ? 1 : 0);
}

TDateTime EncodeDateTime(const TDateParts& p) {
  // Example: 1970-01-01 12:00 gives days 0 - (-25569) = 25569, plus half a day, so 25569.5.
  int64_t days = DaysFromCivil(p.year, static_cast<unsigned>(p.month), static_cast<unsigned>(p.day)) - kEpochOffset;
  int64_t ms = days * kMsPerDay + ((p.hour * 60LL + p.minute) * 60 + p.second) * 1000 + p.msec;
  return FromMs(ms);
}

TDateParts DecodeDateTime(TDateTime t) {
  int64_t ms = ToMs(t);
  // Floor division: ms = -1 gives days -1 and rest 86399999, that is 1899-12-29 23:59:59.999, so
  // rest stays in [0, 86400000).
  int64_t days = ms >= 0 ? ms / kMsPerDay : -((-ms + kMsPerDay - 1) / kMsPerDay);
  int64_t rest = ms - days * kMsPerDay;
  TDateParts p;
  CivilFromDays(days + kEpochOffset, p.year, p.month, p.day);
  p.hour = static_cast<int>(rest / 3600000);
  p.minute = static_cast<int>(rest / 60000 % 60);
  p.second = static_cast<int>(rest / 1000 % 60);
  p.msec = static_cast<int>(rest % 1000);
  return p;
}

void DateTimeToTimeStamp(TDateTime t, int32_t& date, int32_t& msec) {
  int64_t ms = ToMs(t);
  int64_t days = ms >= 0 ? ms / kMsPerDay : -((-ms + kMsPerDay - 1) / kMsPerDay);
  msec = static_cast<int32_t>(ms - days * kMsPerDay);
  // 1899-12-30 is day 693594 counting 0001-01-01 as day 1.
  date = static_cast<int32_t>(days + 693594);
}

TDateTime UnixToLocal(std::time_t t) {
  std::tm tm {};
  ::localtime_r(&t, &tm);
  TDateParts p{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, 0};
  return EncodeDateTime(p);
}

std::time_t LocalToUnix(TDateTime t) {
  TDateParts p = DecodeDateTime(t);
  std::tm tm {};
  tm.tm_year = p.year - 1900;
  tm.tm_mon = p.month - 1;
  tm.tm_mday = p.day;
  tm.tm_hour = p.hour;
  tm.tm_min = p.minute;
  tm.tm_sec = p.second;
  // -1 lets mktime decide whether daylight saving applies at that local time; milliseconds are
  // dropped.
  tm.tm_isdst = -1;
  return ::mktime(&tm);
}

int LocalOffsetMinutes(std::time_t t) {
  std::tm tm {};
  ::localtime_r(&t, &tm);
  // tm_gmtoff counts seconds east of UTC, so 3600 gives 60.
  return static_cast<int>(tm.tm_gmtoff / 60);
}

TDateTime Now() {
  auto now = std::chrono::system_clock::now();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  std::time_t secs = static_cast<std::time_t>(ms / 1000);
  // Whole seconds go through the zone conversion, and the millisecond remainder is added as a
  // fraction of a day.
  return UnixToLocal(secs) + FromMs(ms % 1000);
}

}  // namespace velmor
