/*
 * Keeps address-book contacts as rows of a TMTable, each with FullName, EMailAccount, Phone and
 * WebSite columns and the card's text in VCard. Cards come in through AddContactFromVCard, either
 * alone or for every vCard attachment of a mail. Plain address lists come in through
 * AddAddressesAsContacts, and the editor uses ReadContact and SaveContact; ContactVCardForExport
 * turns a row back into a card. No key column exists: incoming cards are matched by ContactKeyOf,
 * recomputed from each stored card's text. The add functions filter the table to one folder first,
 * and the batch functions commit one TStoreTransaction only after every row is posted.
 */
#include "contacts/Contacts.h"

#include "contacts/ServingFolder.h"
#include "message/AttachmentItems.h"
#include "mime/FileNames.h"
#include "mime/Addresses.h"
#include "store/FieldNames.h"
#include "store/PackedFields.h"
#include "store/StoreSchema.h"

#include <unordered_set>

namespace velmor {

namespace {

// Starts a new contact of folder: a top-level record (ParentKey 0), as the
// record sets that list a folder's contacts walk them.
void InsertContact(TMTable& contacts, int64_t folder) {
  // Insert opens a pending row that the caller fills and then Posts or Cancels.
  contacts.Insert();
  contacts.FieldByName(fld::Folder).SetAsInteger(folder);
  contacts.SetValue(contacts.ColumnIndex(fld::ParentKey), TValue::Int(0));
}

// The card as stored in a contact: its lines separated by CR LF.
std::string StoredText(const TVCard& card) {
  TStringList lines;
  card.SaveToLines(lines);
  std::string text;
  // No CR LF follows the last line, unlike SaveToText: lines "A" and "B" give "A\r\nB".
  for (size_t k = 0; k < lines.size(); ++k) text += (k ? "\r\n" : "") + lines[k];
  return text;
}

std::string FieldText(TMTable& t, const char* name) { return t.FieldByName(name).AsString(); }

// Positions contacts on the first contact of the folder whose stored card
// has this key and, when address is given, whose EMailAccount is that
// address (without regard to case); false when there is none.
bool FindByKey(TMTable& contacts, const std::string& key, const std::string* address) {
  // Walks the rows the table's current filter admits, so callers set the folder filter first;
  // every visited row's card is parsed.
  for (contacts.First(); !contacts.Eof(); contacts.Next()) {
    if (address && !EqualsNoCase(FieldText(contacts, fld::EMailAccount), *address)) continue;
    TVCard stored;
    stored.LoadFromText(FieldText(contacts, fld::VCard));
    // A row without vCard text loads an empty card whose key is empty, so contacts made from
    // address lists never match a non-empty key.
    if (ContactKeyOf(stored) == key) return true;
  }
  return false;
}

}  // namespace

std::string ContactKeyOf(const TVCard& card) {
  const TmsNameRec& n = card.Identification.Name;
  // GivenName "Ann" and FamilyName "Lee" give "AnnLee"; GivenName " Ann" with no FamilyName gives
  // "Ann".
  std::string key = Trim(n.GivenName + n.FamilyName);
  return key.empty() ? card.Identification.FormattedName : key;
}

bool AddContactFromVCard(TMTable& contacts, int64_t folder, const TVCard& card, int64_t& recKey,
                         TVCardOrigin origin) {
  // The filter confines matching to this folder and stays set afterwards.
  contacts.SetFilter(fld::Folder, folder);
  const std::string key = ContactKeyOf(card);
  // A mail card passes its own Email1 address, so it can update only a contact already holding
  // that address; an empty key skips the search and inserts.
  const bool update =
      !key.empty() && FindByKey(contacts, key, origin == TVCardOrigin::Mail ? &card.EmailAddress() : nullptr);

  if (update) {
    // Edits the row FindByKey left current.
    contacts.Edit();
  } else {
    InsertContact(contacts, folder);
    // FullName is written only for a new row, so an update keeps the existing name.
    contacts.FieldByName(fld::FullName).SetAsString(card.DisplayName());
  }
  contacts.FieldByName(fld::EMailAccount).SetAsString(card.EmailAddress());
  contacts.FieldByName(fld::Phone).SetAsString(card.Phone());
  contacts.FieldByName(fld::WebSite).SetAsString(card.Explanatory.URL1);
  // The new card's text replaces the stored one whole.
  contacts.FieldByName(fld::VCard).SetAsString(StoredText(card));
  contacts.Post();
  // Read after Post so a new row's key is returned.
  recKey = contacts.RecKey();
  return update;
}

TVCard ContactVCardForExport(TMTable& contacts) {
  TVCard card;
  card.LoadFromText(FieldText(contacts, fld::VCard));
  const auto fill = [&](std::string& slot, const char* field) {
    // Only empty slots are filled, so the stored card wins: a card with FN "A. Lee" on a row whose
    // FullName is "Ann" exports "A. Lee".
    if (slot.empty()) slot = FieldText(contacts, field);
  };
  fill(card.Identification.FormattedName, fld::FullName);
  fill(card.Telecom.Email1.Address, fld::EMailAccount);
  fill(card.Telecom.Phone1.Number, fld::Phone);
  fill(card.Explanatory.URL1, fld::WebSite);
  return card;
}

int AddAddressesAsContacts(TMTable& contacts, int64_t folder, std::string_view addressList) {
  contacts.SetFilter(fld::Folder, folder);
  std::unordered_set<std::string> known;
  for (contacts.First(); !contacts.Eof(); contacts.Next())
    known.insert(LowerAscii(FieldText(contacts, fld::EMailAccount)));
  int added = 0;
  TStoreTransaction transaction(contacts.Db());  // all entries or none
  for (const TAddressEntry& e : ParseAddressList(addressList)) {
    if (e.address.empty() || !known.insert(LowerAscii(e.address)).second) continue;
    try {
      InsertContact(contacts, folder);
      contacts.FieldByName(fld::FullName).SetAsString(e.name.empty() ? e.address : e.name);
      contacts.FieldByName(fld::EMailAccount).SetAsString(e.address);
      contacts.Post();
    } catch (const std::exception&) {
      // Drops the pending row before the exception leaves; the Commit below is then never reached.
      contacts.Cancel();
      throw;
    }
    ++added;
  }
  transaction.Commit();
  return added;
}

int64_t ContactsFolderOf(TStoreDb& db, int64_t mailFolder) {
  // Falls back to kContactsFolderKey when the walk finds no contacts folder.
  return ServingFolderOf(db, mailFolder, rtContactsFolder, kContactsFolderKey);
}

std::optional<TStoredContact> ReadContact(TMTable& contacts, int64_t recKey) {
  // Keys of 0 or below are rejected without touching the table; a found row becomes current.
  if (recKey <= 0 || !contacts.Locate(recKey)) return std::nullopt;
  TStoredContact c;
  c.folder = contacts.FieldByName(fld::Folder).AsInteger();
  c.fields.fullName = FieldText(contacts, fld::FullName);
  c.fields.email = FieldText(contacts, fld::EMailAccount);
  c.fields.phone = FieldText(contacts, fld::Phone);
  c.fields.webSite = FieldText(contacts, fld::WebSite);
  c.card.LoadFromText(FieldText(contacts, fld::VCard));
  return c;
}

bool SaveContact(TMTable& contacts, int64_t& recKey, int64_t folder, const TContactFields& fields, TVCard card) {
  // Trimmed once, so the columns and the card get the same text.
  const TContactFields f{Trim(fields.fullName), Trim(fields.email), Trim(fields.phone), Trim(fields.webSite)};
  card.Identification.FormattedName = f.fullName;
  card.Telecom.Email1.Address = f.email;
  card.Telecom.Phone1.Number = f.phone;
  card.Explanatory.URL1 = f.webSite;
  TStoreTransaction transaction(contacts.Db());
  // The row is located before any change, so a vanished contact returns false with the transaction
  // never committed.
  if (recKey != 0) {
    if (!contacts.Locate(recKey)) return false;
    contacts.Edit();
  }
  try {
    // The insert sits inside the try so Cancel also drops a new pending row.
    if (recKey == 0) InsertContact(contacts, folder);
    contacts.FieldByName(fld::FullName).SetAsString(f.fullName);
    contacts.FieldByName(fld::EMailAccount).SetAsString(f.email);
    contacts.FieldByName(fld::Phone).SetAsString(f.phone);
    contacts.FieldByName(fld::WebSite).SetAsString(f.webSite);
    contacts.FieldByName(fld::VCard).SetAsString(StoredText(card));
    contacts.Post();
  } catch (const std::exception&) {
    contacts.Cancel();
    throw;
  }
  transaction.Commit();
  // recKey changes only after a successful commit.
  recKey = contacts.RecKey();
  return true;
}

int AddVCardAttachmentsAsContacts(TMTable& contacts, TMTable& attachments, int64_t msgKey, int64_t folder) {
  // All attachment texts are read before the write transaction opens; attachments without bytes
  // are skipped.
  std::vector<std::string> texts;
  for (const TAttachmentItem& item : LoadAttachmentItems(attachments, msgKey, true)) {
    if (!IsVCardFileName(item.fileName)) continue;
    if (auto bytes = AttachmentBytes(attachments, msgKey, item.attachKey)) texts.push_back(std::move(*bytes));
  }
  int read = 0;
  TStoreTransaction transaction(contacts.Db());  // all cards or none
  for (const std::string& text : texts)
    for (const TVCard& card : ReadVCards(text)) {
      int64_t key = 0;
      // The key is not used, and each card counts whether it inserted or updated a row; each call
      // resets the folder filter and rescans it.
      AddContactFromVCard(contacts, folder, card, key, TVCardOrigin::Mail);
      ++read;
    }
  transaction.Commit();
  return read;
}

}  // namespace velmor
