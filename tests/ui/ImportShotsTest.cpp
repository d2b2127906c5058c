// Screenshots of every page of the import wizard and of the Import and
// Export menus, taken only when VELMOR_SHOT_DIR names a directory (run under
// Xvfb, e.g. VELMOR_SHOT_DIR=/tmp/shots xvfb-run -a test_ui
// --gtest_filter='ImportShots*').
#include "Shots.h"

#include "ui/MainWindow.h"
#include "ui/import/FrmImportWizard.h"

#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>

#include <filesystem>
#include <fstream>

namespace velmor::test {
namespace {

namespace fs = std::filesystem;

// As the header says, these tests take screenshots only when VELMOR_SHOT_DIR names a directory.
// The macro in SetUp makes that check before each test.
class ImportShotsTest : public UiStoreFixture {
protected:
  void SetUp() override { VELMOR_SKIP_WITHOUT_SHOTS(); }
};

// Writes count messages, each opened by an mbox "From " separator line, with subjects "Note 0",
// "Note 1" and so on. Binary mode keeps the newlines unchanged.
void WriteMbox(const std::string& path, int count) {
  std::ofstream out(path, std::ios::binary);
  for (int i = 0; i < count; ++i)
    out << "From ann@example.org Mon Jan  6 10:00:00 2020\nFrom: ann@example.org\nSubject: Note " << i
        << "\n\nText.\n\n";
}

// Walks every wizard page, saving a shot of each, and then runs the import to its end.
TEST_F(ImportShotsTest, WizardPages) {
  TTempDir tmp;
  const std::string dir = tmp.Path() + "/Mozilla/Mail";
  // Lists.sbd holds lists.linux, the folder below the Lists mbox file.
  fs::create_directories(dir + "/Lists.sbd");
  WriteMbox(dir + "/Inbox", 300);
  WriteMbox(dir + "/Trash", 2);
  WriteMbox(dir + "/Sent", 20);
  WriteMbox(dir + "/Lists", 5);
  WriteMbox(dir + "/Lists.sbd/lists.linux", 40);
  ui::TFrmImportWizard wizard(Dbi());
  bool found = false;
  // Discover returns nothing until found is set, so the first visit to the mailbox page shows the
  // empty case and the second shows two mailboxes.
  wizard.Discover = [&](const std::string&) {
    if (!found) return std::vector<TMailImportDb>{};
    return std::vector<TMailImportDb>{{dir, "Ann Example", "ann@example.org"},
                                      {tmp.Path() + "/Other/Mail", "Bob Example", "bob@example.org"}};
  };
  // An empty answer, so no file dialog opens.
  wizard.ChooseMailboxFile = [](const QString&) { return QString(); };
  SaveShot(wizard, "import-1-welcome");
  wizard.NextButton().click();
  wizard.ImpTypes().setCurrentRow(1);
  SaveShot(wizard, "import-2-application");
  wizard.NextButton().click();
  SaveShot(wizard, "import-3-mailbox-none");
  wizard.PreviousButton().click();
  found = true;
  // Selecting row 0 and then row 1 again changes the selection before Next, so the mailbox page is
  // entered afresh with found now true.
  wizard.ImpTypes().setCurrentRow(0);
  wizard.ImpTypes().setCurrentRow(1);
  wizard.NextButton().click();
  SaveShot(wizard, "import-3-mailbox-several");
  wizard.NextButton().click();
  SaveShot(wizard, "import-4-folders-into-in");
  wizard.IntoNewButton().setChecked(true);
  SaveShot(wizard, "import-4-folders-new-folder");
  wizard.NextButton().click();
  SaveShot(wizard, "import-5-import");
  wizard.StartButton().click();
  // Waits up to 120000 ms for the run to finish before the last shot.
  ASSERT_TRUE(ProcessUntil([&] { return !wizard.Running(); }, 120000));
  SaveShot(wizard, "import-6-done");
}

// The first menu-bar entry is taken as the File menu. Each named menu is popped up, shot and
// hidden before the next is shown.
TEST_F(ImportShotsTest, Menus) {
  ui::TMainWindow window(Signals());
  SaveShot(window, "import-menus-window");
  QMenu* file = window.menuBar()->actions().value(0)->menu();
  ASSERT_TRUE(file);
  for (const char* name : {"ImportMenu", "ExportMenu"}) {
    QMenu* menu = window.findChild<QMenu*>(QString::fromLatin1(name));
    ASSERT_TRUE(menu);
    menu->popup(window.mapToGlobal(QPoint(40, 40)));
    SaveShot(*menu, QStringLiteral("import-menu-") + QString::fromLatin1(name));
    menu->hide();
  }
  file->popup(window.mapToGlobal(QPoint(0, 20)));
  SaveShot(*file, "import-menu-file");
  file->hide();
}

}  // namespace
}  // namespace velmor::test
