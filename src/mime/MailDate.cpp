#include "mime/MailDate.h"

#include "text/TextUtils.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace velmor {

namespace {

constexpr size_t kMaxDateText = 256;
constexpr double kUnixEpochDays = 25569.0;  // 1970-01-01 as TDateTime

// Text after the first blank, or "" when there is none.
std::string_view AfterBlank(std::string_view s) {
  size_t b = s.find(' ');
  return b == std::string_view::npos ? std::string_view() : s.substr(b + 1);
}

// The text as a decimal number; fallback when it is empty, has a non-digit or
// is too long to be a date part.
int SmallNumber(std::string_view s, int fallback) {
  if (s.empty()) return fallback;
  int v = 0;
  for (char c : s) {
    if (!IsAsciiDigit(c)) return fallback;
    if (v > 99999999) return fallback;
    v = v * 10 + (c - '0');
  }
  return v;
}

// One or two characters of a time field: the first, plus the second unless it
// is a colon. Non-numeric gives 0.
int TimeField(std::string_view s) {
  std::string_view f = s.substr(0, 1);
  if (s.size() >= 2 && s[1] != ':') f = s.substr(0, 2);
  return SmallNumber(f, 0);
}

// Zone offset east of UTC in minutes.
int ZoneMinutes(std::string_view zone) {
  struct Named { const char* name; int minutes; };
  static constexpr Named kNamed[] = {{"UT", 0},      {"GMT", 0},     {"EST", -300}, {"EDT", -240}, {"CST", -360},
                                     {"CDT", -300},  {"MST", -420},  {"MDT", -360}, {"PST", -480}, {"PDT", -420}};
  // A name is compared as the first word: "EST (Eastern)" is EST.
  const std::string_view name = zone.substr(0, zone.find_first_of(" ("));
  for (const Named& z : kNamed)
    if (name == z.name) return z.minutes;
  if (zone.empty()) return 0;
  int sign = 1;
  if (!IsAsciiDigit(zone[0])) {
    if (zone[0] == '-') sign = -1;
    else if (zone[0] != '+') return 0;  // a name we do not know, or a military letter
    zone.remove_prefix(1);
  }
  size_t digits = 0;
  while (digits < zone.size() && digits < 4 && IsAsciiDigit(zone[digits])) ++digits;
  if (digits < 2) return 0;
  int hours = (zone[0] - '0') * 10 + (zone[1] - '0');
  int minutes = digits == 4 ? (zone[2] - '0') * 10 + (zone[3] - '0') : 0;
  return sign * (hours * 60 + minutes);
}

}  // namespace

std::string FormatMailDate(TDateTime local) {
  TDateParts p = DecodeDateTime(local);
  if (p.month < 1 || p.month > 12) p.month = 1;
  if (p.day < 1) p.day = 1;
  // The zone is the offset in force at the date's own instant, not the one in
  // force now: a summer date written in winter still carries its summer
  // offset, so the written instant is the one meant and a reader that converts
  // it back gets the same local time.
  const int offset = LocalOffsetMinutes(LocalToUnix(local));
  const int absOffset = std::abs(offset);
  // UTC is written "+0000": RFC 5322 reserves "-0000" for a time whose zone is
  // unknown, and the local zone is always known here.
  char buf[80];
  // %d and %s are not affected by the locale (only %f-style output is).
  std::snprintf(buf, sizeof buf, "%d %s %d %.2d:%.2d:%.2d %c%.2d%.2d", p.day, MonthNames[p.month - 1].data(), p.year,
                p.hour, p.minute, p.second, offset < 0 ? '-' : '+', absOffset / 60, absOffset % 60);
  return buf;
}

TDateTime ParseMailDate(std::string_view text) {
  text = text.substr(0, kMaxDateText);
  // The weekday ends at a comma before the day; a comma further on (in a zone
  // comment such as "(CET, Berlin)") is not one.
  if (size_t comma = text.find(','); comma != std::string_view::npos && comma < text.find_first_of("0123456789"))
    text.remove_prefix(comma + 1);
  // Runs of white space (folds, tabs, doubled blanks) count as one blank, so
  // the blank-separated fields below are found in loosely spaced dates too.
  std::string lowered;
  for (char c : TrimView(text)) {
    if (IsTrimChar(c)) {
      if (!lowered.empty() && lowered.back() != ' ') lowered.push_back(' ');
    } else {
      lowered.push_back(ToLowerAscii(c));
    }
  }
  std::string_view s = lowered;

  int day = SmallNumber(TrimView(s.substr(0, 2)), 1);
  if (day < 1 || day > 31) day = 1;
  s = TrimView(s.substr(std::min<size_t>(2, s.size())));

  int month = 1;
  for (int m = 0; m < 12; ++m)
    if (EqualsNoCase(s.substr(0, 3), MonthNames[m])) month = m + 1;

  s = AfterBlank(s);
  int year = SmallNumber(s.substr(0, s.find(' ')), 1900);
  if (year < 1900) {
    year %= 100;
    year += year > 20 ? 1900 : 2000;
  }
  TDateTime date = 0;
  if (IsValidDate(year, month, day)) date = EncodeDateTime(TDateParts{year, month, day, 0, 0, 0, 0});

  s = AfterBlank(s);
  std::string_view timeText = s.substr(0, s.find(' '));
  int hour = TimeField(timeText), minute = 0, second = 0;
  if (size_t c1 = timeText.find(':'); c1 != std::string_view::npos) {
    std::string_view rest = timeText.substr(c1 + 1);
    minute = TimeField(rest);
    if (size_t c2 = rest.find(':'); c2 != std::string_view::npos) second = TimeField(rest.substr(c2 + 1));
  }
  if (second == 60) second = 59;  // a leap second
  if (hour > 23 || minute > 59 || second > 59) return date;

  const std::string zone = UpperAscii(TrimView(AfterBlank(s)));
  const int zoneMinutes = ZoneMinutes(zone);

  // The wall clock less the zone is the UTC instant; local time is then taken
  // with the offset in force at that instant.
  const double utcDays = date + ((hour * 60.0 + minute - zoneMinutes) * 60.0 + second) / 86400.0;
  const long long unixSeconds = std::llround((utcDays - kUnixEpochDays) * 86400.0);
  return UnixToLocal(static_cast<std::time_t>(unixSeconds));
}

}  // namespace velmor
