// The correspondent criterion of the mail search, and the correspondent text
// shown for a found mail.
//
// Pure values and functions; no thread rules.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmor {

// The correspondents a search asks for, parsed once from the correspondent
// box's address list.
class TCorrespondentList {
public:
  // Every entry of the list (split with ParseAddressEntry) that has a name or
  // an address.
  explicit TCorrespondentList(std::string_view correspondents);

  bool Empty() const { return entries_.empty(); }
  size_t Size() const { return entries_.size(); }

  // True when the list is empty, or when an entry of the address list
  // fieldText has a non-empty name equal to a listed name, or a non-empty
  // address equal to a listed address. Names and addresses compare without
  // regard to letter case (the folding of FoldedText.h).
  bool MatchesCorrespondent(std::string_view fieldText) const;

private:
  struct TEntry {
    std::string name, address;  // folded
  };
  std::vector<TEntry> entries_;
};

// The correspondent shown for a mail: for received mail the display name of
// the first entry of Sender (its address when it has no name), for any other
// mail the same of the first entry of Receiver.
std::string CorrespondentText(bool received, std::string_view sender, std::string_view receiver);

}  // namespace velmor
