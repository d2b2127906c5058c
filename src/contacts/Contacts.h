// Contacts (Support.dat records of RecType 40) made from vCards.
#pragma once

#include "contacts/VCard.h"
#include "store/MTable.h"

#include <cstdint>
#include <string_view>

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

// The vCard of the current contact of `contacts` for export: its stored card
// with an empty FormattedName, Email1 address, Phone1 number or URL1 filled
// from FullName, EMailAccount, Phone or WebSite.
TVCard ContactVCardForExport(TMTable& contacts);

// Adds a contact to the contacts folder `folder` for every entry of the
// address list that has an address no contact of that folder has yet
// (compared without regard to case): FullName = the entry's display name, or
// the address when it has none; EMailAccount = the address; no vCard.
// contacts as for AddContactFromVCard. Returns the number of contacts added.
int AddAddressesAsContacts(TMTable& contacts, int64_t folder, std::string_view addressList);

// The contacts folder that serves a mail folder: 3 for In (1); otherwise the
// first contacts folder whose Folder is the mail folder or, walking up its
// parents, an ancestor; 3 when the walk reaches In, a missing parent or a
// loop. A recycle-bin folder stands for the folder of its Folder field. 0
// when no mail folder or bin has that key.
int64_t ContactsFolderOf(TStoreDb& db, int64_t mailFolder);

}  // namespace velmor
