// The folder commands in the main window on a real store, offscreen: the
// questions of deleting a folder and emptying a bin, the system folder's
// refusal, insert with the new folder selected, a folder dragged onto
// another, bins with EmptyTrash emptied when the window closes, message files
// dropped on the window (refused where the current folder is a rules
// folder), the folder bar and its dialog, and the Recently Received command
// and drop-down. With VELMOR_SHOT_DIR set to a directory, the window with the
// folder bar and the open drop-down is saved there as PNG files.
#include "UiStoreFixture.h"

#include "message/FolderCommands.h"
#include "store/FolderMail.h"
#include "store/MTable.h"
#include "store/RecordFields.h"
#include "store/StoreFolders.h"
#include "ui/FolderTreeModel.h"
#include "ui/MailListModel.h"
#include "ui/MainWindow.h"
#include "ui/folders/FolderBar.h"
#include "ui/folders/FolderBarDialog.h"
#include "ui/folders/FolderUi.h"
#include "ui/folders/RecentlyReceivedModel.h"
#include "ui/folders/RecentlyReceivedPopup.h"

#include <QAction>
#include <QDropEvent>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QTabBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>

#include <fstream>

namespace velmor::test {
namespace {

using ui::TFolderTreeModel;
using ui::TMainWindow;
using ui::folders::TFolderUi;

// Drives the folder commands through a real main window. Confirm records each question and answers
// with answer, which is false (No) until a test sets it. ShowError collects messages instead of
// showing them.
class FolderUiTest : public UiStoreFixture {
protected:
  void SetUp() override {
    // qobject_cast yields null when the running application is not a QApplication, and widgets
    // cannot be built then.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
      GTEST_SKIP() << "needs a widget application (run this test on its own)";
    window = std::make_unique<TMainWindow>(Signals());
    window->Confirm = [this](const QString& q) {
      questions.append(q);
      return answer;
    };
    Ui().ShowError = [this](const QString& text) { errors.append(text); };
  }
  // The window is destroyed at the end of each test, so no state carries into the next one.
  void TearDown() override { window.reset(); }

  TFolderUi& Ui() { return window->FolderUi(); }
  TFolderTreeModel& Model() { return window->FolderModel(); }
  // Key of the tree view's current index, that is, the folder the user would see selected.
  int64_t Selected() { return Model().KeyOf(window->FolderView().currentIndex()); }
  // Settle() follows the selection so that the checks after it see the actions updated for the new
  // folder.
  void Select(int64_t key) {
    window->SelectFolder(key);
    Settle();
  }
  // Folders are rows of main.Support. Step() returns true only when a row with that RecKey exists.
  static bool Exists(int64_t key) {
    TStoreStatement st(Db(), "SELECT 1 FROM main.Support WHERE RecKey = ?1");
    return st.Bind(1, key).Step();
  }
  static size_t MailIn(int64_t folder) { return MailKeysOfFolder(Db(), folder).size(); }

