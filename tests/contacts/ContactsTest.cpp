// Contacts made from vCards, in a real store.
#include "contacts/Contacts.h"
#include "store/StoreFixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace velmor {
namespace {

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

  int Count(int64_t folder) {
    contacts->SetFilter(fld::Folder, folder);
    int n = 0;
    for (contacts->First(); !contacts->Eof(); contacts->Next()) ++n;
    return n;
  }

  std::string Field(int64_t key, const char* name) {
    contacts->ClearFilter();
    contacts->First();
    EXPECT_TRUE(contacts->Locate(key));
    return contacts->FieldByName(name).AsString();
  }

  std::unique_ptr<TMTable> contacts;
};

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
  EXPECT_EQ(Field(first, fld::VCard).find("\r\n\r\n"), std::string::npos);

  // Another folder, or a card without a name, makes a contact of its own.
  int64_t other = 0;
  EXPECT_FALSE(AddContactFromVCard(*contacts, 7, renamed, other, TVCardOrigin::UserFile));
  EXPECT_NE(other, first);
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

  EXPECT_FALSE(AddContactFromVCard(*contacts, 3, Card("Jo", "Smith", "jo@attacker.example"), key, TVCardOrigin::Mail));
  EXPECT_NE(key, jo);
  EXPECT_EQ(Field(jo, fld::EMailAccount), "jo@example.com");
  EXPECT_EQ(Field(key, fld::EMailAccount), "jo@attacker.example");

  EXPECT_FALSE(AddContactFromVCard(*contacts, 3, Card("Jo", "Smith", ""), key, TVCardOrigin::Mail));
  EXPECT_EQ(Field(jo, fld::EMailAccount), "jo@example.com");

  // The same address (any case) may bring a new phone number.
  EXPECT_TRUE(AddContactFromVCard(*contacts, 3, Card("Jo", "Smith", "JO@example.com", "555"), key, TVCardOrigin::Mail));
  EXPECT_EQ(key, jo);
  EXPECT_EQ(Field(jo, fld::Phone), "555");
  EXPECT_EQ(Count(3), 3);
}

}  // namespace
}  // namespace velmor
