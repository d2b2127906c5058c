// Screenshots of every page of the Analyze and rules wizards, taken only
// when VELMOR_SHOT_DIR names a directory (run under Xvfb, e.g.
//   VELMOR_SHOT_DIR=/tmp/shots xvfb-run -a test_ui --gtest_filter='WizardShots*').
#include "Shots.h"

#include "maintenance/Analysis.h"
#include "rules/Rules.h"
#include "ui/QtGuiDispatcher.h"
#include "ui/maintenance/FrmAnalyze.h"
#include "ui/rules/FrmRulesWizard.h"
#include "ui/start/FirstRunWizard.h"

#include <QDir>
#include <QPushButton>

namespace velmor::test {
namespace {


class WizardShotsTest : public UiStoreFixture {
protected:
  void SetUp() override {
    VELMOR_SKIP_WITHOUT_SHOTS();
  }
  void Save(QWidget& w, const QString& name) { SaveShot(w, "wizard-" + name); }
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

// The first-run wizard pre-filled from another program's settings: the note
// naming the program, the servers it named, the offer to import at the end.
TEST_F(WizardShotsTest, FirstRunPages) {
  TDiscoveredAccount found{"netscape", {"Nick Example", "nick@example.org", "pop.example.org", "", "nick"}};
  ui::TFirstRunWizard wizard(found);
  Save(wizard, "firstrun-1-welcome");
  wizard.next();
  Save(wizard, "firstrun-2-name-prefilled");
  wizard.next();
  Save(wizard, "firstrun-3-servers");
  wizard.next();
  wizard.next();
  Save(wizard, "firstrun-5-finish-import");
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
