// The mail list in the main window while mail arrives from another thread
// (stored through the store's ordinary path on the communication's data
// thread): the models stay consistent under QAbstractItemModelTester, and the
// view keeps its selection, expanded threads and current row.
#include "UiStoreFixture.h"

#include "message/MailCommands.h"
#include "ui/FolderTreeModel.h"
#include "ui/MailListModel.h"
#include "ui/MainWindow.h"
#include "ui/folders/FolderUi.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QTreeView>

#include <atomic>
#include <set>
#include <thread>

namespace velmor::test {
namespace {

class MailListViewTest : public UiStoreFixture {
protected:
  void SetUp() override {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
      GTEST_SKIP() << "needs a widget application (run this test on its own)";
    window = std::make_unique<ui::TMainWindow>(Signals());
  }
  void TearDown() override { window.reset(); }
  std::unique_ptr<ui::TMainWindow> window;
};

TEST_F(MailListViewTest, KeepsSelectionAndExpansionWhileMailArrivesFromAnotherThread) {
  const int64_t f = NewFolder("Arrivals");
  const int64_t a = AddMail(f, "a"), b = AddMail(f, "b", true);
  const int64_t top = AddMail(f, "thread", false);
  const int64_t reply = AddMail(f, "Re: thread", true, top);
  window->FolderUi().ReloadTree();
  window->SelectFolder(f);
  Settle();
  QAbstractItemModelTester mailTester(&window->MailModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  QAbstractItemModelTester folderTester(&window->FolderModel(),
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
  QTreeView& view = window->MailView();
  ui::TMailListModel& model = window->MailModel();
  view.expand(model.IndexOfKey(top));
  window->SelectMail({reply, a});
  const int64_t current = model.KeyOf(view.currentIndex());
  // Scrolled down: the first shown row stays first.
  window->resize(900, 300);
  window->show();
  int64_t anchor = 0;
  for (int i = 0; i < 40; ++i) {
    const int64_t k = AddMail(f, "older " + std::to_string(i));
    if (i == 20) anchor = k;
  }
  Settle();
  view.scrollTo(model.IndexOfKey(anchor), QAbstractItemView::PositionAtTop);
  ASSERT_EQ(model.KeyOf(view.indexAt(QPoint(1, 1))), anchor);

  std::atomic<bool> done = false;
  std::string failure;
  std::thread worker([&] {
    try {
      Dbi().DTCom.SetActive(true);
      TMDataTree& m = Dbi().tblSMTPMail;
      // More than a page of new mail, a change and a removal.
      for (int i = 0; i < ui::TMailListModel::kPageSize + 20; ++i) AddMail(m, f, "new " + std::to_string(i), i % 2);
      MarkMail(m, {b}, false);
      DeleteMail(m, {b}, TDeleteMode::IntoBin);
      Dbi().DTCom.SetActive(false);
    } catch (const std::exception& e) {
      failure = e.what();
    }
    done = true;
  });
  EXPECT_TRUE(ProcessUntil([&] {
    view.viewport()->repaint();  // the view reads rows meanwhile
    return done.load();
  }));
  worker.join();
  ASSERT_EQ(failure, "");
  Settle();

  std::set<int64_t> selected;
  for (int64_t k : window->SelectedMail()) selected.insert(k);
  EXPECT_EQ(selected, (std::set<int64_t>{reply, a}));
  EXPECT_TRUE(view.isExpanded(model.IndexOfKey(top)));
  EXPECT_EQ(model.KeyOf(view.currentIndex()), current);
  EXPECT_EQ(model.KeyOf(view.indexAt(QPoint(1, 1))), anchor);
  EXPECT_FALSE(model.IndexOfKey(b).isValid());
  // Every stored mail is there once the list is scrolled to its end.
  while (model.canFetchMore({})) model.fetchMore({});
  EXPECT_EQ(model.rowCount(), 2 + 40 + ui::TMailListModel::kPageSize + 20);
}

}  // namespace
}  // namespace velmor::test

namespace velmor::test {
namespace {

TEST_F(MailListViewTest, KeepsSelectionWhenTheFolderTreeIsRebuilt) {
  const int64_t f = NewFolder("Rebuilt");
  const int64_t a = AddMail(f, "a"), b = AddMail(f, "b");
  window->FolderUi().ReloadTree();
  window->SelectFolder(f);
  Settle();
  window->SelectMail({b, a});
  // Inserting a folder rebuilds the tree and selects the current folder again.
  NewFolder("Sibling");
  window->FolderUi().ReloadTree();
  Settle();
  ASSERT_EQ(window->CurrentFolder(), f);
  std::set<int64_t> selected;
  for (int64_t k : window->SelectedMail()) selected.insert(k);
  EXPECT_EQ(selected, (std::set<int64_t>{a, b}));
}

}  // namespace
}  // namespace velmor::test
