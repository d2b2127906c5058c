// The folder and mail properties windows on a real store: what they show,
// what "&OK" writes back, the support folders they create and delete, and
// that cancelling writes nothing. Deleting a folder clears the sent-mail
// targets that named it.
#include "UiStoreFixture.h"

#include "message/FolderCommands.h"
#include "message/FolderProperties.h"
#include "store/MTable.h"
#include "store/RecordFields.h"
#include "ui/FolderTreeModel.h"
#include "ui/MainWindow.h"
#include "ui/editor/ContactsEditBox.h"
#include "ui/folders/FolderUi.h"
#include "ui/properties/FolderPropsDialog.h"
#include "ui/properties/MailPropsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QMenuBar>
#include <QMenu>

namespace velmor::test {
namespace {

using ui::TFrmFolderProps;
using ui::TfrmEMailProps;

class PropertiesTest : public UiStoreFixture {
protected:
  // Every test starts with no accounts. Tests that need accounts call SetAccounts themselves and
  // clear them again at the end.
  void SetUp() override { SetAccounts({}); }

  // A missing folder fails the test through EXPECT_TRUE, but a default TFolderProps is still
  // returned, so the calling test can go on to its later checks.
  static TFolderProps Stored(int64_t folder) {
    std::optional<TFolderProps> p = LoadFolderProps(Db(), folder);
    EXPECT_TRUE(p.has_value());
    return p.value_or(TFolderProps{});
  }
  // This replaces all account rows. Every existing row is deleted first, then each pair is
  // inserted in the given order, and an empty real name is allowed.
  static void SetAccounts(const std::vector<std::pair<std::string, std::string>>& accounts) {
    TMTable t(Db(), TStoreFile::Support, rtAccount, rtAccount);
    DeclareAccountFields(t);
    t.Open();
    while (!t.Eof()) t.Delete();
    for (const auto& [real, address] : accounts) {
      t.Insert();
      t.FieldByName(fld::RealName).SetAsString(real);
      t.FieldByName(fld::EMailAccount).SetAsString(address);
      t.Post();
    }
  }
  // This inserts a record that has only its folder set and returns the new key. The table is
  // opened unpositioned because the function only inserts.
  static int64_t AddRecord(int recType, int64_t folder) {
    TMTable t(Db(), TStoreFile::Support, recType, recType);
    t.OpenUnpositioned();
    t.Insert();
    t.FieldByName(fld::Folder).SetAsInteger(folder);
    t.Post();
    return t.RecKey();
  }
  // The count is read with plain SQL instead of a TMTable, so it sees exactly what was written to
  // main.Support.
  static int64_t CountIn(int recType, int64_t folder) {
    TStoreStatement st(Db(), "SELECT COUNT(*) FROM main.Support WHERE RecType = ?1 AND Folder = ?2");
    st.Bind(1, static_cast<int64_t>(recType)).Bind(2, folder).Step();
    return st.Int(0);
  }
  // A dialog that answers questions with `yes` and records them.
  std::unique_ptr<TFrmFolderProps> Open(int64_t folder, bool yes = true) {
    // Confirm and ShowError are replaced so that no message box opens. Every question is recorded
    // in the order it is asked, and every error text is collected.
    auto d = std::make_unique<TFrmFolderProps>(Signals(), folder);
    d->Confirm = [this, yes](const QString& q) {
      questions << q;
      return yes;
    };
    d->ShowError = [this](const QString& text) { errors << text; };
    return d;
  }
  // These lists start empty for each test, because each test gets a new fixture.
  QStringList questions, errors;
};

TEST_F(PropertiesTest, MailFolderShowsStoredValuesAndWritesChangesBack) {
  const int64_t work = NewFolder("Work");
  const int64_t sent = NewFolder("Sent", work);
  TFolderProps p = Stored(work);
  p.keywords = "work,urgent";
  p.delKeywords = true;
  p.defTo = "Bob <bob@example.org>";
  p.moveSendMail = true;
  p.moveToFolder = sent;
  ASSERT_TRUE(StoreFolderProps(Mails(), p));

  // The folder path shown on the target button is written with backslashes and starts at "In", the
  // root that new folders go under.
  auto d = Open(work);
  ASSERT_TRUE(d->Loaded());
  EXPECT_EQ(d->windowTitle(), "Folder properties");
  EXPECT_EQ(d->EdName->text(), "Work");
  EXPECT_EQ(d->EdKeywords->text(), "work,urgent");
  EXPECT_TRUE(d->chkDelKeywords->isChecked());
  EXPECT_FALSE(d->chkAddKeywords->isChecked());
  EXPECT_EQ(d->CEdEditTo->text(), "Bob <bob@example.org>");
  EXPECT_TRUE(d->chkMoveSendMail->isChecked());
  EXPECT_EQ(d->BtnMoveFolder->text(), "In\\Work\\Sent");
  EXPECT_TRUE(d->BtnMoveFolder->isEnabled());
  // isVisibleTo is used because the dialog itself is never shown.
  EXPECT_FALSE(d->cmbDefAccount->isVisibleTo(d.get()));  // no account: nothing to choose
  ASSERT_NE(d->grpHasOwn, nullptr);
  // Only the recycle bin kind gets the empty-on-close box, so for a mail folder it is null.
  EXPECT_EQ(d->chkEmptyTrash, nullptr);

  // The target button follows the box; the chosen target is kept even when
  // the box is cleared.
  const int64_t rd = NewFolder("R&D");
  // The stub returns 0 only when no target is set. Here the current target is Sent, so the click
  // changes the target to R&D.
  d->ChooseFolder = [rd](int64_t current) -> std::optional<int64_t> { return current == 0 ? 0 : rd; };
  d->BtnMoveFolder->click();
  // The ampersand is doubled so that the "&" in "R&D" is displayed and does not turn into a
  // keyboard shortcut.
  EXPECT_EQ(d->BtnMoveFolder->text(), "In\\R&&D");  // the name as text, no mnemonic
  d->chkMoveSendMail->setChecked(false);
  EXPECT_FALSE(d->BtnMoveFolder->isEnabled());
  d->EdName->setText("Office");
  d->EdKeywords->setText("[office]");
  d->chkAddKeywords->setChecked(true);
  d->chkDontAddToRR->setChecked(true);
  d->CEdEditTo->setText("carol@example.org");
  // Clearing the box turns moveSendMail off, but moveToFolder keeps R&D, and delKeywords stays as
  // it was stored.
  d->accept();
  EXPECT_EQ(d->result(), QDialog::Accepted);

  const TFolderProps now = Stored(work);
  EXPECT_EQ(now.name, "Office");
  EXPECT_EQ(now.keywords, "[office]");
  EXPECT_TRUE(now.addKeywords);
  EXPECT_TRUE(now.delKeywords);
  EXPECT_TRUE(now.dontAddToRR);
  EXPECT_EQ(now.defTo, "carol@example.org");
  EXPECT_FALSE(now.moveSendMail);
  EXPECT_EQ(now.moveToFolder, rd);
  // No question is asked, because no support folder was removed.
  EXPECT_TRUE(questions.isEmpty());
}

TEST_F(PropertiesTest, CancelAndVanishedFolderWriteNothing) {
  const int64_t work = NewFolder("Work");
  const TFolderProps before = Stored(work);
  {
    auto d = Open(work);
    d->EdName->setText("Changed");
    d->EdKeywords->setText("x");
    d->ChkHasTrashcan->setChecked(true);
    d->reject();
  }
  EXPECT_EQ(Stored(work), before);
  EXPECT_EQ(SupportFolderOf(Db(), work, TSupportKind::Bin), 0);

  // The folder goes while the window is open: "&OK" stores nothing.
  auto d = Open(work);
  d->EdName->setText("Gone");
  // The folder is deleted while the window is still open. Accepting afterwards must neither bring
  // the folder back nor report an error.
  DeleteFolder(Mails(), work);
  d->accept();
  EXPECT_FALSE(LoadFolderProps(Db(), work).has_value());
  EXPECT_TRUE(errors.isEmpty());
}

TEST_F(PropertiesTest, OwnBinContactsAndRulesFoldersAreCreatedAndRemoved) {
  const int64_t work = NewFolder("Work");
  {
    auto d = Open(work);
    d->ChkHasTrashcan->setChecked(true);
    d->ChkHasContactsFolder->setChecked(true);
    d->ChkHasRulesFolder->setChecked(true);
    d->accept();
  }
  // SupportFolderOf returns the key of the support folder, or 0 when there is none.
  const int64_t bin = SupportFolderOf(Db(), work, TSupportKind::Bin);
  const int64_t contacts = SupportFolderOf(Db(), work, TSupportKind::Contacts);
  const int64_t rules = SupportFolderOf(Db(), work, TSupportKind::Rules);
  ASSERT_NE(bin, 0);
  ASSERT_NE(contacts, 0);
  ASSERT_NE(rules, 0);
  // Each support folder is named after its owner, followed by ": " and the kind.
  EXPECT_EQ(Stored(bin).name, "Work: Recycle bin");
  EXPECT_EQ(Stored(contacts).name, "Work: Contacts folder");
  EXPECT_EQ(Stored(rules).name, "Work: Rules folder");
  EXPECT_EQ(GetTrashCan(Db(), work), bin);  // mail deleted in Work goes there

  // Each support folder is given one item of content, so the tests can show whether deleting
  // removes the contents too.
  AddRecord(rtContact, contacts);
  AddRecord(rtRule, rules);
  const int64_t binned = AddMail(bin, "deleted");
  // Answering No keeps each support folder and what it holds.
  {
    auto d = Open(work, /*yes=*/false);
    EXPECT_TRUE(d->ChkHasContactsFolder->isChecked());
    d->ChkHasTrashcan->setChecked(false);
    d->ChkHasContactsFolder->setChecked(false);
    d->ChkHasRulesFolder->setChecked(false);
    d->accept();
  }
  // The questions come in the order contacts, rules, bin. That is not the order in which the boxes
  // were cleared.
  ASSERT_EQ(questions.size(), 3);
  EXPECT_EQ(questions[0], "Are you sure you want to remove this Contacts folder and its contents from your system ?");
  EXPECT_EQ(questions[1], "Are you sure you want to remove this Rules folder and its contents from your system ?");
  EXPECT_EQ(questions[2], "Are you sure you want to remove this Recycle bin and its contents from your system ?");
  EXPECT_EQ(SupportFolderOf(Db(), work, TSupportKind::Contacts), contacts);
  EXPECT_EQ(CountIn(rtContact, contacts), 1);

  // Yes deletes the contents and the folders; the bin's mail for good. A
  // folder whose sent mail went to the removed bin loses that target.
  const int64_t other = NewFolder("Other");
  // "Other" sends its mail to Work's bin, so removing the bin must also clear this target.
  TFolderProps po = Stored(other);
  po.moveSendMail = true;
  po.moveToFolder = bin;
  StoreFolderProps(Mails(), po);
  {
    auto d = Open(work, /*yes=*/true);
    d->ChkHasTrashcan->setChecked(false);
    d->ChkHasContactsFolder->setChecked(false);
    d->ChkHasRulesFolder->setChecked(false);
    d->accept();
  }
  for (TSupportKind kind : kSupportKinds) EXPECT_EQ(SupportFolderOf(Db(), work, kind), 0);
  EXPECT_EQ(CountIn(rtContact, contacts), 0);
  EXPECT_EQ(CountIn(rtRule, rules), 0);
  // Locate fails because the binned mail is deleted outright, not moved to another bin.
  EXPECT_FALSE(Mails().Locate(binned));
  // Without its own bin, mail deleted in Work falls back to the global recycle bin.
  EXPECT_EQ(GetTrashCan(Db(), work), kRecycleBinKey);
  EXPECT_EQ(Stored(other).moveToFolder, 0);
}

TEST_F(PropertiesTest, KindsShowTheirOwnParts) {
  auto root = Open(kInFolderKey);
  EXPECT_EQ(root->grpHasOwn, nullptr);  // "In" never owns support folders
  ASSERT_NE(root->EdKeywords, nullptr);

  auto bin = Open(kRecycleBinKey);
  // The bin has no keywords field, so the keywords edit is null for this kind.
  EXPECT_EQ(bin->EdKeywords, nullptr);
  ASSERT_NE(bin->chkEmptyTrash, nullptr);
  EXPECT_EQ(bin->chkEmptyTrash->text(), "&Empty contence on close");
  bin->chkEmptyTrash->setChecked(true);
  bin->accept();
  EXPECT_TRUE(Stored(kRecycleBinKey).emptyTrash);
  // emptyTrash is stored back as false, so the global bin is left as it was before this test.
  TFolderProps p = Stored(kRecycleBinKey);
  p.emptyTrash = false;
  StoreFolderProps(Mails(), p);

  auto contacts = Open(kContactsFolderKey);
  EXPECT_EQ(contacts->EdKeywords, nullptr);
  EXPECT_EQ(contacts->chkEmptyTrash, nullptr);
  EXPECT_EQ(contacts->EdName->text(), "Contacts");
  // The name field is limited to 500 characters.
  EXPECT_EQ(contacts->EdName->maxLength(), 500);

  // An empty name is refused and the window stays open.
  contacts->EdName->setText("  ");
  // A name that is only spaces counts as empty. The window reports one error through ShowError and
  // stores nothing.
  contacts->accept();
  EXPECT_EQ(errors.size(), 1);
  EXPECT_EQ(Stored(kContactsFolderKey).name, "Contacts");
}

TEST_F(PropertiesTest, DefaultAccountBox) {
  const int64_t work = NewFolder("Work");
  // One account: no box, and "&OK" stores that account.
  SetAccounts({{"Ann", "ann@example.org"}});
  {
    // With exactly one account the box stays hidden, yet accepting still stores that account's
    // address.
    auto d = Open(work);
    EXPECT_FALSE(d->cmbDefAccount->isVisibleTo(d.get()));
    d->accept();
  }
  EXPECT_EQ(Stored(work).defAccount, "ann@example.org");

  // Several: "[Default]" first; the stored address picked ignoring case; an
  // address of no account opens with "[Default]".
  SetAccounts({{"Ann", "ann@example.org"}, {"", "work@example.org"}});
  TFolderProps p = Stored(work);
  p.defAccount = "Someone <WORK@Example.org>";
  StoreFolderProps(Mails(), p);
  {
    auto d = Open(work);
    ASSERT_TRUE(d->cmbDefAccount->isVisibleTo(d.get()));
    // The box holds three entries: "[Default]" plus one entry for each of the two accounts.
    ASSERT_EQ(d->cmbDefAccount->count(), 3);
    EXPECT_EQ(d->cmbDefAccount->itemText(0), "[Default]");
    // The accounts in the store's order.
    const int work = d->cmbDefAccount->findText("work@example.org");
    EXPECT_GT(work, 0);
    // An account with a real name is listed as "Real (address)", and one without a real name is
    // listed by its address alone.
    EXPECT_GT(d->cmbDefAccount->findText("Ann (ann@example.org)"), 0);
    EXPECT_EQ(d->cmbDefAccount->currentIndex(), work);
    // Choosing "[Default]" stores an empty default account.
    d->cmbDefAccount->setCurrentIndex(0);
    d->accept();
  }
  EXPECT_EQ(Stored(work).defAccount, "");
  p = Stored(work);
  p.defAccount = "nobody@example.org";
  StoreFolderProps(Mails(), p);
  // An address that belongs to no account selects "[Default]", which is index 0.
  EXPECT_EQ(Open(work)->cmbDefAccount->currentIndex(), 0);
  SetAccounts({});
}

TEST_F(PropertiesTest, DeletingAFolderClearsSentMailTargetsNamingIt) {
  const int64_t a = NewFolder("A");
  const int64_t b = NewFolder("B");
  const int64_t below = NewFolder("Below", b);
  const int64_t keep = NewFolder("Keep");
  TFolderProps pa = Stored(a);
  pa.moveSendMail = true;
  pa.moveToFolder = below;  // a folder below the one deleted
  StoreFolderProps(Mails(), pa);
  TFolderProps pk = Stored(keep);
  pk.moveSendMail = true;
  pk.moveToFolder = a;  // not deleted: stays
  StoreFolderProps(Mails(), pk);

  // Deleting B also removes "Below", so A's target is cleared. Keep's target A is not deleted, so
  // it stays.
  DeleteFolder(Mails(), b);
  EXPECT_EQ(Stored(a).moveToFolder, 0);
  EXPECT_EQ(Stored(keep).moveToFolder, a);
  // A new folder that happens to get a free key is no target of anything.
  TMTable t(Db(), TStoreFile::Support, rtMailFolder, rtMailFolder);
  // The row is read directly from the table with the mail-folder fields declared, so the cleared
  // target is seen exactly as stored.
  DeclareFolderFields(t, TFolderFieldSet::MailFolders);
  t.OpenUnpositioned();
  ASSERT_TRUE(t.Locate(a));
  // A cleared target reads as no value at all, rather than as a folder key.
  EXPECT_FALSE(MoveToFolderKey(t).has_value());
}

TEST_F(PropertiesTest, MailPropertiesShowTheStoredMailAsPlainText) {
  const int64_t folder = NewFolder("Mail");
  // The subject contains both a tag and an entity, to show that neither is interpreted.
  const int64_t received = AddMail(folder, "<b>Budget</b> &amp;");
  Mails().Locate(received);
  Mails().Edit();
  Mails().FieldByName(fld::Receiver).SetAsString("me@example.org");
  Mails().FieldByName(fld::Header).SetAsString("From: <b>Ann</b>\r\nTo: me@example.org\r\nSubject: x");
  Mails().FieldByName(fld::CreateDateTime).SetAsFloat(45001.5);
  Mails().Post();

  TfrmEMailProps r(Db(), received, QFont());
  ASSERT_TRUE(r.Loaded());
  EXPECT_EQ(r.windowTitle(), "EMail properties");
  // The subject label uses PlainText, so the tag and the entity are shown literally.
  EXPECT_EQ(r.lblSubject->textFormat(), Qt::PlainText);
  EXPECT_EQ(r.lblSubject->text(), "<b>Budget</b> &amp;");
  // The From label does not come from the header's From line, which reads "<b>Ann</b>".
  EXPECT_EQ(r.lblFrom->text(), "Ann Example <ann@example.org>");
  EXPECT_EQ(r.lblTo->text(), "me@example.org");
  EXPECT_EQ(r.lblReceived->text(), "This EMail was received.");
  EXPECT_EQ(r.lblDate1Caption->text(), "Send on (in local time)");
  EXPECT_EQ(r.lblDate2Caption->text(), "Locally received on");
  EXPECT_FALSE(r.lblDate1->text().isEmpty());
  EXPECT_FALSE(r.lblDate2->text().isEmpty());
  EXPECT_TRUE(r.EdHeader->isReadOnly());
  // The three CRLF-separated header lines become three text blocks.
  ASSERT_EQ(r.EdHeader->document()->blockCount(), 3);
  EXPECT_EQ(r.EdHeader->document()->firstBlock().text(), "From: <b>Ann</b>");
  EXPECT_GE(r.minimumWidth(), 320);
  EXPECT_GE(r.minimumHeight(), 320);

  Mails().Locate(received);
  Mails().Edit();
  // With Received false, the window switches to the texts and date captions for a sent mail.
  Mails().FieldByName(fld::Received).SetAsBoolean(false);
  Mails().Post();
  TfrmEMailProps s(Db(), received, QFont());
  EXPECT_EQ(s.lblReceived->text(), "This EMail was send.");
  EXPECT_EQ(s.lblDate1Caption->text(), "Send on");
  EXPECT_EQ(s.lblDate2Caption->text(), "Created on");

  // A key with no mail behind it gives a window that reports it is not loaded.
  EXPECT_FALSE(TfrmEMailProps(Db(), 999999, QFont()).Loaded());
}

TEST_F(PropertiesTest, MainWindowOffersTheCommandsAndRebuildsTheTreeAfterOk) {
  const int64_t folder = NewFolder("Projects");
  ui::TMainWindow window(Signals());
  // Confirm is stubbed so that no question blocks the test.
  window.Confirm = [](const QString&) { return true; };
  // This collects the item texts of the top-level menu with the given title, keeping its
  // ampersands.
  auto texts = [&](const QString& menu) {
    QStringList out;
    for (QAction* a : window.menuBar()->actions())
      if (a->menu() && a->menu()->title() == menu)
        for (QAction* item : a->menu()->actions()) out << item->text();
    return out;
  };
  // The Folder menu entry ends in two dots, the EMail entry in three. The "&&" in the Help entry
  // stands for one literal ampersand.
  EXPECT_TRUE(texts("Fo&lder").contains("&Properties.."));
  EXPECT_TRUE(texts("E&Mail").contains("&Properties..."));
  EXPECT_TRUE(texts("&Configure").contains("&Signatures..."));
  EXPECT_TRUE(texts("&Help").contains("&Tips && Tricks..."));

  window.SelectFolder(folder);
  // The timer is queued before the trigger. It fires inside the modal dialog's own event loop,
  // where the dialog is the active modal widget, and accepts it.
  QTimer::singleShot(0, [] {
    auto* d = qobject_cast<TFrmFolderProps*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    d->EdName->setText("Plans");
    d->accept();
  });
  window.Action("FolderProperties").trigger();
  // After OK the tree shows the new name, and the same folder stays selected.
  const QModelIndex i = window.FolderModel().IndexOfKey(folder);
  EXPECT_EQ(i.siblingAtColumn(ui::TFolderTreeModel::NameColumn).data().toString(), "Plans");
  EXPECT_EQ(window.CurrentFolder(), folder);
}

}  // namespace
}  // namespace velmor::test
