// The contacts windows on a real store, offscreen: the contacts selector
// (listing, search as you type, adding to the current field, OK and Cancel)
// and the contact editor (new and stored contacts, the save question, a
// contact deleted meanwhile), and the folder selector for contacts folders.
#include "UiStoreFixture.h"

#include "contacts/Contacts.h"
#include "platform/EVelmor.h"
#include "store/MTable.h"
#include "store/RecordFields.h"
#include "ui/FolderSelectDialog.h"
#include "ui/FolderTreeModel.h"
#include "ui/contacts/ContactEdit.h"
#include "ui/contacts/ContactsSelector.h"
#include "ui/editor/ContactsEditBox.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace velmor::test {
namespace {

using ui::contacts::TFrmContactEdit;
using ui::contacts::TfrmContactsSelector;
using ui::editor::TMContactsEditBox;

// Every test gets its own contacts table on the support file, opened without positioning, and is
// skipped without a widget application.
class ContactsUiTest : public UiStoreFixture {
protected:
  void SetUp() override {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
      GTEST_SKIP() << "needs a widget application (run this test on its own)";
    contacts = std::make_unique<TMTable>(Db(), TStoreFile::Support, rtContact, rtContact);
    DeclareContactFields(*contacts);
    contacts->OpenUnpositioned();
  }

  // A mail folder with a contacts folder of its own.
  std::pair<int64_t, int64_t> FolderWithContacts(const std::string& name) {
    // Returns the new mail folder's key and the key of a contacts folder created for it.
    const int64_t mail = NewFolder(name);
    return {mail, CreateSupportFolder(Db(), rtContactsFolder, name + " contacts", mail)};
  }
  int64_t AddContact(int64_t folder, const std::string& name, const std::string& address, TVCard card = {}) {
    int64_t key = 0;
    // Each call starts with key 0, so SaveContact makes a new record and returns its key through
    // key.
    EXPECT_TRUE(SaveContact(*contacts, key, folder, {name, address, "", ""}, card));
    return key;
  }
  static QStringList Names(const QTreeWidget& list) {
    // Names are the first column of the list's top-level items, in list order.
    QStringList names;
    for (int i = 0; i < list.topLevelItemCount(); ++i) names << list.topLevelItem(i)->text(0);
    return names;
  }
  static void Select(QTreeWidget& list, const QStringList& names) {
    // Clears the selection first, so only the named contacts end up selected.
    list.clearSelection();
    for (int i = 0; i < list.topLevelItemCount(); ++i)
      if (names.contains(list.topLevelItem(i)->text(0))) list.topLevelItem(i)->setSelected(true);
  }

