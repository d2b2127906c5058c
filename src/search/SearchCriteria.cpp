/*
 * Applies a search's flag restrictions to one mail and turns its date mode into bounds on the send
 * date; each function reads only its arguments.
 */
#include "search/SearchCriteria.h"

namespace velmor {

const char* FoundInText(uint8_t code) {
  static const char* const kTexts[] = {"", "Subject", "To", "CC", "BCC", "From", "Header", "Attachment", "Text"};
  return code < std::size(kTexts) ? kTexts[code] : "";
}

namespace {
// A pair of opposite restrictions restricts only when exactly one is set.
bool PassesPair(bool onlyYes, bool onlyNo, bool value) { return onlyYes == onlyNo || value == onlyYes; }
}  // namespace

bool PassesRestrictions(const TSearchCriteria& c, const TMailFlags& mail) {
  if (c.OnlyHighPriority && mail.Priority != 1) return false;
  if (c.OnlyWithAttachments && !mail.Attachments) return false;
  // OnlyUnread alone needs an unread mail, and OnlyRead alone needs a read one.
  if (!PassesPair(c.OnlyUnread, c.OnlyRead, mail.Unread)) return false;
  if (!PassesPair(c.OnlyReceived, c.OnlySent, mail.Received)) return false;
  if (c.OnlyDrafts && !mail.Draft) return false;
  return true;
}

TDateTime StartOfDay(TDateTime t) {
  TDateParts p = DecodeDateTime(t);
  return EncodeDateTime(TDateParts{p.year, p.month, p.day, 0, 0, 0, 0});
}

TDateBounds SendDateBounds(const TSearchCriteria& c, TDateTime now) {
  TDateBounds b;
  switch (c.DateMode) {
    case TDateMode::None: break;
    case TDateMode::Between:
      b.From = StartOfDay(c.FromDate);
      // One TDateTime unit is a day, so +1 is the following midnight; since Contains is inclusive,
      // that instant matches.
      b.To = StartOfDay(c.ToDate) + 1;
      break;
    case TDateMode::WithinWeeks:
      // With Weeks 2, From is 14 days before the midnight that starts today.
      if (c.Weeks > 0) b.From = StartOfDay(now) - 7.0 * c.Weeks;
      break;
  }
  return b;
}

}  // namespace velmor
