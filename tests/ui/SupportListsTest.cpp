// The main window's contacts and rules lists on a real store, offscreen: the
// folder kind chooses the list with its columns, menu and tool bar; new,
// open and delete reach the store; column layouts are kept per folder;
// dropped vCard files become contacts; rows dropped onto folders move or
// are deleted; the list follows contacts stored by another record set.
#include "Shots.h"
#include "ShowFolder.h"
#include "UiStoreFixture.h"

#include "contacts/Contacts.h"
#include "rules/Rules.h"
#include "store/StoreFolders.h"
#include "ui/MailListModel.h"
#include "ui/MainWindow.h"
#include "ui/contacts/ContactCommands.h"
#include "ui/contacts/ContactEdit.h"
#include "ui/folders/FolderUi.h"
#include "ui/lists/RecordListLayout.h"
#include "ui/lists/SupportList.h"
#include "ui/lists/SupportListModel.h"

#include <QAction>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeView>
#include <QUrl>

#include <fstream>

namespace velmor::test {
namespace {

using ui::TMainWindow;
using ui::lists::TSupportList;

// Each test gets its own main window and its own contacts record set, but the store under them is
// opened once for the whole suite. Anything a test writes stays for the tests after it, so each
// test makes its own uniquely named folders.
class SupportListsTest : public UiStoreFixture {
protected:
  // The skip comes before anything is built, so TearDown only resets a window that may be null.
  void SetUp() override {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
      GTEST_SKIP() << "needs a widget application (run this test on its own)";
    // A second record set over the contacts, apart from the window's list. Tests save through it
    // and check the store through it, so a row in the list and a record on disk are checked
    // separately.
    contacts = std::make_unique<TMTable>(Db(), TStoreFile::Support, rtContact, rtContact);
    DeclareContactFields(*contacts);
    contacts->OpenUnpositioned();
    window = std::make_unique<TMainWindow>(Signals());
    // The confirmation box is replaced so no modal question blocks the test. Every question is
    // recorded in order, and the current value of answer stands for Yes or No.
    window->Confirm = [this](const QString& q) {
      questions.append(q);
      return answer;
    };
  }
  // The window is dropped after each test, while the store stays open for the suite.
  void TearDown() override { window.reset(); }

  void ShowFolder(int64_t folder) { ShowFolderIn(*window, folder); }
  // key starts at 0 and is passed by reference, so the return value is whatever SaveContact leaves
  // in it. A failed save is reported but does not stop the test.
  int64_t AddContact(int64_t folder, const std::string& name, const std::string& address) {
    int64_t key = 0;
    EXPECT_TRUE(SaveContact(*contacts, key, folder, {name, address, "", ""}, {}));
    return key;
  }
  // Reads the display text of one column row by row in model order. Callers sort the result when
  // the list's order is not what they test.
  static QStringList Column(const TSupportList& list, int column) {
    QStringList texts;
    for (int r = 0; r < list.Model().rowCount(); ++r) texts << list.Model().index(r, column).data().toString();
    return texts;
  }
  // The status label is found by its "Total:" prefix. An empty string means no such label, which
  // fails the text comparisons.
  QString StatusText() {
    for (QLabel* l : window->statusBar()->findChildren<QLabel*>())
      if (l->text().startsWith(QStringLiteral("Total:"))) return l->text();
    return {};
  }
  // Titles are matched with their ampersand. A missing menu also gives false, so "hidden" and
  // "absent" look the same here.
  bool MenuShown(const QString& title) {
    for (QAction* a : window->menuBar()->actions())
      if (a->menu() && a->menu()->title() == title) return a->isVisible();
    return false;
  }
  // Locate goes through the fixture's record set, so a contact deleted through the list is checked
  // against the store itself.
  bool StoredContact(int64_t key) { return contacts->Locate(key); }

