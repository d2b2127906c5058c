// What a mail search looks for, and the pure tests it applies to one mail:
// the flag restrictions and the send-date bounds. The text and correspondent
// tests live in SearchText.h and Correspondents.h.
//
// Pure values and functions; no thread rules.
#pragma once

#include "platform/DateTime.h"
#include "search/SGrep.h"

#include <cstdint>
#include <optional>
#include <string>

namespace velmor {

// Where the search text was found in a reported mail. The order of the codes
// is the order in which the fields are tried, except that attachment names
// come last (after the body) although their code is 7.
enum TFoundIn : uint8_t {
  fiNone = 0,        // no text criterion
  fiSubject = 1,
  fiReceiver = 2,
  fiCC = 3,
  fiBCC = 4,
  fiSender = 5,
  fiHeader = 6,
  fiAttachment = 7,  // the file name of one of the mail's attachments
  fiText = 8,        // the body, with its angle-bracket groups blanked
};

// The "Found in" text of a code: "", "Subject", "To", "CC", "BCC", "From",
// "Header", "Attachment", "Text"; "" for an unknown code.
const char* FoundInText(uint8_t code);

enum class TDateMode : uint8_t {
  None = 0,        // no date restriction
  Between = 1,     // sent between FromDate and ToDate (whole days)
  WithinWeeks = 2, // sent within the last Weeks weeks; Weeks <= 0 restricts nothing
};

struct TSearchCriteria {
  std::string FindText;  // trimmed by the searcher; empty = no text criterion
  bool UsePattern = false;  // FindText is a TSGrep pattern, else a plain substring
  int64_t StartFolder = 1;
  bool WithSubFolders = false;
  bool WithBins = false;  // the bins of the folders below the start folder

  bool InSubject = false;
  bool InAddresses = false;  // Receiver, CC and BCC
  bool InSender = false;
  bool InHeader = false;
  bool InAttachNames = false;
  bool InText = false;

  // Both or neither of a pair (Received/Sent, Unread/Read) restricts nothing.
  bool OnlyReceived = false;
  bool OnlySent = false;
  bool OnlyHighPriority = false;
  bool OnlyWithAttachments = false;
  bool OnlyUnread = false;
  bool OnlyRead = false;
  bool OnlyDrafts = false;

  TDateMode DateMode = TDateMode::None;
  TDateTime FromDate = 0;  // mode 1: only the day counts, not the time
  TDateTime ToDate = 0;
  int32_t Weeks = 0;       // mode 2

  // A comma- or semicolon-separated address list; empty = anyone.
  std::string Correspondents;

  // Steps one pattern match on one field may take (TSGrep::SetStepBudget).
  uint64_t PatternStepBudget = TSGrep::kDefaultStepBudget;

  // Let the store's text index narrow the mail read (the hits are the same
  // either way; off forces the full scan).
  bool UseTextIndex = true;
};

// The flags of one mail that the restrictions look at.
struct TMailFlags {
  int64_t Priority = 0;  // 0 normal, 1 high, 2 low
  bool Attachments = false;
  bool Unread = false;
  bool Received = false;
  bool Draft = false;
};

// True when the mail passes every flag restriction of c.
bool PassesRestrictions(const TSearchCriteria& c, const TMailFlags& mail);

// Inclusive bounds on SendDateTime; an absent bound restricts nothing.
struct TDateBounds {
  std::optional<TDateTime> From;
  std::optional<TDateTime> To;
  bool Contains(TDateTime t) const { return (!From || t >= *From) && (!To || t <= *To); }
};

// The bounds of c's date mode, relative to now:
//  Between:     from the start of FromDate's day to the start of the day after
//               ToDate's day, that instant included (so the same date twice is
//               that whole day);
//  WithinWeeks: from the start of the day 7 * Weeks days before now's day.
TDateBounds SendDateBounds(const TSearchCriteria& c, TDateTime now);

// Midnight at the start of t's day.
TDateTime StartOfDay(TDateTime t);

}  // namespace velmor
