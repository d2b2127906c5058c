// The main window on a real store, offscreen: the folder tree selects the
// list, the mail commands reach the store (delete into the bin, asking inside
// a bin, mark read, moving by a drop onto a folder), the status text, and the
// unread answers of a collapsed thread.
#include "UiStoreFixture.h"

#include "store/StoreFolders.h"
#include "ui/FolderTreeModel.h"
#include "ui/MailListModel.h"
#include "ui/MailRowDelegate.h"
#include "ui/MainWindow.h"

#include <QAction>
#include <QLabel>
#include <QMimeData>
#include <QStatusBar>
#include <QTreeView>

namespace velmor::test {
namespace {

using ui::TMainWindow;

class MainWindowTest : public UiStoreFixture {
protected:
  void SetUp() override {
    // Windows need a widget application; a program run that made a plain GUI
    // application first (another test's) cannot show them.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
      GTEST_SKIP() << "needs a widget application (run this test on its own)";
    window = std::make_unique<TMainWindow>(Signals());
    window->Confirm = [this](const QString& q) {
      questions.append(q);
      return answer;
    };
  }
  void TearDown() override { window.reset(); }

  struct TPlace {
    int64_t folder = -1;
    bool unread = false;
    bool operator==(const TPlace&) const = default;
  };
  static TPlace Place(int64_t key) {
    if (!Mails().Locate(key)) return {};
    return {Mails().GetFolderKey(), Mails().FieldByName(fld::Unread).AsBoolean()};
  }
  QString StatusText() {
    for (QLabel* l : window->statusBar()->findChildren<QLabel*>())
      if (l->text().startsWith(QStringLiteral("Total:"))) return l->text();
    return {};
  }

  std::unique_ptr<TMainWindow> window;
  QStringList questions;
  bool answer = false;
};

TEST_F(MainWindowTest, DeletesIntoTheBinAndAsksInsideIt) {
  const int64_t f = NewFolder("Desk");
  const int64_t a = AddMail(f, "a", true), b = AddMail(f, "b");
  Settle();
  window->FolderModel().Reload();
  window->SelectFolder(f);
  ASSERT_EQ(window->CurrentFolder(), f);
  EXPECT_EQ(StatusText(), QStringLiteral("Total: 2, Unread: 1, Selected: 0"));

  window->SelectMail({a, b});
  EXPECT_EQ(StatusText(), QStringLiteral("Total: 2, Unread: 1, Selected: 2"));
  window->Action("Delete").trigger();
  Settle();
  EXPECT_TRUE(questions.isEmpty());
  const int64_t bin = GetTrashCan(Db(), f);
  EXPECT_EQ(Place(a), (TPlace{bin, true}));
  EXPECT_EQ(Place(b), (TPlace{bin, false}));
  EXPECT_EQ(window->MailModel().rowCount(), 0);

  // Inside the bin the question comes first; No keeps the mail.
  window->SelectFolder(bin);
  window->SelectMail({a});
  answer = false;
  window->Action("Delete").trigger();
  ASSERT_EQ(questions.size(), 1);
  EXPECT_EQ(questions[0], QStringLiteral("Are you sure you want to remove this EMail from your system ?"));
  EXPECT_EQ(Place(a).folder, bin);
  window->SelectMail({a, b});
  answer = true;
  window->Action("Delete").trigger();
  Settle();
  EXPECT_EQ(questions.last(), QStringLiteral("Are you sure you want to remove the selected EMail from your system ?"));
  EXPECT_EQ(Place(a).folder, -1);
  EXPECT_EQ(Place(b).folder, -1);
}

TEST_F(MainWindowTest, MarksAndMovesByADrop) {
  const int64_t f = NewFolder("Tray"), g = NewFolder("Archive");
  const int64_t top = AddMail(f, "top", false), reply = AddMail(f, "Re: top", true, top);
  const int64_t other = AddMail(f, "other", true);
  Settle();
  window->FolderModel().Reload();
  window->SelectFolder(f);

  // A collapsed thread shows its unread answers; expanded it does not.
  QTreeView& view = window->MailView();
  const QModelIndex t = window->MailModel().IndexOfKey(top);
  auto shown = [&] {
    return ui::TMailRowDelegate::SubjectText(t.data().toString(), t.data(ui::TMailListModel::ThreadUnreadRole).toInt(),
                                             view.isExpanded(t));
  };
  EXPECT_EQ(shown(), QStringLiteral("top (1)"));
  view.expand(t);
  EXPECT_EQ(shown(), QStringLiteral("top"));
  // The expansion is stored with the thread and shown again after a reopen.
  Settle();
  ASSERT_TRUE(Mails().Locate(top));
  EXPECT_TRUE(Mails().FieldByName(fld::ShouldExpand).AsBoolean());
  window->SelectFolder(g);
  window->SelectFolder(f);
  EXPECT_TRUE(view.isExpanded(window->MailModel().IndexOfKey(top)));

  window->SelectMail({other});
  window->Action("MarkRead").trigger();
  Settle();
  EXPECT_EQ(Place(other), (TPlace{f, false}));
  EXPECT_EQ(window->SelectedMail(), std::vector<int64_t>{other});  // kept across the change

  // Dragging the thread top onto Archive moves it with its reply.
  std::unique_ptr<QMimeData> data(window->MailModel().mimeData({window->MailModel().IndexOfKey(top)}));
  window->FolderModel().dropMimeData(data.get(), Qt::MoveAction, -1, -1, window->FolderModel().IndexOfKey(g));
  Settle();
  EXPECT_EQ(Place(top).folder, g);
  EXPECT_EQ(Place(reply), (TPlace{g, true}));
  EXPECT_FALSE(window->MailModel().IndexOfKey(top).isValid());
  EXPECT_EQ(window->FolderModel().IndexOfKey(g, ui::TFolderTreeModel::UnreadColumn).data().toString(),
            QStringLiteral("1"));
}

}  // namespace
}  // namespace velmor::test
