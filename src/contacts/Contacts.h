// Contacts (Support.dat records of RecType 40) made from vCards.
#pragma once

#include "contacts/VCard.h"
#include "store/MTable.h"

#include <cstdint>

namespace velmor {

// Where a vCard came from. A card the user imports (a file, a drop) may
// update the contact it names; a card that arrived in a mail may not change
// the address of an existing contact, since anyone can send a card that
// names one of the user's contacts.
enum class TVCardOrigin { UserFile, Mail };

// The key a card is matched by: the trimmed GivenName + FamilyName (joined
// without a blank), or the FormattedName when that is empty.
std::string ContactKeyOf(const TVCard& card);

// Adds the card to the contacts folder `folder`. contacts is an open table of
// contacts (DeclareContactFields); it is left filtered to that folder and
// positioned on the contact written. A contact of the folder whose stored
// vCard has the same key (exact, case-sensitive; an empty key never matches)
// is updated: EMailAccount, Phone, WebSite (URL1) and VCard are replaced and
// FullName is kept. From a mail only a contact whose EMailAccount also equals
// the card's address (without regard to case) is updated; when there is
// none, a new contact is created. A new contact gets FullName =
// DisplayName. recKey receives the contact's key. Returns true when an
// existing contact was updated, false when one was created. Store errors
// raise EStoreError.
bool AddContactFromVCard(TMTable& contacts, int64_t folder, const TVCard& card, int64_t& recKey,
                         TVCardOrigin origin);

}  // namespace velmor
