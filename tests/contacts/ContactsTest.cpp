// Contacts made from vCards, in a real store.
#include "contacts/Contacts.h"
#include "store/StoreFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace velmor {
namespace {

// Each test gets a fresh store from StoreFixture and a contacts table on its Support file, with
// the contact fields declared before the table is opened.
class ContactsTest : public test::StoreFixture {
protected:
  void SetUp() override {
    StoreFixture::SetUp();
    contacts = std::make_unique<TMTable>(*db, TStoreFile::Support, rtContact, rtContact);
    DeclareContactFields(*contacts);
    contacts->Open();
  }

  static TVCard Card(const std::string& given, const std::string& family, const std::string& email,
                     const std::string& phone = {}) {
    TVCard c;
    c.Identification.Name.GivenName = given;
    c.Identification.Name.FamilyName = family;
    c.Telecom.Email1.Address = email;
    c.Telecom.Phone1.Number = phone;
    c.Explanatory.URL1 = "http://" + given + ".example";
    return c;
  }

  // The filter stays set after Count returns, so later walks over the table see only this folder
  // until Field clears it.
  int Count(int64_t folder) {
    contacts->SetFilter(fld::Folder, folder);
    int n = 0;
    for (contacts->First(); !contacts->Eof(); contacts->Next()) ++n;
    return n;
  }

  // Clears the filter first so that Locate can reach a key in any folder.
  std::string Field(int64_t key, const char* name) {
    contacts->ClearFilter();
    contacts->First();
    EXPECT_TRUE(contacts->Locate(key));
    return contacts->FieldByName(name).AsString();
  }

