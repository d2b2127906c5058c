// The Analyze wizard on the test store: the run through the window with its
// log and both bars, the store given up and taken back through the data
// module, and cancel.
#include "UiStoreFixture.h"

#include "maintenance/Analysis.h"
#include "ui/QtGuiDispatcher.h"
#include "ui/maintenance/FrmAnalyze.h"

#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

namespace velmor::test {
namespace {

// Gives each wizard the directory of the fixture's open main store, a Qt dispatcher, and a fixed
// key provider.
class AnalyzeWizardTest : public UiStoreFixture {
protected:
  std::string Dir() { return Dbi().DTMain.Directory(); }
  ui::TQtGuiDispatcher gui;
  TFixedKeyProvider keys{MakeStoreKey("")};
};

// Returns the log list's texts in display order, so tests can check the first and last lines.
QStringList Lines(const QListWidget& list) {
  QStringList lines;
  for (int i = 0; i < list.count(); ++i) lines << list.item(i)->text();
  return lines;
}

TEST_F(AnalyzeWizardTest, RunsThroughTheWindowAndGivesTheStoreBack) {
  AddMail(NewFolder("Analyzed"), "checked");
  // The wizard gets store access through the fixture's Dbi. The IsOpen checks below show that it
  // closes the store for the run and reopens it afterwards.
  TDBIStoreAccess access(Dbi());
  ui::TFrmAnalyze wizard(gui, Dir(), keys, &access);
  QStringList errors;
  // Errors are collected instead of shown, so any error fails the check after the run.
  wizard.ShowError = [&](const QString& t) { errors << t; };
  EXPECT_EQ(wizard.windowTitle(), "Analyze wizard");
  EXPECT_EQ(wizard.CurrentPage(), ui::TFrmAnalyze::PageWelcome);
  EXPECT_FALSE(wizard.DoneButton().isEnabled());
  wizard.NextButton().click();
  ASSERT_EQ(wizard.CurrentPage(), ui::TFrmAnalyze::PageAnalysis);
  EXPECT_EQ(wizard.StartButton().text(), "&Start analysis");

  // Records every change of the overall bar; wholeWentBack turns true if its value ever decreases
  // during the run.
  int lastWhole = -1;
  bool wholeWentBack = false;
  QObject::connect(&wizard.WholeBar(), &QProgressBar::valueChanged, [&](int v) {
    if (v < lastWhole) wholeWentBack = true;
    lastWhole = v;
  });
  // Start returns while the run goes on: the button becomes Cancel, navigation is disabled and the
  // store is closed.
  wizard.StartButton().click();
  EXPECT_TRUE(wizard.Running());
  EXPECT_EQ(wizard.StartButton().text(), "&Cancel analysis");
  EXPECT_FALSE(wizard.PreviousButton().isEnabled());
  EXPECT_FALSE(wizard.DoneButton().isEnabled());
  EXPECT_FALSE(Dbi().IsOpen());  // the program's connections are closed during the run
  // Waits until Running() turns false; the assert stops the test if the limit passes first.
  ASSERT_TRUE(ProcessUntil([&] { return !wizard.Running(); }, 300000));

  EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
  EXPECT_TRUE(Dbi().IsOpen());
  EXPECT_EQ(wizard.StepBar().value(), 100);
  EXPECT_EQ(wizard.WholeBar().value(), 100);
  EXPECT_FALSE(wholeWentBack);
  EXPECT_TRUE(wizard.TaskLabel().text().isEmpty());
  const QStringList log = Lines(wizard.LogList());
  ASSERT_GE(log.size(), 2);
  EXPECT_TRUE(log.first().startsWith(kAnalyzeStartedText));
  EXPECT_TRUE(log.last().startsWith(kAnalyzeEndedText));
  EXPECT_EQ(wizard.StartButton().text(), "&Start analysis");
  EXPECT_TRUE(wizard.DoneButton().isEnabled());
  EXPECT_TRUE(wizard.PreviousButton().isEnabled());
  // The reopened store works.
  EXPECT_GT(AddMail(NewFolder("After"), "after"), 0);
}

TEST_F(AnalyzeWizardTest, CancelAsksAndEndsQuietly) {
  // The 200 mails give the run enough work that the cancel clicks land while it is still running.
  for (int i = 0; i < 200; ++i) AddMail(kInFolderKey, "mail " + std::to_string(i));
  TDBIStoreAccess access(Dbi());
  ui::TFrmAnalyze wizard(gui, Dir(), keys, &access);
  QStringList errors, questions;
  wizard.ShowError = [&](const QString& t) { errors << t; };
  bool answer = false;
  // Confirm records each question and returns the current answer, so the test chooses No first and
  // Yes later.
  wizard.Confirm = [&](const QString& q) {
    questions << q;
    return answer;
  };
  // Jumps straight to the analysis page, skipping the welcome page.
  wizard.SetCurrentPage(ui::TFrmAnalyze::PageAnalysis);
  wizard.StartButton().click();
  // The first click started the run; this second click asks the question, and answer is still
  // false.
  wizard.StartButton().click();  // answered No: goes on
  ASSERT_EQ(questions, QStringList{"Are you sure you want to cancel the analysis ?"});
  EXPECT_TRUE(wizard.Running());
  answer = true;
  wizard.StartButton().click();
  // Escape does not close the window while the run goes on.
  wizard.reject();
  // After a confirmed cancel, the run still ends with no error, the cancel line in the log, the
  // overall bar at 100 and the store reopened.
  ASSERT_TRUE(ProcessUntil([&] { return !wizard.Running(); }, 300000));
  EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
  EXPECT_TRUE(Lines(wizard.LogList()).contains(QString::fromLatin1(kCanceledLogText)));
  EXPECT_EQ(wizard.WholeBar().value(), 100);
  EXPECT_TRUE(Dbi().IsOpen());
}

}  // namespace
}  // namespace velmor::test
