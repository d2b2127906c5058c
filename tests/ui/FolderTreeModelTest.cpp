// The folder tree model on a real store: the tree's shape (system folders,
// sub-folders largest SortOrder first, bins below their owner), counters that
// follow unread changes (also made on another thread, under the model
// tester), plain-text names edited in place, and drops: mail onto folders,
// folders within the tree, files onto mail folders and bins only.
#include "UiStoreFixture.h"

#include "message/FolderCommands.h"
#include "message/MailCommands.h"
#include "store/FolderCounters.h"
#include "ui/FolderTreeModel.h"
#include "ui/MailListModel.h"

#include <QAbstractItemModelTester>
#include <QFont>
#include <QMimeData>
#include <QSignalSpy>
#include <QUrl>

#include <atomic>
#include <thread>

namespace velmor::test {
namespace {

using ui::TFolderKind;
using ui::TFolderTreeModel;

// Each test gets a fresh model on the fixture's Signals(), watched by a QAbstractItemModelTester
// in Fatal mode. The tester checks the model's structure and every signal it sends, so any
// inconsistent insert, remove or change notification fails the test at once.
class FolderTreeModelTest : public UiStoreFixture {
protected:
  void SetUp() override {
    // The model is built first because the tester is handed a pointer to it.
    model = std::make_unique<TFolderTreeModel>(Signals());
    tester = std::make_unique<QAbstractItemModelTester>(model.get(),
                                                         QAbstractItemModelTester::FailureReportingMode::Fatal);
  }
  void TearDown() override {
    // The tester goes before the model it watches, the reverse of the order in SetUp.
    tester.reset();
    model.reset();
  }
  // Display text of column 0 for the folder with that key, found through IndexOfKey.
  QString Name(int64_t key) { return model->IndexOfKey(key).data().toString(); }
  // Text of a counter column for the folder. An empty QString means the model shows nothing there,
  // as the test expects for a folder without unread mail of its own.
  QString Count(int64_t key, int column) { return model->IndexOfKey(key, column).data().toString(); }
  // Keys of the parent's rows in row order. An invalid (default) index gives the top-level rows.
  std::vector<int64_t> ChildKeys(const QModelIndex& parent) {
    std::vector<int64_t> keys;
    for (int r = 0; r < model->rowCount(parent); ++r) keys.push_back(model->KeyOf(model->index(r, 0, parent)));
    return keys;
  }

