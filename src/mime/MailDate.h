// Internet mail dates (RFC 5322, with the obsolete forms met in old mail).
#pragma once

#include "platform/DateTime.h"

#include <string>
#include <string_view>

namespace velmor {

// Month names as mail dates and mbox separator lines write them.
inline constexpr std::string_view MonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A local date-time as a mail date, "5 Mar 2003 09:07:02 +0100": no weekday,
// the zone being the local offset in force at that instant (UTC is "+0000").
// Independent of the process locale.
std::string FormatMailDate(TDateTime local);

// A mail date as a local date-time; never fails. Runs of white space count as
// one blank. The weekday (through a comma before the day) is dropped. The day
// is the first two characters (1 when absent or outside 1-31); the month is
// the next three letters (January when unknown); the year follows (1900 when
// absent; years below 1900 count modulo 100, 21-99 in the 1900s and 0-20 in
// the 2000s). An impossible date gives day zero (1899-12-30). The time is
// hh:mm[:ss] (non-numeric parts are 0). The zone is "+hhmm"/"-hhmm", UT, GMT,
// or one of EST EDT CST CDT MST MDT PST PDT; anything else counts as +0000.
// The instant is converted to local time with the offset in force at that
// instant. An impossible time (such as minute 75) is dropped and the date
// returned as it stands. Only the first 256 characters are looked at.
TDateTime ParseMailDate(std::string_view text);

}  // namespace velmor