  std::unique_ptr<TMainWindow> window;
  QStringList questions, errors;
  bool answer = false;
};

// Folder 1 is refused with an error and no question. A user folder is deleted only after a Yes,
// and its sub-folder goes with it.
TEST_F(FolderUiTest, DeletesFoldersAfterTheQuestionAndRefusesSystemFolders) {
  const int64_t doomed = NewFolder("Doomed");
  const int64_t sub = NewFolder("Doomed sub", doomed);
  // ReloadTree(key) rebuilds the tree and makes that folder current, as Selected() confirms.
  Ui().ReloadTree(sub);
  EXPECT_EQ(Selected(), sub);

  Select(1);
  // The action is hidden for the system folder, but calling the command directly still reaches the
  // refusal message.
  EXPECT_FALSE(Ui().Action("DeleteFolder").isVisible());
  Ui().DeleteCurrentFolder();
  EXPECT_TRUE(questions.isEmpty());
  EXPECT_EQ(errors, QStringList{QStringLiteral("This is a systemfolder, which cannot be deleted.")});

  Select(doomed);
  EXPECT_TRUE(Ui().Action("DeleteFolder").isVisible());
  // answer is still false, so the folder survives.
  Ui().DeleteCurrentFolder();  // answered No
  EXPECT_EQ(questions, QStringList{QStringLiteral("Are you sure you want to remove this folder from your system ?")});
  EXPECT_TRUE(Exists(doomed));
  answer = true;
  // With Yes, Doomed and Doomed sub are removed from the store and the tree, and both the
  // selection and the window's folder fall back to 1.
  Ui().DeleteCurrentFolder();
  Settle();
  EXPECT_FALSE(Exists(doomed));
  EXPECT_FALSE(Exists(sub));
  EXPECT_FALSE(Model().IndexOfKey(doomed).isValid());
  EXPECT_EQ(Selected(), 1);
  EXPECT_EQ(window->CurrentFolder(), 1);
}

// InsertFolder adds "New folder" below the current folder and selects it. Dragging it onto folder
// 1 then moves it there.
TEST_F(FolderUiTest, InsertsBelowTheSelectedFolderAndMovesByADrop) {
  const int64_t parent = NewFolder("Insert parent");
  Ui().ReloadTree(parent);
  Ui().InsertFolder();
  const int64_t added = Selected();
  EXPECT_NE(added, parent);
  EXPECT_EQ(Model().IndexOfKey(added).parent(), Model().IndexOfKey(parent));
  EXPECT_EQ(Model().IndexOfKey(added).data().toString(), QStringLiteral("New folder"));
  // Not below a bin.
  Select(2);
  // Inserting is disabled while the bin (key 2) is current.
  EXPECT_FALSE(Ui().Action("InsertFolder").isEnabled());

  // Dragging the new folder onto In makes it In's last sub-folder.
  std::unique_ptr<QMimeData> data(Model().mimeData({Model().IndexOfKey(added)}));
  // Row and column -1 mean onto the folder itself, so the moved folder becomes the last entry of
  // MailSubFolders for folder 1.
  Model().dropMimeData(data.get(), Qt::MoveAction, -1, -1, Model().IndexOfKey(1));
  Settle();
  const QModelIndex moved = Model().IndexOfKey(added);
  EXPECT_EQ(moved.parent(), Model().IndexOfKey(1));
  EXPECT_EQ(MailSubFolders(Db(), 1).back(), added);
  EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

// Expanding and collapsing is remembered with the folders, not only in one view.
TEST_F(FolderUiTest, KeepsTheExpandedStateWithTheFolder) {
  const int64_t open = NewFolder("Opened"), shut = NewFolder("Shut");
  NewFolder("Below opened", open);
  NewFolder("Below shut", shut);
  Ui().ReloadTree(1);
  QTreeView& tree = window->FolderView();
  tree.expand(Model().IndexOfKey(open));
  tree.collapse(Model().IndexOfKey(shut));
  // Another window on the same store shows the same state.
  TMainWindow again(Signals());
  QTreeView& other = again.FolderView();
  EXPECT_TRUE(other.isExpanded(again.FolderModel().IndexOfKey(1)));
  EXPECT_TRUE(other.isExpanded(again.FolderModel().IndexOfKey(open)));
  EXPECT_FALSE(other.isExpanded(again.FolderModel().IndexOfKey(shut)));
  tree.collapse(Model().IndexOfKey(open));
  // After collapsing Opened, rebuilding the tree keeps it collapsed.
  Ui().ReloadTree(1);
  EXPECT_FALSE(tree.isExpanded(Model().IndexOfKey(open)));
}

// EmptyCurrentBin asks first and empties only on Yes. Closing the window empties, without asking,
// the bin whose EmptyTrash field is set.
TEST_F(FolderUiTest, EmptiesBinsOnAskingAndMarkedBinsOnClose) {
  const int64_t owner = NewFolder("Bin owner");
  const int64_t bin = CreateBinFolder(Db(), "Owner bin", owner);
  const int64_t marked = CreateBinFolder(Db(), "Marked bin", NewFolder("Other owner"));
  AddMail(bin, "in the bin");
  AddMail(marked, "goes on close", true);
  {
    TMTable t(Db(), TStoreFile::Support, rtBinFolder, rtBinFolder);
    DeclareFolderFields(t, TFolderFieldSet::OtherFolders);
    t.OpenUnpositioned();
    // Locate positions the table on the marked bin's record; Edit and Post then write the changed
    // field.
    ASSERT_TRUE(t.Locate(marked));
    t.Edit();
    t.FieldByName(fld::EmptyTrash).SetAsBoolean(true);
    t.Post();
  }
  Ui().ReloadTree(bin);
  EXPECT_TRUE(Ui().Action("EmptyBin").isVisible());
  Ui().EmptyCurrentBin();
  EXPECT_EQ(questions,
            QStringList{QStringLiteral("Are you sure you want to remove all EMail in this folder from your system ?")});
  // The first question was answered No, so the mail stays in the bin.
  EXPECT_EQ(MailIn(bin), 1u);
  answer = true;
  Ui().EmptyCurrentBin();
  EXPECT_EQ(MailIn(bin), 0u);
  Select(owner);
  // EmptyBin is hidden again once a non-bin folder is current.
  EXPECT_FALSE(Ui().Action("EmptyBin").isVisible());

  EXPECT_EQ(MailIn(marked), 1u);
  // Only Marked bin is emptied on close. questions stays at the two asked by EmptyCurrentBin.
  window->close();
  Settle();
  EXPECT_EQ(MailIn(marked), 0u);
  EXPECT_EQ(questions.size(), 2);  // closing asks nothing
}

// A message file dropped on the window is imported into the current folder, unless that folder is
// the rules folder.
TEST_F(FolderUiTest, ImportsFilesDroppedOnTheWindowOnlyIntoMailFolders) {
  TTempDir dir;
  const std::string eml = dir.Path() + "/dropped.eml";
  // A minimal message: two header lines, a blank line and a body.
  std::ofstream(eml) << "From: Ann <ann@example.org>\nSubject: dropped on the window\n\nbody\n";
  const int64_t target = NewFolder("Window drops");
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(eml))});
  // A drag enter event comes first, and the drop is sent only when the enter was accepted. The
  // result tells whether the window took the drag.
  auto drop = [&] {
    const QPoint at(window->width() / 2, window->height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &dropped);
    return true;
  };