  std::unique_ptr<TFolderTreeModel> model;
  std::unique_ptr<QAbstractItemModelTester> tester;
};

// The tree's shape after a reload: system folders, a user folder holding a sub-folder and a bin,
// the kinds and roles of some rows, and where drops are allowed.
TEST_F(FolderTreeModelTest, BuildsTheTreeWithSystemFoldersFirst) {
  const int64_t work = NewFolder("<i>Work</i>");
  const int64_t sub = NewFolder("Projects", work);
  const int64_t bin = CreateBinFolder(Db(), "Work bin", work);
  model->Reload();

  // The top level is not in key order. Folder 1 comes first, then 3 (Contacts) and 4 (Rules), and
  // the bin 2 comes last.
  EXPECT_EQ(ChildKeys({}), (std::vector<int64_t>{1, 3, 4, 2}));
  EXPECT_EQ(model->KindOf(model->IndexOfKey(2)), TFolderKind::Bin);
  EXPECT_EQ(model->KindOf(model->IndexOfKey(3)), TFolderKind::Contacts);
  EXPECT_EQ(model->KindOf(model->IndexOfKey(4)), TFolderKind::Rules);
  // A folder made without a parent lands below folder 1.
  EXPECT_EQ(model->IndexOfKey(work).parent(), model->IndexOfKey(1));
  // Below Work: its sub-folder, then its own bin.
  EXPECT_EQ(ChildKeys(model->IndexOfKey(work)), (std::vector<int64_t>{sub, bin}));
  // Markup in a name is kept as literal text, neither rendered nor stripped.
  EXPECT_EQ(Name(work), QStringLiteral("<i>Work</i>"));
  // SystemRole tells system folders from user folders: true for folder 1, false for Work.
  EXPECT_TRUE(model->IndexOfKey(1).data(TFolderTreeModel::SystemRole).toBool());
  EXPECT_FALSE(model->IndexOfKey(work).data(TFolderTreeModel::SystemRole).toBool());
  // Mail may be dropped onto mail folders and bins only.
  EXPECT_TRUE(model->flags(model->IndexOfKey(bin)) & Qt::ItemIsDropEnabled);
  EXPECT_FALSE(model->flags(model->IndexOfKey(3)) & Qt::ItemIsDropEnabled);
}

// Unread counters on a two-level chain. Inner counts its own unread mail, and Outer counts that
// same mail in its Below column. Folder 1's Below column changes too.
TEST_F(FolderTreeModelTest, CountersFollowUnreadChanges) {
  const int64_t outer = NewFolder("Outer");
  const int64_t inner = NewFolder("Inner", outer);
  model->Reload();
  // Folder 1's Below text before any mail exists. It must differ once unread mail sits deeper in
  // the tree.
  const QString inBelow = Count(1, TFolderTreeModel::BelowColumn);

  // Two mails added with true: Inner's Unread column reads "2" after Settle().
  const int64_t a = AddMail(inner, "a", true);
  AddMail(inner, "b", true);
  Settle();
  EXPECT_EQ(Count(inner, TFolderTreeModel::UnreadColumn), QStringLiteral("2"));
  // Outer holds no mail itself, so its Unread column is empty rather than "0". The 2 shows in its
  // Below column instead.
  EXPECT_EQ(Count(outer, TFolderTreeModel::UnreadColumn), QString());
  EXPECT_EQ(Count(outer, TFolderTreeModel::BelowColumn), QStringLiteral("2"));
  // A folder with unread mail is drawn bold through FontRole.
  EXPECT_EQ(model->IndexOfKey(inner).data(Qt::FontRole).value<QFont>().bold(), true);

  // Marking a as read lowers both Inner's own count and Outer's Below count from 2 to 1.
  MarkMail(Mails(), {a}, false);
  Settle();
  EXPECT_EQ(Count(inner, TFolderTreeModel::UnreadColumn), QStringLiteral("1"));
  EXPECT_EQ(Count(outer, TFolderTreeModel::BelowColumn), QStringLiteral("1"));
  EXPECT_NE(Count(1, TFolderTreeModel::BelowColumn), inBelow);
  // The counters kept in the store agree with CountFolderUnread's tally of the same store.
  EXPECT_EQ(StoredFolderCounters(Db()), CountFolderUnread(Db()));
}

TEST_F(FolderTreeModelTest, AnnouncesMailDroppedOntoAFolder) {
  const int64_t target = NewFolder("Target");
  model->Reload();
  QSignalSpy spy(model.get(), &TFolderTreeModel::mailDropped);
  QMimeData data;
  // Keys travel as newline-separated text. The trailing newline adds no key, so exactly {12, 34}
  // comes through.
  data.setData(QString::fromLatin1(ui::TMailListModel::kMailKeysMime), "12\n34\n");
  // The drop returns false, yet mailDropped is emitted once, carrying the keys and the target
  // folder.
  EXPECT_FALSE(model->dropMimeData(&data, Qt::MoveAction, -1, -1, model->IndexOfKey(target)));
  ASSERT_EQ(spy.count(), 1);
  // Argument 0 is the list of mail keys and argument 1 is the target folder's key.
  EXPECT_EQ(spy[0][0].value<QList<qint64>>(), (QList<qint64>{12, 34}));
  EXPECT_EQ(spy[0][1].toLongLong(), target);
  // Not onto a contacts folder, not without keys.
  EXPECT_FALSE(model->canDropMimeData(&data, Qt::MoveAction, -1, -1, model->IndexOfKey(3)));
  // Mime data without the mail-keys format is refused even on a mail folder.
  QMimeData empty;
  EXPECT_FALSE(model->canDropMimeData(&empty, Qt::MoveAction, -1, -1, model->IndexOfKey(target)));
}

// A worker thread stores, marks and moves mail while the GUI thread keeps reading the counters.
// Afterwards the model must match the stored counters.
TEST_F(FolderTreeModelTest, CountersFollowMailStoredOnAnotherThread) {
  const int64_t outer = NewFolder("Busy outer");
  const int64_t inner = NewFolder("Busy inner", outer);
  const int64_t bin = CreateBinFolder(Db(), "Busy bin", outer);
  model->Reload();
  // done is atomic because the GUI thread polls it while the worker sets it. failure is read only
  // after join().
  std::atomic<bool> done = false;
  std::string failure;
  std::thread worker([&] {
    try {
      Dbi().DTCom.SetActive(true);
      TMDataTree& m = Dbi().tblSMTPMail;
      std::vector<int64_t> keys;
      // Twenty unread mails, odd i into inner and even i into outer, so ten each. keys[0] (outer)
      // and keys[1] (inner) are then marked read, and keys[2] (outer) and keys[3] (inner) move to
      // the bin. That leaves eight unread in each folder and two in the bin.
      for (int i = 0; i < 20; ++i) keys.push_back(AddMail(m, i % 2 ? inner : outer, "m" + std::to_string(i), true));
      MarkMail(m, {keys[0], keys[1]}, false);
      MoveMail(m, {keys[2], keys[3]}, bin);
      Dbi().DTCom.SetActive(false);
    } catch (const std::exception& e) {
      // An exception leaving a std::thread's function would call std::terminate. Catching it here
      // turns it into a test failure at the ASSERT below.
      failure = e.what();
    }
    // Set on both paths so the ProcessUntil loop ends either way.
    done = true;
  });
  // The GUI thread reads the tree meanwhile; the tester checks every signal.
  EXPECT_TRUE(ProcessUntil([&] {
    // Reads made while the store changes underneath. The Fatal tester checks each signal sent
    // meanwhile.
    for (int64_t k : {outer, inner, bin}) (void)Count(k, TFolderTreeModel::UnreadColumn);
    return done.load();
  }));
  // Joining first makes the worker's write to failure visible here.
  worker.join();
  ASSERT_EQ(failure, "");
  Settle();
  const auto stored = StoredFolderCounters(Db());
  // Outer and Inner are compared with the stored counters rather than fixed numbers. The bin's "2"
  // is the two moved mails, still unread.
  EXPECT_EQ(Count(outer, TFolderTreeModel::UnreadColumn), QString::number(stored.at(outer).own));
  EXPECT_EQ(Count(inner, TFolderTreeModel::UnreadColumn), QString::number(stored.at(inner).own));
  EXPECT_EQ(Count(outer, TFolderTreeModel::BelowColumn), QString::number(stored.at(outer).below));
  EXPECT_EQ(Count(bin, TFolderTreeModel::UnreadColumn), QStringLiteral("2"));
}

TEST_F(FolderTreeModelTest, RenamesInPlaceAsPlainText) {
  const int64_t f = NewFolder("Old name");
  model->Reload();
  const QModelIndex i = model->IndexOfKey(f);
  EXPECT_TRUE(model->flags(i) & Qt::ItemIsEditable);
  // setData accepts a name with markup and keeps it verbatim. The Reload below shows it was
  // written to the store.
  EXPECT_TRUE(model->setData(i, QStringLiteral("<b>New</b> name")));
  EXPECT_EQ(Name(f), QStringLiteral("<b>New</b> name"));
  model->Reload();
  EXPECT_EQ(Name(f), QStringLiteral("<b>New</b> name"));
  // An empty name is refused and nothing changes.
  EXPECT_FALSE(model->setData(model->IndexOfKey(f), QStringLiteral("  ")));
  // The refused blank name leaves the earlier one in place.
  EXPECT_EQ(Name(f), QStringLiteral("<b>New</b> name"));
}

// Dragging a folder yields mime data. Drops inside the tree emit folderDropped with the folder,
// the new parent and a position; invalid targets and undraggable folders are refused.
TEST_F(FolderTreeModelTest, AnnouncesFoldersDroppedWithinTheTree) {
  const int64_t parent = NewFolder("Drop parent");
  const int64_t a = NewFolder("A", parent), b = NewFolder("B", parent);
  const int64_t bin = CreateBinFolder(Db(), "Drop bin", parent);
  const int64_t dragged = NewFolder("Dragged");
  const int64_t child = NewFolder("Dragged child", dragged);
  model->Reload();
  QSignalSpy spy(model.get(), &TFolderTreeModel::folderDropped);
  // The caller owns the returned QMimeData, hence the unique_ptr.
  std::unique_ptr<QMimeData> data(model->mimeData({model->IndexOfKey(dragged)}));
  ASSERT_TRUE(data);
  const QModelIndex p = model->IndexOfKey(parent);
  ASSERT_EQ(ChildKeys(p).size(), 3u);  // two sub-folders, then the bin
  // Onto the parent: last; between its rows: the mail sub-folders above.
  model->dropMimeData(data.get(), Qt::MoveAction, -1, -1, p);
  model->dropMimeData(data.get(), Qt::MoveAction, 1, 0, p);
  model->dropMimeData(data.get(), Qt::MoveAction, 3, 0, p);  // below the bin
  ASSERT_EQ(spy.count(), 3);
  EXPECT_EQ(spy[0][2].toInt(), -1);
  EXPECT_EQ(spy[1][2].toInt(), 1);
  EXPECT_EQ(spy[2][2].toInt(), 2);
  // Argument 0 is the dragged folder and argument 1 the new parent.
  EXPECT_EQ(spy[1][0].toLongLong(), dragged);
  EXPECT_EQ(spy[1][1].toLongLong(), parent);
  // Refused: onto itself, below itself, onto a bin; dragging the root or a bin.
  EXPECT_FALSE(model->canDropMimeData(data.get(), Qt::MoveAction, -1, -1, model->IndexOfKey(dragged)));
  EXPECT_FALSE(model->canDropMimeData(data.get(), Qt::MoveAction, -1, -1, model->IndexOfKey(child)));
  EXPECT_FALSE(model->canDropMimeData(data.get(), Qt::MoveAction, -1, -1, model->IndexOfKey(bin)));
  // Folder 1 and any bin give no mime data, so neither can start a drag.
  EXPECT_EQ(model->mimeData({model->IndexOfKey(1)}), nullptr);
  EXPECT_EQ(model->mimeData({model->IndexOfKey(bin)}), nullptr);
  (void)a;
  (void)b;
}

// Dropped URLs are accepted on mail folders and bins and refused on the Contacts (3) and Rules (4)
// folders. Only local files are passed on.
TEST_F(FolderTreeModelTest, TakesDroppedFilesOnMailFoldersAndBinsOnly) {
  const int64_t f = NewFolder("Files");
  model->Reload();
  QSignalSpy spy(model.get(), &TFolderTreeModel::filesDropped);
  QMimeData data;
  // One local file and one https URL. Only the local file's path reaches filesFilesDropped's
  // listeners.
  data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.eml")), QUrl(QStringLiteral("https://example.org/b.eml"))});
  for (int64_t refused : {int64_t{3}, int64_t{4}})
    EXPECT_FALSE(model->canDropMimeData(&data, Qt::CopyAction, -1, -1, model->IndexOfKey(refused))) << refused;
  EXPECT_TRUE(model->canDropMimeData(&data, Qt::CopyAction, -1, -1, model->IndexOfKey(2)));
  model->dropMimeData(&data, Qt::CopyAction, -1, -1, model->IndexOfKey(f));
  ASSERT_EQ(spy.count(), 1);
  // The https URL is left out, leaving just the local path.
  EXPECT_EQ(spy[0][0].toStringList(), QStringList{QStringLiteral("/tmp/a.eml")});
  EXPECT_EQ(spy[0][1].toLongLong(), f);
}

}  // namespace
}  // namespace velmor::test
