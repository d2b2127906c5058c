// Address lists: entries separated by "," or ";", each "Name <address>",
// "address (Name)" or a bare address.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velmor {

struct TAddressEntry {
  std::string name;     // display name, trimmed, quotes removed
  std::string address;  // trimmed
  size_t next = 0;      // offset in the list where the next entry begins
};

// Parses the entry that begins at offset start (0-based) of list. Outside
// double quotes, "(", "<" or "[" opens a bracket closed by ")", ">" or "]",
// and "," or ";" ends the entry; inside quotes everything is text (a
// backslash escapes the next character) and the quotes are dropped. After a
// bracket closes, the rest of the entry up to the next "," or ";" is skipped.
// When the text outside the bracket has an "@" (outside quotes: a quoted
// name may hold one) it is the address and the
// bracket text the name ("a@b (Name)"); otherwise the outside text is the name
// and the bracket text the address ("Name <a@b>"). next is list.size() after
// the last entry and always greater than start, so "while (pos < size)" loops
// end.
TAddressEntry ParseAddressEntry(std::string_view list, size_t start);

// Every entry of the list that has a name or an address, in order.
std::vector<TAddressEntry> ParseAddressList(std::string_view list);

// The display name of the first entry, or its address when it has no name.
std::string NameOrAddress(std::string_view entry);

// One entry for stored lists and the address box: a non-empty name in double
// quotes (inner quotes and backslashes escaped with a backslash), then the
// address in angle brackets, separated by a blank when both are present.
std::string FormatAddress(std::string_view name, std::string_view address);

// One mailbox for an outgoing header: the address alone when there is no name;
// otherwise the name as it stands when it is a plain phrase, quoted when it
// has special characters, or as RFC 2047 words when it is not ASCII; then
// " <address>". CR, LF and NUL are removed.
std::string FormatHeaderAddress(std::string_view name, std::string_view address);

// Splits at the first "@" and trims both halves; false when there is none.
bool SplitAtSign(std::string_view address, std::string& local, std::string& domain);

}  // namespace velmor