  std::unique_ptr<TMTable> contacts;
};

TEST_F(ContactsUiTest, SelectorSearchesAndAddsToTheCurrentField) {
  const auto [mail, own] = FolderWithContacts("Club");
  AddContact(kContactsFolderKey, "Smith, Jo", "jo@x.org");
  AddContact(kContactsFolderKey, "Joan", "joan@y.org");
  AddContact(kContactsFolderKey, "Jolly Noaddress", "");
  AddContact(own, "Lu Local", "lu@local.example");
  // To starts with an address, and CC is the current field.
  TMContactsEditBox to(Db()), cc(Db()), bcc(Db());
  to.setText("ann@example.org");

  TfrmContactsSelector s(Db(), mail);
  s.SetFields(&to, &cc, &bcc, TfrmContactsSelector::FieldCC);
  EXPECT_EQ(s.windowTitle(), "Select contacts");
  EXPECT_EQ(s.AddButton().toolTip(), "Add selected contacts to the current field");
  EXPECT_EQ(s.Box(TfrmContactsSelector::FieldTo).text(), "ann@example.org");
  EXPECT_EQ(s.Current(), TfrmContactsSelector::FieldCC);
  // Every contact of the folder's own contacts folder first, then the main ones.
  EXPECT_EQ(Names(s.List()).first(), "Lu Local");
  // A contact without an address is still listed.
  EXPECT_TRUE(Names(s.List()).contains("Jolly Noaddress"));
  // Search as you type: the contacts the address box would offer.
  s.SearchBox().setText("jo");
  // The search matches "jo" in names and in addresses.
  EXPECT_EQ(Names(s.List()), (QStringList{"Jolly Noaddress", "Joan", "Smith, Jo"}));

  // The selection in list order, each as a full address (the comma of a name
  // is quoted); a contact without an address is left out.
  Select(s.List(), {"Smith, Jo", "Joan", "Jolly Noaddress"});
  // The selected contacts are joined with "; ".
  s.AddButton().click();
  EXPECT_EQ(s.Box(TfrmContactsSelector::FieldCC).text(), "\"Joan\" <joan@y.org>; \"Smith, Jo\" <jo@x.org>");
  // Adding only the contact without an address leaves CC as it was.
  Select(s.List(), {"Jolly Noaddress"});
  s.AddSelected();
  EXPECT_EQ(s.Box(TfrmContactsSelector::FieldCC).text(), "\"Joan\" <joan@y.org>; \"Smith, Jo\" <jo@x.org>");

  // The field that had the focus last is the current one; text there is extended.
  QFocusEvent in(QEvent::FocusIn);
  // A focus-in event on the To box makes To the current field.
  QCoreApplication::sendEvent(&s.Box(TfrmContactsSelector::FieldTo), &in);
  EXPECT_EQ(s.Current(), TfrmContactsSelector::FieldTo);
  // The search "local" narrows the list to Lu Local, who is added after To's existing text with ";
  // ".
  s.SearchBox().setText("local");
  Select(s.List(), {"Lu Local"});
  s.AddSelected();
  EXPECT_EQ(s.Box(TfrmContactsSelector::FieldTo).text(), "ann@example.org; \"Lu Local\" <lu@local.example>");

  // reject writes nothing back, while accept on the same selector copies its boxes into the
  // caller's To and CC; BCC stays empty.
  s.reject();
  EXPECT_EQ(to.text(), "ann@example.org") << "Cancel leaves the caller's boxes";
  EXPECT_TRUE(cc.text().isEmpty());
  s.accept();
  EXPECT_EQ(to.text(), "ann@example.org; \"Lu Local\" <lu@local.example>");
  EXPECT_EQ(cc.text(), "\"Joan\" <joan@y.org>; \"Smith, Jo\" <jo@x.org>");
  EXPECT_TRUE(bcc.text().isEmpty());
}

TEST_F(ContactsUiTest, SelectorForOneLineShowsOnlyThatLine) {
  TMContactsEditBox to(Db());
  TfrmContactsSelector s(Db(), kInFolderKey);
  // Without CC and BCC boxes the requested BCC falls back to To, and the other two boxes are
  // hidden.
  s.SetFields(&to, nullptr, nullptr, TfrmContactsSelector::FieldBCC);
  EXPECT_EQ(s.Current(), TfrmContactsSelector::FieldTo);
  EXPECT_FALSE(s.Box(TfrmContactsSelector::FieldTo).isHidden());
  EXPECT_TRUE(s.Box(TfrmContactsSelector::FieldCC).isHidden());
  EXPECT_TRUE(s.Box(TfrmContactsSelector::FieldBCC).isHidden());
  s.accept();  // no CC or BCC box to write
}

TEST_F(ContactsUiTest, SelectorOpensTheContactEditor) {
  const auto [mail, own] = FolderWithContacts("Team");
  const int64_t existing = AddContact(own, "Rita Old", "rita@example.org");
  TfrmContactsSelector s(Db(), mail);
  std::vector<std::pair<int64_t, int64_t>> asked;
  int64_t made = 0;
  // The stub records each request: key 0 means a new contact, which it creates in the folder given
  // and returns; an existing key comes back as it is.
  s.EditContactRecord = [&](int64_t key, int64_t folder) -> std::optional<int64_t> {
    asked.emplace_back(key, folder);
    if (key != 0) return key;
    made = AddContact(folder, "Newt New", "newt@example.org");
    return made;
  };
  // A new contact is placed in the mail folder's own contacts folder.
  s.NewContact();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], (std::pair<int64_t, int64_t>{0, own})) << "a new contact goes to the folder's contacts";
  ASSERT_NE(s.List().currentItem(), nullptr);
  EXPECT_EQ(s.List().currentItem()->text(0), "Newt New") << "the new contact is listed and current";
  Select(s.List(), {"Rita Old"});
  // The current item decides which contact EditContact opens.
  s.List().setCurrentItem(s.List().selectedItems().first());
  s.EditContact();
  EXPECT_EQ(asked.back().first, existing);
}

