// The find window on a real store: the criteria reach the searcher, hits are
// listed while it runs, rows leave when their mail is deleted, the columns
// follow the boxes, and a row opens its mail in the main window.
#include "UiStoreFixture.h"

#include "message/MailCommands.h"
#include "ui/MainWindow.h"
#include "ui/MailListModel.h"
#include "ui/find/FindWindow.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTreeWidget>

namespace velmor::test {
namespace {

using ui::TFrmFind;

class FindWindowTest : public UiStoreFixture {
protected:
  void SetUp() override {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
      GTEST_SKIP() << "needs a widget application (run this test on its own)";
    find = std::make_unique<TFrmFind>(Signals());
  }
  void TearDown() override { find.reset(); }

  QStringList Search(const QString& text) {
    find->SearchText().setText(text);
    find->StartSearch();
    EXPECT_TRUE(ProcessUntil([&] { return !find->Searching(); }));
    Settle();
    QStringList subjects;
    for (int i = 0; i < find->Results().topLevelItemCount(); ++i)
      subjects << find->Results().topLevelItem(i)->text(TFrmFind::colSubject);
    subjects.sort();
    return subjects;
  }
  QCheckBox* Box(const QString& text) {
    for (QCheckBox* b : find->findChildren<QCheckBox*>())
      if (b->text() == text) return b;
    ADD_FAILURE() << text.toStdString();
    return nullptr;
  }

  std::unique_ptr<TFrmFind> find;
};

TEST_F(FindWindowTest, ListsHitsOfTheStartFolderAndItsSubfolders) {
  const int64_t top = NewFolder("Find top");
  const int64_t below = NewFolder("Find below", top);
  const int64_t other = NewFolder("Find elsewhere");
  AddMail(top, "Quarterly report");
  AddMail(below, "Report draft", true);
  AddMail(other, "Report elsewhere");
  find->ShowFindWindow(top);
  EXPECT_EQ(find->StartFolder(), top);

  EXPECT_EQ(Search("report"), (QStringList{"Quarterly report", "Report draft"}));
  EXPECT_EQ(find->StatusText(), "2 found");
  // An empty text lists every mail of the folders.
  EXPECT_EQ(Search(""), (QStringList{"Quarterly report", "Report draft"}));
  Box("Include s&ubfolders")->setChecked(false);
  EXPECT_EQ(Search("report"), QStringList{"Quarterly report"});
  // A text with no field to look in finds nothing.
  Box("Include s&ubfolders")->setChecked(true);
  Box("Su&bject")->setChecked(false);
  Box("&From")->setChecked(false);
  EXPECT_EQ(Search("report"), QStringList{});
}

// A mail a pattern ran out of steps in is not silently "not found": the
// status line counts it, and a larger budget finds it.
TEST_F(FindWindowTest, MailAPatternRanOutOfStepsInIsCountedInTheStatus) {
  const int64_t folder = NewFolder("Find budget");
  AddMail(folder, "Quarterly report");
  find->ShowFindWindow(folder);
  find->findChild<QCheckBox*>(QStringLiteral("Pattern"))->setChecked(true);
  find->SetPatternStepBudget(1);
  EXPECT_EQ(Search("\"report\""), QStringList{});
  EXPECT_EQ(find->StatusText(), "0 found; 1 mail could not be searched completely");
  find->SetPatternStepBudget(0);
  EXPECT_EQ(Search("\"report\""), QStringList{"Quarterly report"});
  EXPECT_EQ(find->StatusText(), "1 found");
}

TEST_F(FindWindowTest, ColumnsFollowTheBoxesAndDeletedMailLeavesTheResults) {
  const int64_t folder = NewFolder("Find columns");
  const int64_t gone = AddMail(folder, "Will be deleted");
  AddMail(folder, "Will stay");
  find->SetStartFolder(folder);
  // Subject and From are ticked: "Found in" shows; with subfolders, "Folder".
  EXPECT_FALSE(find->Results().isColumnHidden(TFrmFind::colFoundIn));
  EXPECT_FALSE(find->Results().isColumnHidden(TFrmFind::colFolder));
  Box("&From")->setChecked(false);
  Box("Include s&ubfolders")->setChecked(false);
  EXPECT_TRUE(find->Results().isColumnHidden(TFrmFind::colFoundIn));
  EXPECT_TRUE(find->Results().isColumnHidden(TFrmFind::colFolder));

  EXPECT_EQ(Search("will"), (QStringList{"Will be deleted", "Will stay"}));
  DeleteMail(Mails(), {gone}, TDeleteMode::ForGood);
  EXPECT_TRUE(ProcessUntil([&] { return find->Results().topLevelItemCount() == 1; }));
  EXPECT_EQ(find->StatusText(), "1 found");
}

TEST_F(FindWindowTest, OpeningARowSelectsTheMailInTheMainWindow) {
  const int64_t folder = NewFolder("Find open");
  const int64_t key = AddMail(folder, "Open me");
  ui::TMainWindow window(Signals());
  window.FindWindow().SetStartFolder(folder);
  window.FindWindow().SearchText().setText("open me");
  window.FindWindow().StartSearch();
  ASSERT_TRUE(ProcessUntil([&] { return window.FindWindow().Results().topLevelItemCount() == 1; }));
  window.FindWindow().Results().setCurrentItem(window.FindWindow().Results().topLevelItem(0));
  window.FindWindow().OpenMail(key);
  Settle();
  EXPECT_EQ(window.CurrentFolder(), folder);
  EXPECT_EQ(window.SelectedMail(), std::vector<int64_t>{key});
}

}  // namespace
}  // namespace velmor::test
