// Date-times as the store and the mail code keep them: a double counting days
// since 1899-12-30 00:00 in local time, the fraction being the time of day.
// Dates in the store are local date-times; conversions to and from instants use
// the zone offset in force at that instant (not today's).
#pragma once

#include <cstdint>
#include <ctime>

namespace velmor {

using TDateTime = double;

struct TDateParts {
  int year = 1899, month = 12, day = 30;
  int hour = 0, minute = 0, second = 0, msec = 0;
};

// Calendar parts <-> TDateTime (proleptic Gregorian; no zone involved).
TDateTime EncodeDateTime(const TDateParts& p);
TDateParts DecodeDateTime(TDateTime t);
bool IsValidDate(int year, int month, int day);

// Days since 0001-01-01 counting that day as 1, and milliseconds since
// midnight, of a date-time (the time-stamp form sort keys use).
void DateTimeToTimeStamp(TDateTime t, int32_t& date, int32_t& msec);

// A UTC instant (seconds since 1970) as local TDateTime, and back.
TDateTime UnixToLocal(std::time_t t);
std::time_t LocalToUnix(TDateTime t);
// Offset of local time from UTC in minutes at the given instant.
int LocalOffsetMinutes(std::time_t t);

// The current local date-time, to the millisecond.
TDateTime Now();

}  // namespace velmor