  // The rules folder's list shows no mail: the drop is not taken.
  Select(kRulesFolderKey);
  // With the rules folder current the enter is not accepted. A direct ImportFiles into it reports
  // one error and stores nothing.
  EXPECT_FALSE(drop());
  Ui().ImportFiles({QString::fromStdString(eml)}, kRulesFolderKey);
  EXPECT_EQ(errors.size(), 1);
  EXPECT_EQ(MailIn(kRulesFolderKey), 0u);

  Ui().ReloadTree(target);
  // On a mail folder the drop is taken and one mail is stored. The error count stays at the
  // earlier 1.
  EXPECT_TRUE(drop());
  Settle();
  EXPECT_EQ(MailIn(target), 1u);
  EXPECT_EQ(errors.size(), 1);
}

// The dialog edits the bar's folder list, the bar reloads it, a clicked tab selects its folder,
// and a renamed folder's tab follows.
TEST_F(FolderUiTest, FolderBarFollowsItsDialogAndOpensFolders) {
  const int64_t a = NewFolder("Bar a"), b = NewFolder("Bar b");
  Ui().ReloadTree(1);
  ui::folders::TFolderBarDialog dialog(Db(), Model(), window.get());
  // ChooseFolder hands out b, a, b and then nullopt. Of the four AddChosen calls only the fourth
  // adds nothing, and the repeated b is kept.
  std::vector<int64_t> choices = {b, a, b};
  dialog.ChooseFolder = [&]() -> std::optional<int64_t> {
    if (choices.empty()) return std::nullopt;
    const int64_t next = choices.front();
    choices.erase(choices.begin());
    return next;
  };
  for (int i = 0; i < 4; ++i) dialog.AddChosen();
  EXPECT_EQ(dialog.Folders(), (std::vector<int64_t>{b, a, b}));
  // Deleting row 2 leaves {b, a}. Moving row 1 up by one gives {a, b}.
  dialog.List().setCurrentRow(2);
  dialog.DeleteSelected();
  dialog.List().setCurrentRow(1);
  dialog.MoveSelected(-1);
  EXPECT_EQ(dialog.Folders(), (std::vector<int64_t>{a, b}));
  // Accepting the dialog saves the list that bar.Reload() reads below.
  dialog.accept();

  ui::folders::TFolderBar& bar = Ui().FolderBar();
  bar.Reload();
  EXPECT_EQ(bar.Folders(), (std::vector<int64_t>{a, b}));
  EXPECT_EQ(bar.Tabs().tabText(0), QStringLiteral("Bar a"));
  // Emitting the tab bar's click signal by hand, as a click would, makes folder b current and tab
  // 1 the current tab.
  emit bar.Tabs().tabBarClicked(1);
  Settle();
  EXPECT_EQ(Selected(), b);
  EXPECT_EQ(bar.Tabs().currentIndex(), 1);
  // A renamed folder's tab follows.
  Model().setData(Model().IndexOfKey(a), QStringLiteral("A & co"));
  // The ampersand is doubled in the tab text because QTabBar treats a single & as a mnemonic
  // marker.
  EXPECT_EQ(bar.Tabs().tabText(0), QStringLiteral("A && co"));
}

