#include "contacts/Contacts.h"

#include "contacts/ServingFolder.h"
#include "mime/Addresses.h"
#include "store/FieldNames.h"
#include "store/PackedFields.h"
#include "store/StoreSchema.h"

#include <unordered_set>

namespace velmor {

namespace {

// The card as stored in a contact: its lines separated by CR LF.
std::string StoredText(const TVCard& card) {
  TStringList lines;
  card.SaveToLines(lines);
  std::string text;
  for (size_t k = 0; k < lines.size(); ++k) text += (k ? "\r\n" : "") + lines[k];
  return text;
}

std::string FieldText(TMTable& t, const char* name) { return t.FieldByName(name).AsString(); }

// Positions contacts on the first contact of the folder whose stored card
// has this key and, when address is given, whose EMailAccount is that
// address (without regard to case); false when there is none.
bool FindByKey(TMTable& contacts, const std::string& key, const std::string* address) {
  for (contacts.First(); !contacts.Eof(); contacts.Next()) {
    if (address && !EqualsNoCase(FieldText(contacts, fld::EMailAccount), *address)) continue;
    TVCard stored;
    stored.LoadFromText(FieldText(contacts, fld::VCard));
    if (ContactKeyOf(stored) == key) return true;
  }
  return false;
}

}  // namespace

std::string ContactKeyOf(const TVCard& card) {
  const TmsNameRec& n = card.Identification.Name;
  std::string key = Trim(n.GivenName + n.FamilyName);
  return key.empty() ? card.Identification.FormattedName : key;
}

bool AddContactFromVCard(TMTable& contacts, int64_t folder, const TVCard& card, int64_t& recKey,
                         TVCardOrigin origin) {
  contacts.SetFilter(fld::Folder, folder);
  const std::string key = ContactKeyOf(card);
  const bool update =
      !key.empty() && FindByKey(contacts, key, origin == TVCardOrigin::Mail ? &card.EmailAddress() : nullptr);

  if (update) {
    contacts.Edit();
  } else {
    contacts.Insert();
    contacts.FieldByName(fld::Folder).SetAsInteger(folder);
    contacts.FieldByName(fld::FullName).SetAsString(card.DisplayName());
  }
  contacts.FieldByName(fld::EMailAccount).SetAsString(card.EmailAddress());
  contacts.FieldByName(fld::Phone).SetAsString(card.Phone());
  contacts.FieldByName(fld::WebSite).SetAsString(card.Explanatory.URL1);
  contacts.FieldByName(fld::VCard).SetAsString(StoredText(card));
  contacts.Post();
  recKey = contacts.RecKey();
  return update;
}

TVCard ContactVCardForExport(TMTable& contacts) {
  TVCard card;
  card.LoadFromText(FieldText(contacts, fld::VCard));
  const auto fill = [&](std::string& slot, const char* field) {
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
    contacts.Insert();
    try {
      contacts.FieldByName(fld::Folder).SetAsInteger(folder);
      contacts.FieldByName(fld::FullName).SetAsString(e.name.empty() ? e.address : e.name);
      contacts.FieldByName(fld::EMailAccount).SetAsString(e.address);
      contacts.Post();
    } catch (const std::exception&) {
      contacts.Cancel();
      throw;
    }
    ++added;
  }
  transaction.Commit();
  return added;
}

int64_t ContactsFolderOf(TStoreDb& db, int64_t mailFolder) {
  return ServingFolderOf(db, mailFolder, rtContactsFolder, kContactsFolderKey);
}

}  // namespace velmor