  std::unique_ptr<TMTable> contacts;
};

// A user-file card whose name matches a contact in the same folder updates that contact. The call
// returns true and the same key, the address and phone change, and the whole new card is stored,
// yet FullName stays "Jo Smith" although FN became "Joanna Smith".
TEST_F(ContactsTest, AFileCardForTheSameNameUpdatesTheContact) {
  int64_t first = 0, second = 0;
  EXPECT_FALSE(AddContactFromVCard(*contacts, 3, Card("Jo", "Smith", "jo@old.example", "1"), first, TVCardOrigin::UserFile));
  EXPECT_EQ(Field(first, fld::FullName), "Jo Smith");
  EXPECT_EQ(Field(first, fld::WebSite), "http://Jo.example");

  TVCard renamed = Card("Jo", "Smith", "jo@new.example", "2");
  renamed.Identification.FormattedName = "Joanna Smith";
  EXPECT_TRUE(AddContactFromVCard(*contacts, 3, renamed, second, TVCardOrigin::UserFile));
  EXPECT_EQ(second, first);
  EXPECT_EQ(Count(3), 1);
  EXPECT_EQ(Field(first, fld::FullName), "Jo Smith");  // kept
  EXPECT_EQ(Field(first, fld::EMailAccount), "jo@new.example");
  EXPECT_EQ(Field(first, fld::Phone), "2");
  TVCard stored;
  stored.LoadFromText(Field(first, fld::VCard));
  EXPECT_EQ(stored, renamed);
  // The stored card text holds no empty line.
  EXPECT_EQ(Field(first, fld::VCard).find("\r\n\r\n"), std::string::npos);

  // Another folder, or a card without a name, makes a contact of its own.
  int64_t other = 0;
  // The same card in folder 7 makes a new contact and returns false, so matching is per folder.
  EXPECT_FALSE(AddContactFromVCard(*contacts, 7, renamed, other, TVCardOrigin::UserFile));
  EXPECT_NE(other, first);
  // The two name-less cards each add a contact, so folder 3 goes from 1 to 3.
  EXPECT_FALSE(AddContactFromVCard(*contacts, 3, Card("", "", "x@example.com"), other, TVCardOrigin::UserFile));
  EXPECT_FALSE(AddContactFromVCard(*contacts, 3, Card("", "", "y@example.com"), other, TVCardOrigin::UserFile));
  EXPECT_EQ(Count(3), 3);
  EXPECT_EQ(Count(7), 1);
}

// Fault: a card that arrived in a mail found a contact by name and replaced
// its address, so anyone could redirect the mail to one of the contacts.
TEST_F(ContactsTest, ACardFromMailNeverChangesTheAddressOfAContact) {
  int64_t jo = 0, key = 0;
  AddContactFromVCard(*contacts, 3, Card("Jo", "Smith", "jo@example.com"), jo, TVCardOrigin::UserFile);

  // A mail card with a known name but another address becomes a separate contact; the first
  // contact keeps its address.
  EXPECT_FALSE(AddContactFromVCard(*contacts, 3, Card("Jo", "Smith", "jo@attacker.example"), key, TVCardOrigin::Mail));
  EXPECT_NE(key, jo);
  EXPECT_EQ(Field(jo, fld::EMailAccount), "jo@example.com");
  EXPECT_EQ(Field(key, fld::EMailAccount), "jo@attacker.example");

  // A mail card with no address leaves the existing address alone as well.
  EXPECT_FALSE(AddContactFromVCard(*contacts, 3, Card("Jo", "Smith", ""), key, TVCardOrigin::Mail));
  EXPECT_EQ(Field(jo, fld::EMailAccount), "jo@example.com");

  // The same address (any case) may bring a new phone number.
  EXPECT_TRUE(AddContactFromVCard(*contacts, 3, Card("Jo", "Smith", "JO@example.com", "555"), key, TVCardOrigin::Mail));
  // Only because the address matches, ignoring case, does the mail card update the phone of jo.
  // The three contacts are jo and the two added from mail above.
  EXPECT_EQ(key, jo);
  EXPECT_EQ(Field(jo, fld::Phone), "555");
  EXPECT_EQ(Count(3), 3);
}

TEST_F(ContactsTest, AddressesBecomeContactsOnce) {
  int64_t ann = 0;
  AddContactFromVCard(*contacts, 3, Card("Ann", "Lee", "ann@y.org"), ann, TVCardOrigin::UserFile);
  const int added =
      AddAddressesAsContacts(*contacts, 3, "\"Jo, Smith\" <jo@x.org>; ANN@Y.org, Nobody, bob@z.net (Bob), JO@x.org");
  EXPECT_EQ(added, 2);
  EXPECT_EQ(Count(3), 3);
  std::map<std::string, std::string> byAddress;
  for (contacts->First(); !contacts->Eof(); contacts->Next())
    byAddress[contacts->FieldByName(fld::EMailAccount).AsString()] = contacts->FieldByName(fld::FullName).AsString();
  EXPECT_EQ(byAddress["jo@x.org"], "Jo, Smith");
  EXPECT_EQ(byAddress["bob@z.net"], "Bob");
  EXPECT_EQ(byAddress["ann@y.org"], "Ann Lee") << "an existing contact is left as it is";
  // Another folder has contacts of its own; a name-less entry is named by its address.
  EXPECT_EQ(AddAddressesAsContacts(*contacts, 7, "jo@x.org"), 1);
  // Folder 7 holds only that one contact: its name is its address and it has no stored card.
  contacts->SetFilter(fld::Folder, 7);
  contacts->First();
  EXPECT_EQ(contacts->FieldByName(fld::FullName).AsString(), "jo@x.org");
  EXPECT_EQ(contacts->FieldByName(fld::VCard).AsString(), "");
}

// The contact is stored from a card with no address, phone or URL, and those fields are then
// edited on the row. The export must take them from the row and keep the stored card's other
// properties.
TEST_F(ContactsTest, ExportFillsTheCardFromTheContact) {
  int64_t key = 0;
  TVCard card = Card("Jo", "Smith", "", "");
  card.Explanatory.URL1.clear();
  card.Business.Company.Name = "Acme";
  AddContactFromVCard(*contacts, 3, card, key, TVCardOrigin::UserFile);
  ASSERT_TRUE(contacts->Locate(key));
  contacts->Edit();
  contacts->FieldByName(fld::EMailAccount).SetAsString("jo@x.org");
  contacts->FieldByName(fld::Phone).SetAsString("555");
  contacts->FieldByName(fld::WebSite).SetAsString("http://jo.example");
  contacts->Post();
  const TVCard out = ContactVCardForExport(*contacts);
  EXPECT_EQ(out.Identification.FormattedName, "Jo Smith");
  EXPECT_EQ(out.EmailAddress(), "jo@x.org");
  EXPECT_EQ(out.Phone(), "555");
  EXPECT_EQ(out.Explanatory.URL1, "http://jo.example");
  EXPECT_EQ(out.Business.Company.Name, "Acme") << "the stored card's other properties are kept";
  EXPECT_EQ(out.Identification.Name.GivenName, "Jo");
}

// ContactsFolderOf shares the upward walk of RulesFolderOf (tested with the
// rules); here the contacts side of it and a loop.
TEST_F(ContactsTest, ContactsFolderOfAMailFolder) {
  const int64_t a = CreateMailFolder(*db, "A", kInFolderKey);
  const int64_t b = CreateMailFolder(*db, "B", a);
  const int64_t binB = CreateBinFolder(*db, "Bin", b);
  TStoreStatement ins(*db, "INSERT INTO main.Support (RecType, Folder, ParentKey, SortOrder) VALUES (3, ?1, 0, 0)");
  ins.Bind(1, a).Step();
  const int64_t contactsA = db->LastInsertRowid();
  // The In folder and b map as expected, the bin under b inherits contactsA from b's parent a, and
  // an unknown key gives 0.
  EXPECT_EQ(ContactsFolderOf(*db, kInFolderKey), kContactsFolderKey);
  EXPECT_EQ(ContactsFolderOf(*db, b), contactsA);
  EXPECT_EQ(ContactsFolderOf(*db, binB), contactsA);
  EXPECT_EQ(ContactsFolderOf(*db, 4242), 0);

  const int64_t c = CreateMailFolder(*db, "C", kInFolderKey);
  TStoreStatement loop(*db, "UPDATE main.Support SET ParentKey = ?1 WHERE RecKey = ?1");
  // Makes c its own parent; the upward walk must still end and fall back to the main contacts
  // folder.
  loop.Bind(1, c).Step();
  EXPECT_EQ(ContactsFolderOf(*db, c), kContactsFolderKey);
}

TEST_F(ContactsTest, SavedEditsReplaceTheirCardPropertiesAndKeepTheRest) {
  TVCard card = Card("Jo", "Smith", "jo@old.example", "1");
  card.Business.Company.Name = "Acme";
  card.Telecom.Phone2.Number = "2";
  int64_t key = 0;
  AddContactFromVCard(*contacts, 3, card, key, TVCardOrigin::UserFile);

  std::optional<TStoredContact> c = ReadContact(*contacts, key);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->folder, 3);
  EXPECT_EQ(c->fields, (TContactFields{"Jo Smith", "jo@old.example", "1", "http://Jo.example"}));
  int64_t saved = key;
  // SaveContact trims each field (" Joanna Smith " becomes "Joanna Smith", "3 " becomes "3") and
  // ignores the folder 99 for an existing key. The empty web site clears URL1.
  ASSERT_TRUE(SaveContact(*contacts, saved, 99, {" Joanna Smith ", " jo@new.example", "3 ", ""}, c->card));
  EXPECT_EQ(saved, key);
  const std::optional<TStoredContact> after = ReadContact(*contacts, key);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->folder, 3) << "an edited contact stays in its folder";
  EXPECT_EQ(after->fields, (TContactFields{"Joanna Smith", "jo@new.example", "3", ""}));
  EXPECT_EQ(after->card.Identification.FormattedName, "Joanna Smith");
  EXPECT_EQ(after->card.EmailAddress(), "jo@new.example");
  EXPECT_EQ(after->card.Phone(), "3");
  EXPECT_EQ(after->card.Explanatory.URL1, "");
  EXPECT_EQ(after->card.Identification.Name.GivenName, "Jo") << "N is kept";
  EXPECT_EQ(after->card.Business.Company.Name, "Acme");
  EXPECT_EQ(after->card.Telecom.Phone2.Number, "2");

  // A new contact goes into the folder given; a contact deleted meanwhile is not written again.
  int64_t fresh = 0;
  // Key 0 means a new contact, inserted into the folder given.
  ASSERT_TRUE(SaveContact(*contacts, fresh, 7, {"Ann", "ann@x.org", "", ""}, {}));
  EXPECT_EQ(ReadContact(*contacts, fresh)->folder, 7);
  EXPECT_EQ(ReadContact(*contacts, fresh)->card.Identification.FormattedName, "Ann");
  ASSERT_TRUE(contacts->Locate(fresh));
  contacts->Delete();
  // The key now names a deleted row, so SaveContact returns false and writes nothing, leaving
  // folder 7 empty.
  EXPECT_FALSE(SaveContact(*contacts, fresh, 7, {"Ann", "ann@x.org", "", ""}, {}));
  EXPECT_FALSE(ReadContact(*contacts, fresh));
  EXPECT_EQ(Count(7), 0);
}

}  // namespace
}  // namespace velmor
