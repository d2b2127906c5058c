// The candidates the address box offers while the user types.
#include "contacts/ContactFinder.h"

#include "contacts/Contacts.h"
#include "mime/Addresses.h"
#include "store/StoreFixture.h"

#include <gtest/gtest.h>

namespace velmor {
namespace {

class ContactFinderTest : public test::StoreFixture {
protected:
  void SetUp() override {
    StoreFixture::SetUp();
    contacts = std::make_unique<TMTable>(*db, TStoreFile::Support, rtContact, rtContact);
    DeclareContactFields(*contacts);
    contacts->Open();
    mailA = CreateMailFolder(*db, "A", kInFolderKey);
    mailB = CreateMailFolder(*db, "B", mailA);
    TStoreStatement ins(*db, "INSERT INTO main.Support (RecType, Folder, ParentKey, SortOrder) VALUES (3, ?1, 0, 0)");
    ins.Bind(1, mailA).Step();
    contactsA = db->LastInsertRowid();
    Add(3, "Jo Smith", "jo@x.org");
    Add(3, "Joan", "joan@y.org");
    Add(3, "Bob", "bob@jo.example");
    // Longer than the 30 characters of the label columns: the rest is in AddInfo.
    Add(3, "Alexandra Bartholomew-Fitzgerald Jolene", "alexandra.bartholomew.fitzgerald@longmail.example");
    Add(contactsA, "Jo Local", "jo@local.example");
  }

  void Add(int64_t folder, const std::string& name, const std::string& address) {
    contacts->Insert();
    contacts->FieldByName(fld::Folder).SetAsInteger(folder);
    contacts->FieldByName(fld::FullName).SetAsString(name);
    contacts->FieldByName(fld::EMailAccount).SetAsString(address);
    contacts->Post();
  }

  TStringList Find(int64_t mailFolder, const std::string& typed) {
    TContactFinder finder(*db);
    TStringList found;
    finder.FindCandidates(mailFolder, typed, found);
    return found;
  }

  std::unique_ptr<TMTable> contacts;
  int64_t mailA = 0, mailB = 0, contactsA = 0;
};

TEST_F(ContactFinderTest, NamesAddressesAndFolders) {
  // Typed text without "@" is a name: only names are searched (list order: newest first).
  EXPECT_EQ(Find(kInFolderKey, " JO "),
            (TStringList{"\"Alexandra Bartholomew-Fitzgerald Jolene\" <alexandra.bartholomew.fitzgerald@longmail.example>",
                         "\"Joan\" <joan@y.org>", "\"Jo Smith\" <jo@x.org>"}));
  // An address is searched in the addresses, also beyond the label's 30 characters.
  EXPECT_EQ(Find(kInFolderKey, "@JO.example"), (TStringList{"\"Bob\" <bob@jo.example>"}));
  EXPECT_EQ(Find(kInFolderKey, "fitzgerald@long"),
            (TStringList{"\"Alexandra Bartholomew-Fitzgerald Jolene\" <alexandra.bartholomew.fitzgerald@longmail.example>"}));
  EXPECT_EQ(Find(kInFolderKey, "jolene").size(), 1u);
  // A mail folder with a contacts folder of its own (or below one) searches it first.
  EXPECT_EQ(Find(mailB, "jo local"), (TStringList{"\"Jo Local\" <jo@local.example>"}));
  EXPECT_EQ(Find(mailB, "jo").front(), "\"Jo Local\" <jo@local.example>");
  EXPECT_EQ(Find(mailB, "jo").size(), 4u);
  EXPECT_TRUE(Find(kInFolderKey, "jo local").empty()) << "In searches only the main contacts folder";
  EXPECT_TRUE(Find(kInFolderKey, "").empty());
  EXPECT_TRUE(Find(kInFolderKey, " ; ").empty());
  EXPECT_TRUE(Find(kInFolderKey, "zzz").empty());
}

TEST_F(ContactFinderTest, TypedTextIsNoPattern) {
  Add(3, "100% sure_thing", "pct@x.org");
  EXPECT_EQ(Find(kInFolderKey, "0% s"), (TStringList{"\"100% sure_thing\" <pct@x.org>"}));
  EXPECT_TRUE(Find(kInFolderKey, "_").size() == 1u) << "'_' is no wildcard";
  EXPECT_TRUE(Find(kInFolderKey, "' or 1=1 --").empty());
}

TEST_F(ContactFinderTest, FindContactsListsEveryContactForBlankText) {
  TContactFinder finder(*db);
  const std::vector<TContactHit> all = finder.FindContacts(mailB, "  ");
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all.front().fullName, "Jo Local");
  EXPECT_EQ(all.front().folder, contactsA);
  EXPECT_EQ(all.back().folder, kContactsFolderKey);
  // Matching text: the same contacts, in the same order, as the candidates.
  const std::vector<TContactHit> jo = finder.FindContacts(mailB, "jo");
  TStringList formatted;
  for (const TContactHit& h : jo) formatted.push_back(FormatAddress(h.fullName, h.account));
  EXPECT_EQ(formatted, Find(mailB, "jo"));
  EXPECT_GT(jo.front().key, 0);
  EXPECT_TRUE(finder.FindContacts(kInFolderKey, ";").empty());
}

}  // namespace
}  // namespace velmor
