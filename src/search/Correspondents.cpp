/*
 * Parses the correspondent box once into case-folded name and address pairs, then tests the
 * entries of a mail's address field against them; also picks the correspondent text shown for a
 * found mail.
 */
#include "search/Correspondents.h"

#include "mime/Addresses.h"
#include "search/FoldedText.h"

namespace velmor {

TCorrespondentList::TCorrespondentList(std::string_view correspondents) {
  for (const TAddressEntry& e : ParseAddressList(correspondents))
    entries_.push_back({FoldText(e.name), FoldText(e.address)});
}

bool TCorrespondentList::MatchesCorrespondent(std::string_view fieldText) const {
  if (entries_.empty()) return true;
  for (const TAddressEntry& e : ParseAddressList(fieldText)) {
    const std::string name = FoldText(e.name), address = FoldText(e.address);
    for (const TEntry& wanted : entries_) {
      // Empty parts are skipped, so an entry without a name never matches a listed entry that also
      // lacks one.
      if (!name.empty() && name == wanted.name) return true;
      if (!address.empty() && address == wanted.address) return true;
    }
  }
  return false;
}

std::string CorrespondentText(bool received, std::string_view sender, std::string_view receiver) {
  return NameOrAddress(received ? sender : receiver);
}

}  // namespace velmor
