// Sort keys: the 24-byte AddSorter value of a record for the sort column of
// its folder, compared as unsigned byte strings, and the fixed table of sort
// definitions (record type, column, hasher kind, field, column name).
#pragma once

#include "platform/DateTime.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmor {

using TSortKey = std::array<uint8_t, 24>;

enum TSortHasher : int {
  shNone = 0,
  shText = 1,
  shAddress = 2,
  shCorrespondent = 3,
  shDateTime = 4,
  shDirection = 5,
  shPriority = 6,
  shAttachments = 7,
  shUnread = 8,
  shDraft = 9,
  shUnsend = 10,
};

struct TSortDef {
  int recType;
  int column;
  TSortHasher kind;
  const char* field;  // "" when the kind needs no field
  const char* name;   // column name
};

// The sort definition of (recType, column); false when there is none.
bool FindSortDef(int recType, int column, TSortHasher& kind, std::string& field);
// Name of the i-th sort column of a record type (i counts over that type's
// entries only); "" when out of range.
std::string GetSortColumnName(int recType, int i);

TSortKey NewSortKey();

// Upper-cased text key from the first 32 characters (the first 64 are looked
// at): a UTF-8 character counts once; Latin letters with diacritics (Latin-1
// and Latin Extended-A) sort as their base letter; every other non-ASCII
// character and every control character sorts as a blank. Six bits per
// character, most significant first.
TSortKey PackSortText(std::string_view text);

// PackSortText of the first entry of an address list: its display name, or
// the bare address when it has none.
TSortKey PackSortAddress(std::string_view addressList);

// Day number (big-endian, bytes 0..3) and milliseconds of the day
// (big-endian, bytes 4..7) of the time stamp of t.
TSortKey PackSortDateTime(TDateTime t);

// Byte 0 = n modulo 256.
TSortKey PackSortByte(int n);

class TMTable;

// The key of the current record of `record` for sort column `column` of its
// record type, by the column's hasher kind (no definition or kind 0: the
// zeroed key). Kinds 7 to 10 are inverted (0 when the flag is set) so an
// ascending sort lists flagged records first; direction is 1 for received mail.
TSortKey RecordSortKey(TMTable& record, int column);

// The key as the bytes stored in AddSorter.
std::string SortKeyBytes(const TSortKey& key);

// The sort text of the first entry of an address list ("Name <a@b>",
// "a@b (Name)" or "a@b"; entries separated by "," or ";"). Store-local until
// the message subsystem's address parser can take its place.
std::string FirstAddressSortText(std::string_view addressList);

}  // namespace velmor
