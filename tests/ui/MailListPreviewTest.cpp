// The mail list in the main window on a real store, offscreen: the short
// preview text under unread mail (switched by the folder's layout), pages of
// mail read as the list's end comes into view, a range
// selection to the end or of everything covering mail never read into the
// list, the Recently Received drop-down showing (and with "OpenOnSelect"
// opening) mail far down its folder, and the preview header's "&Save selected
// as contacts".
#include "UiStoreFixture.h"

#include "contacts/Contacts.h"
#include "message/MailCommands.h"
#include "message/PreviewText.h"
#include "store/RecentlyReceived.h"
#include "store/FolderMail.h"
#include "store/MTable.h"
#include "store/RecordFields.h"
#include "ui/MailListModel.h"
#include "ui/MainWindow.h"
#include "ui/editor/EditController.h"
#include "ui/editor/MailEdit.h"
#include "ui/folders/FolderUi.h"
#include "ui/folders/RecentlyReceivedPopup.h"
#include "ui/folders/RecentlyReceivedModel.h"
#include "ui/lists/ColLayout.h"
#include "ui/lists/LayoutDialog.h"
#include "ui/lists/LayoutStore.h"
#include "ui/lists/MailListLayout.h"
#include "ui/preview/EMailHeaderLabel.h"
#include "ui/preview/MailPreview.h"

#include <QHeaderView>
#include <QTest>
#include <QTreeView>

#include <map>

namespace velmor::test {
namespace {

class MailListPreviewTest : public UiStoreFixture {
protected:
  void SetUp() override {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
      GTEST_SKIP() << "needs a widget application (run this test on its own)";
    window = std::make_unique<ui::TMainWindow>(Signals());
    window->Confirm = [](const QString&) { return true; };
    window->resize(1000, 700);
  }
  void TearDown() override { window.reset(); }
  void Open(int64_t folder) {
    window->FolderUi().ReloadTree();
    window->SelectFolder(folder);
    Settle();
  }
  static int64_t MailWithBody(int64_t folder, const std::string& subject, bool unread, const std::string& body,
                              int64_t parent = 0) {
    const int64_t key = AddMail(folder, subject, unread, parent);
    TMDataTree& m = Mails();
    EXPECT_TRUE(m.Locate(key));
    m.Edit();
    m.FieldByName(fld::Text).SetAsString(body);
    m.Post();
    return key;
  }
  // Turns the folder's "Show preview for unread EMail" on or off through the
  // layout dialog, as the user does.
  void SetPreview(bool on) {
    window->ListLayout().RunDialog = [on](ui::lists::TLayoutDialog& d) {
      d.findChild<QWidget*>(QStringLiteral("PreviewUnread"))->setProperty("checked", on);
      return true;
    };
    window->ListLayout().EditLayout();
    Settle();
  }
  QString Preview(int64_t key) { return window->MailModel().IndexOfKey(key).data(ui::TMailListModel::PreviewRole).toString(); }
  int Height(int64_t key) { return window->MailView().visualRect(window->MailModel().IndexOfKey(key)).height(); }
  static bool Unread(int64_t key) {
    return Mails().Locate(key) && Mails().FieldByName(fld::Unread).AsBoolean();
  }

