// The folder tree model on a real store: the tree's shape (system folders,
// sub-folders largest SortOrder first, bins below their owner), counters that
// follow unread changes, plain-text names, and mail drops onto folders.
#include "UiStoreFixture.h"

#include "message/MailCommands.h"
#include "store/FolderCounters.h"
#include "ui/FolderTreeModel.h"
#include "ui/MailListModel.h"

#include <QAbstractItemModelTester>
#include <QFont>
#include <QMimeData>
#include <QSignalSpy>

namespace velmor::test {
namespace {

using ui::TFolderKind;
using ui::TFolderTreeModel;

class FolderTreeModelTest : public UiStoreFixture {
protected:
  void SetUp() override {
    model = std::make_unique<TFolderTreeModel>(Signals());
    tester = std::make_unique<QAbstractItemModelTester>(model.get(),
                                                         QAbstractItemModelTester::FailureReportingMode::Fatal);
  }
  void TearDown() override {
    tester.reset();
    model.reset();
  }
  QString Name(int64_t key) { return model->IndexOfKey(key).data().toString(); }
  QString Count(int64_t key, int column) { return model->IndexOfKey(key, column).data().toString(); }
  std::vector<int64_t> ChildKeys(const QModelIndex& parent) {
    std::vector<int64_t> keys;
    for (int r = 0; r < model->rowCount(parent); ++r) keys.push_back(model->KeyOf(model->index(r, 0, parent)));
    return keys;
  }

  std::unique_ptr<TFolderTreeModel> model;
  std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(FolderTreeModelTest, BuildsTheTreeWithSystemFoldersFirst) {
  const int64_t work = NewFolder("<i>Work</i>");
  const int64_t sub = NewFolder("Projects", work);
  const int64_t bin = CreateBinFolder(Db(), "Work bin", work);
  model->Reload();

  EXPECT_EQ(ChildKeys({}), (std::vector<int64_t>{1, 3, 4, 2}));
  EXPECT_EQ(model->KindOf(model->IndexOfKey(2)), TFolderKind::Bin);
  EXPECT_EQ(model->KindOf(model->IndexOfKey(3)), TFolderKind::Contacts);
  EXPECT_EQ(model->KindOf(model->IndexOfKey(4)), TFolderKind::Rules);
  EXPECT_EQ(model->IndexOfKey(work).parent(), model->IndexOfKey(1));
  // Below Work: its sub-folder, then its own bin.
  EXPECT_EQ(ChildKeys(model->IndexOfKey(work)), (std::vector<int64_t>{sub, bin}));
  EXPECT_EQ(Name(work), QStringLiteral("<i>Work</i>"));
  EXPECT_TRUE(model->IndexOfKey(1).data(TFolderTreeModel::SystemRole).toBool());
  EXPECT_FALSE(model->IndexOfKey(work).data(TFolderTreeModel::SystemRole).toBool());
  // Mail may be dropped onto mail folders and bins only.
  EXPECT_TRUE(model->flags(model->IndexOfKey(bin)) & Qt::ItemIsDropEnabled);
  EXPECT_FALSE(model->flags(model->IndexOfKey(3)) & Qt::ItemIsDropEnabled);
}

TEST_F(FolderTreeModelTest, CountersFollowUnreadChanges) {
  const int64_t outer = NewFolder("Outer");
  const int64_t inner = NewFolder("Inner", outer);
  model->Reload();
  const QString inBelow = Count(1, TFolderTreeModel::BelowColumn);

  const int64_t a = AddMail(inner, "a", true);
  AddMail(inner, "b", true);
  Settle();
  EXPECT_EQ(Count(inner, TFolderTreeModel::UnreadColumn), QStringLiteral("2"));
  EXPECT_EQ(Count(outer, TFolderTreeModel::UnreadColumn), QString());
  EXPECT_EQ(Count(outer, TFolderTreeModel::BelowColumn), QStringLiteral("2"));
  EXPECT_EQ(model->IndexOfKey(inner).data(Qt::FontRole).value<QFont>().bold(), true);

  MarkMail(Mails(), {a}, false);
  Settle();
  EXPECT_EQ(Count(inner, TFolderTreeModel::UnreadColumn), QStringLiteral("1"));
  EXPECT_EQ(Count(outer, TFolderTreeModel::BelowColumn), QStringLiteral("1"));
  EXPECT_NE(Count(1, TFolderTreeModel::BelowColumn), inBelow);
  EXPECT_EQ(StoredFolderCounters(Db()), CountFolderUnread(Db()));
}

TEST_F(FolderTreeModelTest, AnnouncesMailDroppedOntoAFolder) {
  const int64_t target = NewFolder("Target");
  model->Reload();
  QSignalSpy spy(model.get(), &TFolderTreeModel::mailDropped);
  QMimeData data;
  data.setData(QString::fromLatin1(ui::TMailListModel::kMailKeysMime), "12\n34\n");
  EXPECT_FALSE(model->dropMimeData(&data, Qt::MoveAction, -1, -1, model->IndexOfKey(target)));
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy[0][0].value<QList<qint64>>(), (QList<qint64>{12, 34}));
  EXPECT_EQ(spy[0][1].toLongLong(), target);
  // Not onto a contacts folder, not without keys.
  EXPECT_FALSE(model->canDropMimeData(&data, Qt::MoveAction, -1, -1, model->IndexOfKey(3)));
  QMimeData empty;
  EXPECT_FALSE(model->canDropMimeData(&empty, Qt::MoveAction, -1, -1, model->IndexOfKey(target)));
}

}  // namespace
}  // namespace velmor::test
