// Contacts (Support.dat records of RecType 40) made from vCards.
#pragma once

#include "contacts/VCard.h"
#include "store/MTable.h"

#include <cstdint>
#include <optional>
#include <string>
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

// What the contact editor edits of a contact.
struct TContactFields {
  std::string fullName, email, phone, webSite;
  bool operator==(const TContactFields&) const = default;
};

// A stored contact: its contacts folder, the edited fields and its vCard.
struct TStoredContact {
  int64_t folder = 0;
  TContactFields fields;
  TVCard card;
};

// The contact recKey of `contacts` (DeclareContactFields); nullopt when there
// is none.
std::optional<TStoredContact> ReadContact(TMTable& contacts, int64_t recKey);

// Writes a contact from the editor in one change: FullName, EMailAccount,
// Phone and WebSite from fields (trimmed), and the card with FormattedName,
// Email1's address, Phone1's number and URL1 replaced by them (every other
// property kept). recKey 0 inserts a new contact into folder and receives
// its key; otherwise that contact is edited (its folder kept). Returns false
// when recKey names no contact any more (nothing is written). Store errors
// raise EStoreError.
bool SaveContact(TMTable& contacts, int64_t& recKey, int64_t folder, const TContactFields& fields, TVCard card);

// Adds the cards of every ".vcf" attachment (any case) of mail msgKey to the
// contacts folder `folder` as AddContactFromVCard does with a card from a
// mail, in one change. Returns the number of cards read.
int AddVCardAttachmentsAsContacts(TMTable& contacts, TMTable& attachments, int64_t msgKey, int64_t folder);

}  // namespace velmor