  std::unique_ptr<ui::TMainWindow> window;
};

TEST_F(MailListPreviewTest, UnreadMailShowsTheStartOfItsBodyWhenTheFolderAsksForIt) {
  const int64_t f = NewFolder("Preview"), other = NewFolder("Elsewhere");
  const std::string html = "<p>Dear Ann,</p>\r\n<p>the &quot;minutes&quot; of the\tmeeting are attached; "
                           "please read them before Friday and tell me what you think of the plan.</p>";
  const std::string longBody(5000, 'x');
  const int64_t unread = MailWithBody(f, "Minutes", true, html);
  const int64_t read = MailWithBody(f, "Old news", false, "Nothing new here.");
  const int64_t big = MailWithBody(f, "Big", true, longBody);
  const int64_t top = MailWithBody(f, "Thread", false, "The start.");
  const int64_t answer = MailWithBody(f, "Re: Thread", true, "An unread answer.", top);
  window->show();
  Open(f);
  QTreeView& view = window->MailView();
  ui::TMailListModel& model = window->MailModel();

  // Off by default: no text, rows of one height.
  EXPECT_FALSE(model.PreviewUnread());
  EXPECT_EQ(Preview(unread), QString());
  EXPECT_TRUE(view.uniformRowHeights());

  SetPreview(true);
  EXPECT_TRUE(model.PreviewUnread());
  EXPECT_FALSE(view.uniformRowHeights());
  EXPECT_EQ(Preview(unread).toStdString(), MakePreviewText(html));
  EXPECT_EQ(Preview(read), QString()) << "read mail shows none";
  EXPECT_EQ(Preview(big).toStdString(), MakePreviewText(longBody));
  view.expand(model.IndexOfKey(top));
  Settle();
  EXPECT_EQ(Preview(answer), QStringLiteral("An unread answer."));
  // The row grows by its lines; read rows keep one line.
  const int lines = static_cast<int>(Preview(unread).count(QLatin1Char('\n'))) + 1;
  EXPECT_GE(lines, 2);
  EXPECT_GE(Height(unread), Height(read) + lines * QFontMetrics(view.font()).lineSpacing());
  EXPECT_EQ(Height(top), Height(read));
  // Reading only the start of the body leaves the field reading whole bodies.
  ASSERT_TRUE(Dbi().TblLstEMail.Locate(big));
  EXPECT_EQ(Dbi().TblLstEMail.FieldByName(fld::Text).AsString().size(), longBody.size());

  // Read mail loses its text and its extra lines.
  MarkMail(Mails(), {unread}, false);
  Settle();
  EXPECT_EQ(Preview(unread), QString());
  EXPECT_EQ(Height(unread), Height(read));

  // The folder keeps the setting; texts are kept per folder only.
  EXPECT_GT(model.PreviewTexts().Count(), 0u);
  window->SelectFolder(other);
  Settle();
  EXPECT_EQ(model.PreviewTexts().Count(), 0u);
  window->SelectFolder(f);
  Settle();
  EXPECT_TRUE(model.PreviewUnread());
  EXPECT_EQ(Preview(big).toStdString(), MakePreviewText(longBody));
  SetPreview(false);
  EXPECT_EQ(Preview(big), QString());
  EXPECT_TRUE(view.uniformRowHeights());
}

TEST_F(MailListPreviewTest, SelectingToTheEndOrEverythingCoversMailNeverReadIntoTheList) {
  const int64_t f = NewFolder("Many");
  const int count = 2 * ui::TMailListModel::kPageSize + 44;
  std::vector<int64_t> keys;
  for (int i = 0; i < count; ++i) keys.push_back(AddMail(f, "mail " + std::to_string(i), true));
  window->show();
  Open(f);
  QTreeView& view = window->MailView();
  ui::TMailListModel& model = window->MailModel();
  // The list reads a page when its end comes into view, not on its own.
  EXPECT_EQ(model.rowCount(), ui::TMailListModel::kPageSize);
  view.scrollToBottom();
  Settle();
  EXPECT_EQ(model.rowCount(), 2 * ui::TMailListModel::kPageSize);
  view.scrollToTop();
  Settle();

  // Shift+End from the first row: every mail, then marked read.
  view.setFocus();
  view.setCurrentIndex(model.index(0, 0));
  QTest::keyClick(&view, Qt::Key_End, Qt::ShiftModifier);
  Settle();
  EXPECT_EQ(window->SelectedMail().size(), keys.size());
  window->MarkSelected(false);
  Settle();
  int unread = 0;
  for (int64_t k : keys) unread += Unread(k) ? 1 : 0;
  EXPECT_EQ(unread, 0);

  // Select all in a folder shown afresh, then delete: the folder is empty.
  window->SelectFolder(1);
  Settle();
  window->SelectFolder(f);
  ASSERT_LT(model.rowCount(), count);
  QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
  Settle();
  EXPECT_EQ(window->SelectedMail().size(), keys.size());
  window->DeleteSelected();
  Settle();
  EXPECT_EQ(MailKeysOfFolder(Db(), f).size(), 0u);
}

TEST_F(MailListPreviewTest, RecentlyReceivedShowsMailFarDownItsFolderAndOpensItWithOpenOnSelect) {
  const int64_t f = NewFolder("Deep");
  std::vector<int64_t> keys;
  for (int i = 0; i < ui::TMailListModel::kPageSize * 2 + 10; ++i) keys.push_back(AddMail(f, "m " + std::to_string(i)));
  TRRSettings settings;
  window->FolderUi().UseRRSettings(settings, {});
  window->show();
  window->FolderUi().ReloadTree();
  Settle();
  // A mail the list has not read right after opening the folder.
  window->SelectFolder(f);
  int64_t far = 0;
  for (int64_t k : keys)
    if (!window->MailModel().IndexOfKey(k).isValid()) far = k;
  ASSERT_NE(far, 0);
  Open(1);
  ui::folders::TFolderUi& ui = window->FolderUi();
  ui.ShowRecentlyReceived();
  ui::folders::TRecentlyReceivedPopup* popup = ui.RecentlyReceivedPopup();
  ASSERT_TRUE(popup);
  popup->hide();
  ui::editor::TEMailEditController& editors = window->MailEditors();

  // Shown selected in its folder, not opened.
  emit popup->mailChosen(f, far);
  Settle();
  EXPECT_EQ(window->CurrentFolder(), f);
  EXPECT_EQ(window->SelectedMail(), std::vector<int64_t>{far});
  EXPECT_TRUE(editors.Editors().empty());

  settings.OpenOnSelect = true;
  emit popup->mailChosen(f, keys[1]);
  Settle();
  EXPECT_EQ(window->SelectedMail(), std::vector<int64_t>{keys[1]});
  ASSERT_EQ(editors.Editors().size(), 1u);
  EXPECT_EQ(editors.Editors().front()->Key(), keys[1]);
  for (auto* editor : editors.Editors()) editor->close();
  Settle();
}

TEST_F(MailListPreviewTest, RecentlyReceivedColumnsFollowTheStoredLayoutAndKeepChanges) {
  using ui::folders::TRecentlyReceivedModel;
  namespace lists = ui::lists;
  const int64_t f = NewFolder("RR layout");
  const int64_t key = AddMail(f, "Entry");
  Dbi().RecentlyReceived().Add(key);
  // Sender shown, the date third with the time in am/pm, a wide correspondent.
  lists::TColLayout stored = lists::TColLayout::Defaults(lists::RRLayoutSet());
  std::swap(stored.columns[2], stored.columns[8]);
  stored.columns[3].visible = true;  // Sender
  stored.columns[5].width = 150;     // Correspondent
  stored.columns[2].tag = 5;         // Date
  ASSERT_TRUE(lists::WriteRRLayoutBytes(Db(), stored.Write()));
  window->show();
  Open(f);
  window->FolderUi().ShowRecentlyReceived();
  ui::folders::TRecentlyReceivedPopup* popup = window->FolderUi().RecentlyReceivedPopup();
  ASSERT_TRUE(popup);
  QHeaderView& header = *popup->View().header();
  EXPECT_EQ(header.visualIndex(TRecentlyReceivedModel::DateColumn), 2);
  EXPECT_FALSE(header.isSectionHidden(TRecentlyReceivedModel::SenderColumn));
  EXPECT_TRUE(header.isSectionHidden(TRecentlyReceivedModel::CCColumn));
  EXPECT_EQ(header.sectionSize(TRecentlyReceivedModel::CorrespondentColumn), 150);
  EXPECT_TRUE(popup->Model().index(0, TRecentlyReceivedModel::DateColumn).data().toString().contains(QLatin1Char(':')))
      << "tag 5 shows the time";

  // The user hides the sender and widens the date: stored on closing, and
  // kept when the list is saved with the window.
  header.setSectionHidden(TRecentlyReceivedModel::SenderColumn, true);
  header.resizeSection(TRecentlyReceivedModel::DateColumn, 170);
  popup->hide();
  window->close();
  Settle();
  const lists::TColLayout after = lists::TColLayout::Read(lists::RRLayoutSet(), lists::ReadRRLayoutBytes(Db()));
  ASSERT_EQ(after.columns.size(), stored.columns.size());
  EXPECT_EQ(after.columns[2].def, TRecentlyReceivedModel::DateColumn);
  EXPECT_EQ(after.columns[2].width, 170);
  EXPECT_EQ(after.columns[2].tag, 5);
  EXPECT_FALSE(after.columns[3].visible);
  EXPECT_EQ(after.columns[5].width, 150);
}

TEST_F(MailListPreviewTest, SavedAddressesBecomeContactsOfTheFoldersContactsFolderOnce) {
  const int64_t f = NewFolder("Club");
  const int64_t sub = NewFolder("Club news", f);
  const int64_t clubContacts = CreateSupportFolder(Db(), rtContactsFolder, "Club contacts", f);
  TMTable contacts(Db(), TStoreFile::Support, rtContact, rtContact);
  DeclareContactFields(contacts);
  contacts.Open();
  ASSERT_EQ(AddAddressesAsContacts(contacts, clubContacts, "Ann Lee <ann@y.org>"), 1);
  auto byAddress = [&](int64_t folder) {
    std::map<std::string, std::string> out;
    contacts.SetFilter(fld::Folder, folder);
    for (contacts.First(); !contacts.Eof(); contacts.Next())
      out[contacts.FieldByName(fld::EMailAccount).AsString()] = contacts.FieldByName(fld::FullName).AsString();
    return out;
  };
  const auto mainBefore = byAddress(3);
  const int64_t mail = AddMail(sub, "Meeting");
  window->show();
  Open(sub);
  window->SelectMail({mail});
  window->Preview().LoadPreview(mail);
  Settle();

  // As the header menu's entry sends the selected addresses.
  emit window->Preview().HeaderLabel().saveContact(QStringLiteral("\"Bob Stone\" <bob@z.net>; Ann <ANN@Y.org>"));
  Settle();
  const auto club = byAddress(clubContacts);
  EXPECT_EQ(club.size(), 2u);
  EXPECT_EQ(club.at("bob@z.net"), "Bob Stone");
  EXPECT_EQ(club.at("ann@y.org"), "Ann Lee") << "a known address is skipped";
  EXPECT_EQ(byAddress(3), mainBefore) << "the main contacts folder is not the club's";
}

}  // namespace
}  // namespace velmor::test