TEST_F(ContactsUiTest, ContactEditorWritesTheContactAndItsCard) {
  const auto [mail, own] = FolderWithContacts("Family");
  (void)mail;
  // A new contact: trimmed fields, in the folder given.
  {
    // Key 0 makes a new contact in the folder given; fields are trimmed, and markup in the name is
    // kept as text, also as the card's formatted name.
    TFrmContactEdit e(Db(), 0, own);
    e.NameEdit().setText(" Max <b>Bold</b> ");
    e.EMailEdit().setText("max@example.org ");
    e.PhoneEdit().setText("555");
    e.WebSiteEdit().setText("http://max.example");
    e.accept();
    EXPECT_EQ(e.result(), QDialog::Accepted);
    const std::optional<TStoredContact> c = ReadContact(*contacts, e.Key());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->folder, own);
    EXPECT_EQ(c->fields, (TContactFields{"Max <b>Bold</b>", "max@example.org", "555", "http://max.example"}));
    EXPECT_EQ(c->card.Identification.FormattedName, "Max <b>Bold</b>");
  }
  // A stored contact from a card: the card's other properties are kept.
  TVCard card;
  // The card carries a name split into parts and a company, which the editor does not show but
  // must keep.
  card.Identification.Name = {"Smith", "Jo", "", "", ""};
  card.Business.Company.Name = "Acme";
  const int64_t key = AddContact(own, "Jo Smith", "jo@x.org", card);
  int asked = 0;
  QMessageBox::StandardButton answer = QMessageBox::No;
  auto open = [&] {
    auto e = std::make_unique<TFrmContactEdit>(Db(), key, 0);
    // AskSave counts the questions and returns whatever answer the test sets before closing.
    e->AskSave = [&](const QString& q) {
      EXPECT_EQ(q, "Save changes to this contact ?");
      ++asked;
      return answer;
    };
    return e;
  };
  {
    auto e = open();
    EXPECT_EQ(e->NameEdit().text(), "Jo Smith");
    e->reject();  // unchanged: no question
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(e->result(), QDialog::Rejected);
  }
  {
    auto e = open();
    e->show();
    // After a change, Cancel keeps the editor open, and No then closes it without writing, so the
    // stored phone stays empty.
    e->PhoneEdit().setText("111");
    answer = QMessageBox::Cancel;
    e->reject();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(e->isVisible()) << "Cancel keeps the editor open";
    answer = QMessageBox::No;
    e->reject();
    EXPECT_FALSE(e->isVisible());
    EXPECT_EQ(ReadContact(*contacts, key)->fields.phone, "");
    EXPECT_EQ(e->result(), QDialog::Rejected);
  }
  {
    auto e = open();
    // Yes while closing saves and turns the result into Accepted; the card's name parts and
    // company survive the write.
    e->PhoneEdit().setText("222");
    answer = QMessageBox::Yes;
    e->reject();
    EXPECT_EQ(e->result(), QDialog::Accepted);
    const std::optional<TStoredContact> c = ReadContact(*contacts, key);
    EXPECT_EQ(c->fields.phone, "222");
    EXPECT_EQ(c->card.Phone(), "222");
    EXPECT_EQ(c->card.Business.Company.Name, "Acme");
    EXPECT_EQ(c->card.Identification.Name.GivenName, "Jo");
  }
  // Deleted while it was open: the error is shown, nothing is written again.
  {
    // The record is deleted under an open editor; accept shows the error, does not accept, and
    // leaves the contact absent.
    auto e = open();
    QStringList errors;
    e->ShowError = [&](const QString& t) { errors << t; };
    ASSERT_TRUE(contacts->Locate(key));
    contacts->Delete();
    e->NameEdit().setText("Jo Ghost");
    e->accept();
    EXPECT_EQ(errors, QStringList{"The contact can no longer be found."});
    EXPECT_NE(e->result(), QDialog::Accepted);
    EXPECT_FALSE(ReadContact(*contacts, key));
  }
  // Opening an editor for the deleted key throws EVelmor.
  EXPECT_THROW(TFrmContactEdit(Db(), key, 0), EVelmor);
}

TEST_F(ContactsUiTest, ContactsFolderSelectorTakesOnlyContactsFolders) {
  const auto [mail, own] = FolderWithContacts("Pick");
  // Each case opens the dialog on a folder; Contacts takes only the contacts folder and Mail only
  // the mail folder. The view always has a current index even when nothing is chosen.
  for (auto [choice, key, takes] : {std::tuple{ui::TFolderChoice::Contacts, own, true},
                                    std::tuple{ui::TFolderChoice::Contacts, mail, false},
                                    std::tuple{ui::TFolderChoice::Mail, mail, true},
                                    std::tuple{ui::TFolderChoice::Mail, own, false}}) {
    ui::TFolderSelectDialog d(Signals(), key, "t", nullptr, choice);
    ASSERT_TRUE(d.View().currentIndex().isValid());
    EXPECT_EQ(d.Chosen().has_value(), takes) << int(choice) << " " << key;
  }
}

}  // namespace
}  // namespace velmor::test
