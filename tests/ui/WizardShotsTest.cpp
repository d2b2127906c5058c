// Screenshots of every page of the Analyze and rules wizards, taken only
// when VELMOR_SHOT_DIR names a directory (run under Xvfb, e.g.
//   VELMOR_SHOT_DIR=/tmp/shots xvfb-run -a test_ui --gtest_filter='WizardShots*').
#include "UiStoreFixture.h"

#include "maintenance/Analysis.h"
#include "rules/Rules.h"
#include "ui/QtGuiDispatcher.h"
#include "ui/maintenance/FrmAnalyze.h"
#include "ui/rules/FrmRulesWizard.h"

#include <QDir>
#include <QPushButton>

namespace velmor::test {
namespace {

const bool kShotApp = [] {
  if (!qEnvironmentVariableIsSet("VELMOR_SHOT_DIR") || QCoreApplication::instance()) return false;
  static int argc = 1;
  static char name[] = "test_ui";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return app != nullptr;
}();

class WizardShotsTest : public UiStoreFixture {
protected:
  void SetUp() override {
    dir = qEnvironmentVariable("VELMOR_SHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "VELMOR_SHOT_DIR not set";
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) GTEST_SKIP() << "needs a widget application";
    QDir().mkpath(dir);
  }
  void Save(QWidget& w, const QString& name) {
    w.show();
    Settle();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    ASSERT_TRUE(w.grab().save(dir + "/wizard-" + name + ".png"));
  }
  QString dir;
};

TEST_F(WizardShotsTest, AnalyzePages) {
  ui::TQtGuiDispatcher gui;
  TFixedKeyProvider keys{MakeStoreKey("")};
  TDBIStoreAccess access(Dbi());
  ui::TFrmAnalyze wizard(gui, Dbi().DTMain.Directory(), keys, &access);
  Save(wizard, "analyze-1-welcome");
  wizard.NextButton().click();
  Save(wizard, "analyze-2-start");
  wizard.StartButton().click();
  ASSERT_TRUE(ProcessUntil([&] { return !wizard.Running(); }, 300000));
  Save(wizard, "analyze-3-done");
}

TEST_F(WizardShotsTest, RulesPages) {
  const int64_t work = NewFolder("Work");
  ui::TFrmRulesWizard wizard(Signals());
  wizard.Load(TRule{}, true);
  Save(wizard, "rules-1-welcome");
  wizard.NextButton().click();
  wizard.SetConditionKind(0, rcSentBy);
  wizard.SetConditionValue(0, "Jo Smith <jo@example.org>");
  wizard.AddCondition();
  wizard.SetConditionKind(1, rcHasKeyword);
  wizard.SetConditionValue(1, "[report]");
  wizard.ToggleJoin(1);
  wizard.AddCondition();
  wizard.SetConditionKind(2, rcHasVCard);
  Save(wizard, "rules-2-conditions");
  wizard.NextButton().click();
  wizard.SetActionKind(0, raMove);
  wizard.SetActionFolder(0, work);
  wizard.AddAction();
  wizard.SetActionKind(1, raMarkRead);
  Save(wizard, "rules-3-actions");
  wizard.NextButton().click();
  Save(wizard, "rules-4-conclusion");
  wizard.PreviousButton().click();
  wizard.AddAction();
  wizard.NextButton().click();
  Save(wizard, "rules-5-incomplete");
}

}  // namespace
}  // namespace velmor::test
