// The mail list model on a real store: threads as the store walks them,
// bold unread rows and plain text, paging of the top level, and following
// change notifications (also from another thread) without losing selection,
// expansion or the current row. QAbstractItemModelTester watches every model.
#include "UiStoreFixture.h"

#include "message/MailCommands.h"
#include "ui/MailListModel.h"

#include <QAbstractItemModelTester>
#include <QFont>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QPersistentModelIndex>

#include <atomic>
#include <set>
#include <thread>
#include <utility>


namespace velmor::test {
namespace {

using ui::TMailListModel;
using TShape = std::vector<std::pair<int, int64_t>>;  // depth, key in walking order

// Each test gets a fresh model on the store's mail list table, with a tester set to fail fatally.
// ModelShape and StoreShape give lists that compare equal only when the model's rows match the
// store's threads in order and depth.
class MailListModelTest : public UiStoreFixture {
protected:
  void SetUp() override {
    model = std::make_unique<TMailListModel>(Dbi().TblLstEMail);
    tester = std::make_unique<QAbstractItemModelTester>(model.get(),
                                                         QAbstractItemModelTester::FailureReportingMode::Fatal);
  }
  void TearDown() override {
    // The tester goes first, so it never outlives the model it watches.
    tester.reset();
    model.reset();
  }

  // The model's rows, depth first.
  TShape ModelShape() {
    TShape out;
    // The std::function lets the lambda call itself. It goes depth first through column 0 and sees
    // only rows the model has read so far. With top, reply, deeper and single it yields (0,top),
    // (1,reply), (2,deeper), (0,single).
    std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int depth) {
      for (int r = 0; r < model->rowCount(parent); ++r) {
        const QModelIndex i = model->index(r, 0, parent);
        out.emplace_back(depth, model->KeyOf(i));
        walk(i, depth + 1);
      }
    };
    walk({}, 0);
    return out;
  }
  // The folder's threads as the store walks them.
  static TShape StoreShape(int64_t folder) {
    TMFolderTree& tree = Dbi().TblFolEMail;
    // SetFolder moves the shared folder tree table, and WalkThreads leaves it on each record
    // before calling back. That is why GetRecKey reads the key of the mail being visited.
    tree.SetFolder(folder);
    TShape out;
    WalkThreads(tree, [&](int depth) { out.emplace_back(depth, tree.GetRecKey()); });
    return out;
  }
  static std::set<int64_t> Selected(const QItemSelectionModel& sel) {
    std::set<int64_t> keys;
    // The set drops order and duplicates, so the comparisons ignore how the rows were selected.
    for (int64_t k : TMailListModel::KeysOf(sel.selectedRows())) keys.insert(k);
    return keys;
  }