  std::unique_ptr<TMTable> contacts;
  std::unique_ptr<TMainWindow> window;
  QStringList questions;
  // Defaults to No, so an unexpected question never deletes anything.
  bool answer = false;
};

TEST_F(SupportListsTest, TheFolderKindChoosesTheListItsColumnsMenuAndToolBar) {
  const int64_t folder = CreateSupportFolder(Db(), rtContactsFolder, "Friends", kInFolderKey);
  AddContact(folder, "Jo <b>Smith</b>", "jo@example.org");
  AddContact(folder, "Ann Lee", "ann@example.org");
  ShowFolder(folder);

  TSupportList& list = window->ContactsList();
  EXPECT_EQ(window->CurrentListKind(), ui::TFolderKind::Contacts);
  auto* stack = window->findChild<QStackedWidget*>(QStringLiteral("ListStack"));
  ASSERT_TRUE(stack);
  EXPECT_EQ(stack->currentWidget(), &list.View());
  EXPECT_EQ(list.Model().headerData(0, Qt::Horizontal).toString(), "Full name");
  EXPECT_EQ(list.Model().headerData(1, Qt::Horizontal).toString(), "EMail account");
  EXPECT_EQ(list.View().header()->sectionSize(1), 200);
  QStringList names = Column(list, 0);
  names.sort();
  EXPECT_EQ(names, (QStringList{"Ann Lee", "Jo <b>Smith</b>"})) << "names are plain text";
  EXPECT_TRUE(MenuShown("Con&tacts"));
  EXPECT_FALSE(MenuShown("E&Mail"));
  EXPECT_FALSE(MenuShown("R&ules"));
  EXPECT_TRUE(list.ToolBar().isVisibleTo(window.get()));
  EXPECT_FALSE(window->findChild<QToolBar*>(QStringLiteral("MailToolBar"))->isVisibleTo(window.get()));
  EXPECT_FALSE(window->Action("Delete").isEnabled()) << "the mail commands rest";
  EXPECT_FALSE(window->Action("NewMail").isEnabled());
  // With two contacts and the first selected, Delete is enabled and the status reads 2 and 1.
  EXPECT_TRUE(list.DeleteAction().isEnabled()) << "the first contact is selected";
  EXPECT_EQ(StatusText(), "Total: 2, Selected: 1");

  // The rules folder shows the rules list; the mail folder the mail list.
  TRuleTable rules(Db());
  // The rule goes into the shared rules folder and is removed at the end, so later tests that
  // count rules there are not affected.
  TRule rule;
  rule.Folder = kRulesFolderKey;
  rule.Title = "Sort the club's mail";
  rules.Add(rule);
  ShowFolder(kRulesFolderKey);
  EXPECT_EQ(window->CurrentListKind(), ui::TFolderKind::Rules);
  EXPECT_EQ(stack->currentWidget(), &window->RulesList().View());
  EXPECT_EQ(window->RulesList().Model().headerData(0, Qt::Horizontal).toString(), "Title");
  EXPECT_TRUE(Column(window->RulesList(), 0).contains("Sort the club's mail"));
  EXPECT_TRUE(MenuShown("R&ules"));
  EXPECT_FALSE(MenuShown("Con&tacts"));
  // The contacts list's New action rests while another list is shown.
  EXPECT_FALSE(list.NewAction().isEnabled());
  ShowFolder(kInFolderKey);
  EXPECT_EQ(stack->currentWidget(), &window->MailView());
  EXPECT_TRUE(MenuShown("E&Mail"));
  EXPECT_FALSE(MenuShown("R&ules"));
  EXPECT_FALSE(window->RulesList().ToolBar().isVisibleTo(window.get()));
  rules.Remove(rule.RecKey);
}

TEST_F(SupportListsTest, ColumnLayoutsAreKeptPerFolder) {
  const int64_t a = CreateSupportFolder(Db(), rtContactsFolder, "Layout A", kInFolderKey);
  const int64_t b = CreateSupportFolder(Db(), rtContactsFolder, "Layout B", kInFolderKey);
  AddContact(a, "Jo", "jo@example.org");
  ShowFolder(a);
  QHeaderView& header = *window->ContactsList().View().header();
  // The width is changed on folder a; switching away must store it as a's own layout.
  header.resizeSection(1, 120);
  ShowFolder(b);
  // b has nothing saved, so the default 200 comes back and Loaded().own is false.
  EXPECT_EQ(header.sectionSize(1), 200) << "b has no layout of its own";
  EXPECT_FALSE(window->ContactsList().Layout().Loaded().own);
  ShowFolder(a);
  EXPECT_TRUE(window->ContactsList().Layout().Loaded().own);
  // Back on a, the saved 120 is restored and marked as a's own.
  EXPECT_EQ(header.sectionSize(1), 120);

  // The mail list's layout never lands in a contacts folder, nor the other way.
  ShowFolder(kInFolderKey);
  // The mail folder in between must not leave its layout in b: b still reports no own layout, and
  // nothing is stored for b.
  ShowFolder(b);
  EXPECT_FALSE(window->ContactsList().Layout().Loaded().own);
  EXPECT_TRUE(ui::lists::ReadLayoutBytes(Db(), b).empty());

  // The folder menu's "Sort by" offers the sort orders of the list shown.
  QMenu* sortBy = window->FolderUi().FolderMenu().findChild<QMenu*>(QStringLiteral("SortByMenu"));
  ASSERT_TRUE(sortBy);
  // Emitting aboutToShow fills the menu as opening it would, so its actions list the sort orders
  // of the list shown.
  emit sortBy->aboutToShow();
  QStringList orders;
  for (QAction* a : sortBy->actions()) orders << a->text();
  EXPECT_EQ(orders, (QStringList{"Full name", "EMail account"}));

  // The layout dialog from the folder menu's "&Layout.." acts on the list shown.
  bool asked = false;
  // Replacing RunDialog keeps the dialog from opening modally. Returning false acts as a cancel,
  // and asked proves the folder menu's Layout command reached the contacts list.
  window->ContactsList().Layout().RunDialog = [&](ui::lists::TLayoutDialog&) {
    asked = true;
    return false;
  };
  window->Action("Layout").trigger();
  EXPECT_TRUE(asked);
}

TEST_F(SupportListsTest, NewOpenAndDeleteContacts) {
  const int64_t folder = CreateSupportFolder(Db(), rtContactsFolder, "Desk contacts", kInFolderKey);
  ShowFolder(folder);
  TSupportList& list = window->ContactsList();
  ASSERT_EQ(list.Model().rowCount(), 0);
  EXPECT_EQ(StatusText(), "Total: 0, Selected: 0");
  // The editor, filled in as a user would.
  QString typed;
  // The edit hook builds the real contact editor and fills it as a user would. It gives back the
  // saved key, or nullopt when SaveRecord refuses, which stands for a cancelled edit.
  list.Edit = [&](int64_t key, int64_t in) -> std::optional<int64_t> {
    ui::contacts::TFrmContactEdit editor(Db(), key, in, {}, window.get());
    editor.NameEdit().setText(typed);
    editor.EMailEdit().setText("mo@example.org");
    if (!editor.SaveRecord()) return std::nullopt;
    return editor.Key();
  };
  typed = "Mo Reed";
  list.NewAction().trigger();
  // Settle lets the queued store notifications reach the model before its rows are counted.
  Settle();
  ASSERT_EQ(list.Model().rowCount(), 1);
  EXPECT_EQ(Column(list, 0), QStringList{"Mo Reed"});
  EXPECT_EQ(Column(list, 1), QStringList{"mo@example.org"});
  const std::vector<int64_t> selected = list.Selected();
  ASSERT_EQ(selected.size(), 1u) << "the new contact is selected";
  const int64_t mo = selected.front();

  // Enter or a double click opens the focused contact.
  typed = "Mo Reed-Hall";
  // Emitting activated is what Enter or a double click does. Changing typed first makes the
  // reopened editor rename Mo, which shows that the same record was edited.
  emit list.View().activated(list.Model().IndexOfKey(mo));
  Settle();
  EXPECT_EQ(Column(list, 0), QStringList{"Mo Reed-Hall"});

  // Delete asks; No keeps, Yes deletes for good.
  const int64_t al = AddContact(folder, "Al", "al@example.org");
  list.Reload();
  Settle();
  list.Select({mo, al});
  EXPECT_EQ(StatusText(), "Total: 2, Selected: 2");
  // With No as the answer and two contacts selected, the plural question is asked and nothing is
  // deleted.
  answer = false;
  list.DeleteAction().trigger();
  Settle();
  ASSERT_EQ(questions, QStringList{"Are you sure you want to remove the selected contacts from your system ?"});
  EXPECT_TRUE(StoredContact(mo));
  answer = true;
  // A single selection gives the singular wording, and Yes removes only Al.
  list.Select({al});
  list.DeleteAction().trigger();
  Settle();
  EXPECT_EQ(questions.last(), "Are you sure you want to remove this contact from your system ?");
  EXPECT_FALSE(StoredContact(al));
  EXPECT_TRUE(StoredContact(mo));
  EXPECT_EQ(Column(list, 0), QStringList{"Mo Reed-Hall"});
}

TEST_F(SupportListsTest, DroppedVCardFilesBecomeContactsAndTheListFollowsOtherSets) {
  const int64_t folder = CreateSupportFolder(Db(), rtContactsFolder, "Dropped", kInFolderKey);
  ShowFolder(folder);
  TSupportList& list = window->ContactsList();
  TTempDir tmp;
  // The upper-case ".VCF" extension and a second card without a VERSION line must still be read;
  // that gives two contacts from one file.
  const std::string card = tmp.Path() + "/lu.VCF";
  std::ofstream(card) << "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Lu Vance\r\nEMAIL;INTERNET:lu@example.org\r\nEND:VCARD\r\n"
                      << "BEGIN:VCARD\r\nFN:Kim Orr\r\nEMAIL:kim@example.org\r\nEND:VCARD\r\n";
  // A file that is not a card is dropped along with the card and must add nothing, so exactly two
  // rows are expected.
  const std::string other = tmp.Path() + "/notes.txt";
  std::ofstream(other) << "FN:Not a card\r\n";
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(card)), QUrl::fromLocalFile(QString::fromStdString(other))});
  // As a drag from the desktop arrives: it enters, then it is dropped.
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(list.View().viewport(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(list.View().viewport(), &drop);
  EXPECT_TRUE(drop.isAccepted());
  // Imported contacts reach the list through the event loop, so the test waits for the rows rather
  // than settling a fixed number of times.
  ASSERT_TRUE(ProcessUntil([&] { return list.Model().rowCount() == 2; }));
  QStringList addresses = Column(list, 1);
  addresses.sort();
  EXPECT_EQ(addresses, (QStringList{"kim@example.org", "lu@example.org"}));

  // A contact stored through another record set shows without a reload.
  TMDataSet& other_set = Dbi().TblContacts;
  other_set.Insert();
  other_set.SetFolderKey(folder);
  other_set.FieldByName(fld::FullName).SetAsString("Elsewhere");
  other_set.FieldByName(fld::EMailAccount).SetAsString("else@example.org");
  other_set.Post();
  ASSERT_TRUE(ProcessUntil([&] { return list.Model().rowCount() == 3; }));
  EXPECT_TRUE(Column(list, 0).contains("Elsewhere"));
}

// Contacts saved from a mail (the preview's header, the mail window) are
// written past the record sets; the shown contacts list still follows.
TEST_F(SupportListsTest, ContactsSavedFromAMailShowInTheOpenList) {
  const int64_t folder = CreateSupportFolder(Db(), rtContactsFolder, "Saved", kInFolderKey);
  ShowFolder(folder);
  TSupportList& list = window->ContactsList();
  const int before = list.Model().rowCount();
  // One address is saved, so the count is 1. The folder callback places the new contact in the
  // folder shown.
  EXPECT_EQ(velmor::ui::contacts::SaveAddressesAsContacts(Dbi(), kInFolderKey, "Nia Park <nia@example.org>",
                                                          [&](int64_t) { return std::optional<int64_t>(folder); }),
            1);
  ASSERT_TRUE(ProcessUntil([&] { return list.Model().rowCount() == before + 1; }));
  EXPECT_TRUE(Column(list, 1).contains("nia@example.org"));
}

TEST_F(SupportListsTest, RowsDroppedOntoFoldersMoveOrAreDeleted) {
  const int64_t from = CreateSupportFolder(Db(), rtContactsFolder, "From contacts", kInFolderKey);
  const int64_t to = CreateSupportFolder(Db(), rtContactsFolder, "To contacts", kInFolderKey);
  const int64_t jo = AddContact(from, "Jo", "jo@example.org");
  const int64_t al = AddContact(from, "Al", "al@example.org");
  ShowFolder(from);
  TSupportList& list = window->ContactsList();
  // Drops are refused onto the list's own folder and onto the rules folder. They are taken by
  // another contacts folder, by the recycle bin, and by the in folder, where the contacts are
  // addressed in a new mail.
  EXPECT_FALSE(list.TakesDrop(from)) << "not onto its own folder";
  EXPECT_FALSE(list.TakesDrop(kRulesFolderKey));
  EXPECT_TRUE(list.TakesDrop(to));
  EXPECT_TRUE(list.TakesDrop(kRecycleBinKey));
  EXPECT_TRUE(list.TakesDrop(kInFolderKey)) << "a new mail addressed to them";
  EXPECT_FALSE(window->RulesList().TakesDrop(to));

  // Moving Jo changes only its folder field; it leaves the list shown, and the tree's selection
  // goes back to from.
  list.Dropped({jo}, to);
  Settle();
  ASSERT_TRUE(contacts->Locate(jo));
  EXPECT_EQ(contacts->FieldByName(fld::Folder).AsInteger(), to);
  EXPECT_EQ(Column(list, 0), QStringList{"Al"});
  EXPECT_EQ(window->CurrentFolder(), from) << "the tree's selection returns";

  answer = true;
  // A drop onto the recycle bin deletes after the same question as the Delete command, not by
  // moving into the bin.
  list.Dropped({al}, kRecycleBinKey);
  Settle();
  EXPECT_EQ(questions, QStringList{"Are you sure you want to remove this contact from your system ?"});
  EXPECT_FALSE(StoredContact(al));
  EXPECT_EQ(list.Model().rowCount(), 0);
}

TEST_F(SupportListsTest, RulesAreDeletedAfterTheQuestion) {
  const int64_t folder = CreateSupportFolder(Db(), rtRulesFolder, "Desk rules", kInFolderKey);
  TRuleTable rules(Db());
  std::vector<int64_t> keys;
  for (const char* title : {"First rule", "Second rule", "Third rule"}) {
    TRule rule;
    rule.Folder = folder;
    rule.Title = title;
    keys.push_back(rules.Add(rule));
  }
  ShowFolder(folder);
  TSupportList& list = window->RulesList();
  ASSERT_EQ(list.Model().rowCount(), 3);
  // Three rules, with the first row selected as the list opens.
  EXPECT_EQ(StatusText(), "Total: 3, Selected: 1");
  // The wizard on Enter: here it renames the rule.
  list.Edit = [&](int64_t key, int64_t) -> std::optional<int64_t> {
    return EditRule(rules, key, [](TRule& r) {
             r.Title += " (edited)";
             return true;
           })
               ? std::optional<int64_t>(key)
               : std::nullopt;
  };
  emit list.View().activated(list.Model().IndexOfKey(keys[1]));
  Settle();
  EXPECT_TRUE(Column(list, 0).contains("Second rule (edited)"));

  // The first and third rules are selected while the edited second stays. The plural question is
  // asked, and only the second rule is left.
  list.Select({keys[0], keys[2]});
  answer = true;
  list.DeleteAction().trigger();
  Settle();
  EXPECT_EQ(questions, QStringList{"Are you sure you want to remove the selected rules from your system ?"});
  EXPECT_FALSE(rules.Find(keys[0]));
  EXPECT_FALSE(rules.Find(keys[2]));
  EXPECT_TRUE(rules.Find(keys[1]));
  EXPECT_EQ(Column(list, 0), QStringList{"Second rule (edited)"});
}

class SupportListsShotsTest : public SupportListsTest {
protected:
  // Shots are checked before the base SetUp, so no window or record set is built when shots are
  // not taken.
  void SetUp() override {
    VELMOR_SKIP_WITHOUT_SHOTS();
    SupportListsTest::SetUp();
  }
};

TEST_F(SupportListsShotsTest, MainWindowWithContactsAndRules) {
  const int64_t folder = CreateSupportFolder(Db(), rtContactsFolder, "Club contacts", kInFolderKey);
  // Markup and very long names and addresses show how the columns render and cut off their text in
  // the saved pictures.
  for (const auto& [name, address] :
       {std::pair{"Ann Example", "ann@example.org"}, std::pair{"Bert <i>Markup</i> Baker", "bert@example.org"},
        std::pair{"Chloe Long-Surname-Hyphenated", "chloe.long.surname@a-rather-long-domain.example"},
        std::pair{"Dan", "dan@example.org"}})
    AddContact(folder, name, address);
  TRuleTable rules(Db());
  std::vector<int64_t> keys;
  for (const char* title : {"Mail from ann@example.org into Friends", "Delete mail with [spam] in the subject",
                            "Add the vCard to Club contacts"}) {
    TRule rule;
    rule.Folder = kRulesFolderKey;
    rule.Title = title;
    keys.push_back(rules.Add(rule));
  }
  window->resize(1000, 600);
  ShowFolder(folder);
  SaveShot(*window, "lists-contacts");
  ShowFolder(kRulesFolderKey);
  SaveShot(*window, "lists-rules");
  // The rules in the shared rules folder are removed so later tests find it as before.
  for (int64_t key : keys) rules.Remove(key);
}

}  // namespace
}  // namespace velmor::test