// Selected mail is added to the Recently Received list. In the drop-down, one entry is locked and
// the other marked for removal, and hiding the drop-down removes the marked one.
TEST_F(FolderUiTest, AddsSelectedMailToRecentlyReceivedAndDropsMarkedEntries) {
  const int64_t f = NewFolder("RR source");
  const int64_t first = AddMail(f, "first", true), second = AddMail(f, "second", true);
  window->resize(1100, 700);
  window->show();  // the first show loads the stored list
  Ui().FolderBar().AddFolder(1, 0);
  Ui().FolderBar().AddFolder(f, 1);
  Ui().ReloadTree(f);
  // The mail list fills asynchronously, so the test waits until both mails are listed.
  ASSERT_TRUE(ProcessUntil([&] { return window->MailModel().rowCount() == 2; }));
  window->SelectMail({first, second});
  Ui().AddSelectionToRecentlyReceived();
  TRecentlyReceived& rr = Dbi().RecentlyReceived();
  EXPECT_TRUE(rr.Contains(first));
  EXPECT_TRUE(rr.Contains(second));
  EXPECT_TRUE(Ui().Action("ShowRecentlyReceived").isEnabled());

  Ui().ShowRecentlyReceived();
  ui::folders::TRecentlyReceivedPopup* popup = Ui().RecentlyReceivedPopup();
  ASSERT_TRUE(popup);
  ui::folders::TRecentlyReceivedModel& model = popup->Model();
  ASSERT_EQ(model.rowCount(), 2);
  EXPECT_GE(popup->width(), 200);
  EXPECT_EQ(popup->KeepAllButton().text(),
            QStringLiteral("Clean up after closing Velmor; click here to change"));
  // The drop-down's row order is not fixed, so the test finds which row holds second.
  int secondRow = model.KeyOf(0) == second ? 0 : 1;
  EXPECT_EQ(model.index(secondRow, ui::folders::TRecentlyReceivedModel::SubjectColumn).data().toString(),
            QStringLiteral("second"));
  // Lock the first, mark the second for removal; closing removes it.
  const int firstRow = 1 - secondRow;
  // ToggleMarker returns true when the click changed a marker.
  EXPECT_TRUE(model.ToggleMarker(model.index(firstRow, ui::folders::TRecentlyReceivedModel::LockedColumn)));
  EXPECT_TRUE(model.ToggleMarker(model.index(secondRow, ui::folders::TRecentlyReceivedModel::RemoveColumn)));
  EXPECT_EQ(model.index(secondRow, ui::folders::TRecentlyReceivedModel::RemoveColumn).data(Qt::CheckStateRole),
            QVariant(Qt::Checked));

  // Screenshots are taken only when the variable is set. The directory is used as given and is not
  // created.
  if (const QByteArray shots = qgetenv("VELMOR_SHOT_DIR"); !shots.isEmpty()) {
    const QString dir = QString::fromLocal8Bit(shots);
    Settle();
    QPixmap win = window->grab();
    const QPixmap drop = popup->grab();
    win.save(dir + QStringLiteral("/folders-window.png"));
    drop.save(dir + QStringLiteral("/folders-rr-dropdown.png"));
    // The drop-down drawn where it opens, over the window.
    QPixmap both = win;
    QPainter paint(&both);
    // popup->pos() is in global coordinates, and mapFromGlobal turns it into window coordinates so
    // the drop-down is painted where it appears.
    paint.drawPixmap(window->mapFromGlobal(popup->pos()), drop);
    paint.end();
    both.save(dir + QStringLiteral("/folders-window-with-dropdown.png"));
  }

  // Hiding the drop-down applies the markers: second leaves the list, while first stays and is
  // stored with lockInRR set.
  popup->hide();
  EXPECT_TRUE(rr.Contains(first));
  EXPECT_FALSE(rr.Contains(second));
  EXPECT_TRUE(Dbi().TblRREMail.Locate(first));
  EXPECT_TRUE(Dbi().TblRREMail.CurrentRow()->lockInRR);
}

}  // namespace
}  // namespace velmor::test