  std::unique_ptr<TMailListModel> model;
  std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(MailListModelTest, ShowsThreadsBoldUnreadAndPlainText) {
  const int64_t f = NewFolder("Threads");
  const int64_t top = AddMail(f, "<b>Plan</b> &amp; more", true);
  const int64_t reply = AddMail(f, "Re: Plan", false, top);
  const int64_t deeper = AddMail(f, "Re: Re: Plan", true, reply);
  const int64_t single = AddMail(f, "Alone");
  model->SetFolder(f);
  Settle();

  EXPECT_EQ(ModelShape(), StoreShape(f));
  EXPECT_EQ(ModelShape().size(), 4u);
  const QModelIndex t = model->IndexOfKey(top);
  ASSERT_TRUE(t.isValid());
  EXPECT_EQ(t.parent(), QModelIndex());
  EXPECT_EQ(model->IndexOfKey(deeper).parent(), model->IndexOfKey(reply));
  // Markup in a subject is shown as it stands.
  EXPECT_EQ(t.data().toString(), QStringLiteral("<b>Plan</b> &amp; more"));
  EXPECT_EQ(t.siblingAtColumn(TMailListModel::CorrespondentColumn).data().toString(),
            QStringLiteral("Ann Example"));
  // The count is of unread mail below the top, not the top itself. Top and deeper are unread and
  // reply is read, so only deeper counts, giving 1.
  EXPECT_EQ(t.data(TMailListModel::ThreadUnreadRole).toInt(), 1);
  EXPECT_FALSE(t.siblingAtColumn(TMailListModel::DateColumn).data().toString().isEmpty());
  struct Case {
    int64_t key;
    bool bold;
  };
  // Bold follows each mail's own flag. Reply is read and plain even though deeper, below it, is
  // unread.
  for (const Case& c : {Case{top, true}, Case{reply, false}, Case{deeper, true}, Case{single, false}}) {
    const QVariant font = model->IndexOfKey(c.key).data(Qt::FontRole);
    EXPECT_EQ(font.isValid() && font.value<QFont>().bold(), c.bold) << c.key;
  }
  // Dragged rows carry their keys, each once.
  std::unique_ptr<QMimeData> mime(model->mimeData({t, t.siblingAtColumn(1), model->IndexOfKey(single)}));
  // Top appears twice, once per column. The decoded keys keep the first-seen order and hold each
  // key once: top, then single.
  EXPECT_EQ(TMailListModel::DecodeKeys(mime.get()), (QList<qint64>{top, single}));
}

TEST_F(MailListModelTest, ReadsTheTopLevelAPageAtATime) {
  const int64_t f = NewFolder("Many");
  {
    // All kPageSize + 5 inserts go into one change that is committed once.
    TMDataThread::TMChange change(Dbi().DTMain);
    for (int i = 0; i < TMailListModel::kPageSize + 5; ++i) AddMail(f, "Mail " + std::to_string(i));
    change.Commit();
  }
  model->SetFolder(f);
  Settle();
  // Only the first page of top-level rows is read at first.
  EXPECT_EQ(model->rowCount(), TMailListModel::kPageSize);
  ASSERT_TRUE(model->canFetchMore({}));
  // One fetchMore reads the remaining five rows, which empties the folder's stock of unread rows.
  model->fetchMore({});
  EXPECT_EQ(model->rowCount(), TMailListModel::kPageSize + 5);
  EXPECT_FALSE(model->canFetchMore({}));
  EXPECT_EQ(ModelShape(), StoreShape(f));
}

TEST_F(MailListModelTest, KeepsSelectionExpansionAndCurrentRowAcrossChanges) {
  const int64_t f = NewFolder("Keep");
  const int64_t a = AddMail(f, "a"), b = AddMail(f, "b");
  const int64_t c = AddMail(f, "c"), reply = AddMail(f, "Re: c", false, c);
  model->SetFolder(f);
  QItemSelectionModel sel(model.get());
  const auto flags = QItemSelectionModel::Select | QItemSelectionModel::Rows;
  sel.select(model->IndexOfKey(c), flags);
  sel.select(model->IndexOfKey(a), flags);
  sel.setCurrentIndex(model->IndexOfKey(a), QItemSelectionModel::NoUpdate);
  QPersistentModelIndex expanded(model->IndexOfKey(c));  // what a view keeps of an expanded row

  // New mail, a deletion and a reply moving away shift every row.
  const int64_t d = AddMail(f, "d");
  DeleteMail(Mails(), {b}, TDeleteMode::ForGood);
  Settle();
  // Reload follows Settle here. The checks below show that the selection, the current row and the
  // persistent index follow their keys rather than their old row numbers.
  model->Reload();
  EXPECT_EQ(ModelShape(), StoreShape(f));
  EXPECT_TRUE(model->IndexOfKey(d).isValid());
  EXPECT_FALSE(model->IndexOfKey(b).isValid());
  EXPECT_EQ(Selected(sel), (std::set<int64_t>{a, c}));
  EXPECT_EQ(model->KeyOf(sel.currentIndex()), a);
  EXPECT_EQ(model->KeyOf(expanded), c);
  // Row 0 under the persistent index is still the reply, so the children moved with their parent.
  EXPECT_EQ(model->KeyOf(model->index(0, 0, expanded)), reply);

  // A selected row that goes away leaves the others selected.
  DeleteMail(Mails(), {c}, TDeleteMode::IntoBin);
  Settle();
  EXPECT_EQ(Selected(sel), (std::set<int64_t>{a}));
  EXPECT_FALSE(expanded.isValid());
  EXPECT_EQ(ModelShape(), StoreShape(f));
}

TEST_F(MailListModelTest, FollowsChangesMadeOnAnotherThread) {
  const int64_t f = NewFolder("Busy"), other = NewFolder("Elsewhere");
  const int64_t a = AddMail(f, "a", true), b = AddMail(f, "b");
  const int64_t top = AddMail(f, "top"), reply = AddMail(f, "Re: top", true, top);
  model->SetFolder(f);
  QItemSelectionModel sel(model.get());
  sel.select(model->IndexOfKey(a), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  Settle();

  // done and the join are the only links between the threads. failure is written only by the
  // worker and read only after the join.
  std::atomic<bool> done = false;
  std::string failure;
  std::thread worker([&] {
    try {
      // The worker writes through tblSMTPMail with DTCom active, not through the GUI thread's
      // Mails(). DTCom is switched off again before the thread ends.
      Dbi().DTCom.SetActive(true);
      TMDataTree& m = Dbi().tblSMTPMail;
      for (int i = 0; i < 5; ++i) AddMail(m, f, "late " + std::to_string(i), true);
      MarkMail(m, {a}, false);
      MoveMail(m, {reply}, other);
      DeleteMail(m, {b}, TDeleteMode::ForGood);
      Dbi().DTCom.SetActive(false);
    } catch (const std::exception& e) {
      failure = e.what();
    }
    done = true;
  });
  // The GUI thread keeps showing (and re-reading) the list meanwhile.
  EXPECT_TRUE(ProcessUntil([&] {
    (void)ModelShape();
    return done.load();
  }));
  worker.join();
  ASSERT_EQ(failure, "");
  Settle();

  EXPECT_EQ(ModelShape(), StoreShape(f));
  // b was deleted and reply moved to the other folder, which leaves a, top and the five late
  // mails.
  EXPECT_EQ(ModelShape().size(), 7u);  // a, top and five new
  EXPECT_FALSE(model->IndexOfKey(reply).isValid());
  EXPECT_FALSE(model->hasChildren(model->IndexOfKey(top)));
  EXPECT_EQ(Selected(sel), (std::set<int64_t>{a}));
  const QVariant font = model->IndexOfKey(a).data(Qt::FontRole);
  // a was marked read on the worker thread, so it is no longer bold.
  EXPECT_FALSE(font.isValid() && font.value<QFont>().bold());
}

}  // namespace
}  // namespace velmor::test

namespace velmor::test {
namespace {

// Each tag picks a Qt date format string. Tags 30 and -1 get the same format as tag 0.
TEST(MailListDateFormat, FollowsTheTagTable) {
  struct Case {
    int tag;
    const char* format;
  };
  for (const Case& c : {Case{0, "M/d/yyyy"}, Case{5, "M/d/yy h:mm AP"}, Case{23, "ddd, d/M/yy h:mm AP"},
                        Case{14, "d/M/yyyy h:mm"}, Case{30, "M/d/yyyy"}, Case{-1, "M/d/yyyy"}})
    EXPECT_EQ(ui::TMailListModel::DateFormat(c.tag), QString::fromLatin1(c.format)) << c.tag;
}

}  // namespace
}  // namespace velmor::test
