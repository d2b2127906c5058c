// Pictures of the contacts windows for looking at them: the contacts
// selector with a search, the contact editor, and a received mail with a
// vCard in the mail window's view mode. Saved only when VELMOR_SHOT_DIR names
// a directory (run under Xvfb); the application is made by CommShotsTest.cpp.
#include "Shots.h"

#include "contacts/Contacts.h"
#include "store/MTable.h"
#include "store/RecordFields.h"
#include "ui/MainWindow.h"
#include "ui/contacts/ContactEdit.h"
#include "ui/contacts/ContactsSelector.h"
#include "ui/editor/ContactsEditBox.h"
#include "ui/editor/EditController.h"
#include "ui/editor/MailEdit.h"

#include <QLineEdit>
#include <QTreeWidget>

namespace velmor::test {
namespace {

class ContactsShotsTest : public UiStoreFixture {
protected:
  void SetUp() override { VELMOR_SKIP_WITHOUT_SHOTS(); }
};

TEST_F(ContactsShotsTest, SelectorEditorAndViewMode) {
  // A contacts table on the support file, with five contacts, among them a very long domain and a
  // name with markup, so the pictures show how these display.
  TMTable contacts(Db(), TStoreFile::Support, rtContact, rtContact);
  DeclareContactFields(contacts);
  contacts.OpenUnpositioned();
  for (auto [name, address] : {std::pair{"Bob Builder", "bob@example.org"}, std::pair{"Carla Jones", "carla@example.org"},
                               std::pair{"Dora Explorer", "dora@travel.example"},
                               std::pair{"Jo Smith", "jo.smith@a-very-long-domain-name.example.org"},
                               std::pair{"Joan <script>", "joan@example.org"}}) {
    int64_t key = 0;
    // The key starts at 0 for each contact, which stores it as a new record.
    SaveContact(contacts, key, kContactsFolderKey, {name, address, "", ""}, {});
  }
  ui::editor::TMContactsEditBox to(Db()), cc(Db()), bcc(Db());
  to.setText("ann@example.org");
  ui::contacts::TfrmContactsSelector s(Db(), kInFolderKey);
  // CC is made the current field, so contacts added from the selector go there.
  s.SetFields(&to, &cc, &bcc, ui::contacts::TfrmContactsSelector::FieldCC);
  SaveShot(s, "contacts-selector");
  // The search "jo" narrows the list, and every match is then added to the current field before
  // the second picture.
  s.SearchBox().setText("jo");
  s.List().selectAll();
  s.AddSelected();
  SaveShot(s, "contacts-selector-search");

  int64_t key = 0;
  TVCard card;
  card.Business.Company.Name = "Acme";
  // Carla is saved once more, with phone, web site and a card naming a company, as a new record;
  // the editor below opens that record.
  SaveContact(contacts, key, kContactsFolderKey, {"Carla Jones", "carla@example.org", "+1 555 0100", "https://carla.example"},
              card);
  ui::contacts::TFrmContactEdit edit(Db(), key, 0);
  SaveShot(edit, "contact-editor");

  ui::TMainWindow window(Signals());
  TMDataTree& m = Mails();
  // A received mail in the In folder with a vCard attachment, opened by the window's mail editors,
  // which gives the view mode.
  m.Insert();
  m.SetFolderKey(kInFolderKey);
  m.FieldByName(fld::Sender).SetAsString("Bob Builder <bob@example.org>");
  m.FieldByName(fld::Receiver).SetAsString("Ann Example <ann@example.org>");
  m.FieldByName(fld::Subject).SetAsString("[fair] My new address");
  m.FieldByName(fld::Text).SetAsString("Hello Ann,\r\nmy card is attached.\r\nBob");
  m.FieldByName(fld::Format).SetAsInteger(3);
  m.FieldByName(fld::Received).SetAsBoolean(true);
  m.FieldByName(fld::Attachments).SetAsBoolean(true);
  m.FieldByName(fld::SendDateTime).SetAsFloat(46000.4);
  m.Post();
  const int64_t src = m.GetRecKey();
  AddAttachment(src, 0, "bob.vcf", "BEGIN:VCARD\r\nFN:Bob Builder\r\nEND:VCARD\r\n");
  ui::editor::TfrmMailEdit* e = window.MailEditors().OpenRecord(src, kInFolderKey);
  ASSERT_NE(e, nullptr);
  e->resize(760, 420);
  SaveShot(*e, "editor-view-contacts");
  e->close();
  // A new mail addressed to bob, shown for selecting contacts.
  ui::editor::TfrmMailEdit* n = window.MailEditors().NewRecord(kInFolderKey, {"bob@example.org", "", "", "Hi", "", {}});
  ASSERT_NE(n, nullptr);
  n->resize(760, 420);
  SaveShot(*n, "editor-new-select");
  n->SetChanged(false);
  n->close();
}

}  // namespace
}  // namespace velmor::test
