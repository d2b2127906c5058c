// The rules wizard on the test store: a rule built through the pages is
// stored and matches as intended; the title the user typed is kept; the
// limits of the grids; a stored rule shows again as it was.
#include "UiStoreFixture.h"

#include "mime/ITMsg.h"
#include "rules/Rules.h"
#include "ui/MainWindow.h"
#include "ui/rules/FrmRulesWizard.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QTimer>

#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace velmor::test {
namespace {

using ui::TFrmRulesWizard;

class RulesWizardTest : public UiStoreFixture {};

// Only From and Subject are set, which is all the conditions in these tests look at.
TITMsg Mail(const std::string& from, const std::string& subject) {
  TITMsg msg;
  msg.From = from;
  msg.Subject = subject;
  return msg;
}

TEST_F(RulesWizardTest, ARuleBuiltThroughThePagesIsStoredAndMatches) {
  const int64_t work = NewFolder("Work");
  TRuleTable rules(Db());
  // The callback drives the wizard and fills the rule, then returns true. The test then expects
  // NewRule to give back a key.
  std::optional<int64_t> key = NewRule(rules, RulesFolderOf(Db(), kInFolderKey), {}, [&](TRule& rule) {
    TFrmRulesWizard wizard(Signals());
    wizard.Load(rule, true);
    EXPECT_EQ(wizard.CurrentPage(), TFrmRulesWizard::PageWelcome);
    wizard.NextButton().click();
    EXPECT_EQ(wizard.CurrentPage(), TFrmRulesWizard::PageConditions);
    wizard.SetConditionKind(0, rcSentBy);
    // Done stays disabled while the condition has no value.
    EXPECT_FALSE(wizard.DoneButton().isEnabled());
    EXPECT_EQ(wizard.Description().Sentence, "If an EMail arrives which ...");
    wizard.SetConditionValue(0, "  jo@example.org ");
    // Finishing the value trims the surrounding spaces.
    wizard.FinishConditionValue(0);
    EXPECT_EQ(wizard.ConditionRows()[0].Value, "jo@example.org");
    wizard.findChild<QPushButton*>("addCondition")->click();
    wizard.SetConditionKind(1, rcSubjectContains);
    wizard.SetConditionValue(1, "report");
    // This sets the join of row 1 to "or", so either condition alone matches.
    wizard.ToggleJoin(1);  // "or"
    wizard.NextButton().click();
    wizard.SetActionKind(0, raMove);
    wizard.ChooseFolder = [&](const QString& title, int64_t) {
      EXPECT_EQ(title, "Select a folder");
      return std::optional<int64_t>(work);
    };
    // Column 2 of the action row holds the button that calls ChooseFolder.
    qobject_cast<QPushButton*>(wizard.ActionGrid().cellWidget(0, 2))->click();
    wizard.NextButton().click();
    EXPECT_EQ(wizard.CurrentPage(), TFrmRulesWizard::PageConclusion);
    EXPECT_EQ(wizard.Description().Sentence,
              "If an EMail arrives which was send by jo@example.org or has a subject which contains report, then "
              "move it to folder In\\Work.");
    EXPECT_EQ(wizard.TitleEdit().text(), "On send by 'jo@example.org' or subject has report, move to 'Work'");
    EXPECT_TRUE(wizard.DoneButton().isEnabled());
    rule = wizard.Rule();
    return true;
  });
  ASSERT_TRUE(key);
  const std::optional<TRule> stored = rules.Find(*key);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->ConditionCount, 2);
  ASSERT_EQ(stored->ActionCount, 1);
  EXPECT_EQ(stored->Actions[0].Kind, raMove);
  EXPECT_EQ(stored->Actions[0].FolderKey, work);
  // The address matches even with a display name and different letter case. The second mail
  // matches through the "or" condition alone.
  EXPECT_TRUE(Matches(*stored, Mail("Jo <JO@example.org>", "lunch")));
  EXPECT_TRUE(Matches(*stored, Mail("Ann <ann@example.org>", "weekly report")));
  EXPECT_FALSE(Matches(*stored, Mail("Ann <ann@example.org>", "lunch")));

  // Shown again for editing: on the conditions page, as stored.
  TFrmRulesWizard wizard(Signals());
  wizard.Load(*stored, false);
  EXPECT_EQ(wizard.CurrentPage(), TFrmRulesWizard::PageConditions);
  // A stored rule loads back unchanged, and its generated title does not count as a custom one.
  EXPECT_EQ(wizard.Rule(), *stored);
  EXPECT_FALSE(wizard.TitleIsCustom());
}

TEST_F(RulesWizardTest, ATypedTitleIsKeptThroughEditsAndPageChanges) {
  TFrmRulesWizard wizard(Signals());
  TRule rule;
  wizard.Load(rule, false);
  wizard.SetConditionKind(0, rcHasVCard);
  wizard.SetActionKind(0, raDelete);
  wizard.SetCurrentPage(TFrmRulesWizard::PageConclusion);
  EXPECT_EQ(wizard.TitleEdit().text(), "On has vCard, delete");
  wizard.TitleEdit().setFocus();
  wizard.TitleEdit().selectAll();
  // insert() emits textEdited as typing does, which setText() would not. That is what marks the
  // title as custom.
  wizard.TitleEdit().insert("My cards");  // as typed: emits textEdited
  EXPECT_TRUE(wizard.TitleIsCustom());
  wizard.PreviousButton().click();
  wizard.SetActionKind(0, raMarkRead);
  wizard.AddCondition();
  wizard.SetConditionKind(1, rcEntersFolder);
  wizard.SetCurrentPage(TFrmRulesWizard::PageConclusion);
  // The custom title survives both page changes and edits to the rule.
  EXPECT_EQ(wizard.TitleEdit().text(), "My cards");
  EXPECT_EQ(wizard.Rule().Title, "My cards");

  // Stored with its own title, the rule keeps it when edited again.
  TRule custom = wizard.Rule();
  TFrmRulesWizard again(Signals());
  again.Load(custom, false);
  // A loaded rule whose title differs from the generated one is treated as custom.
  EXPECT_TRUE(again.TitleIsCustom());
  again.SetActionKind(0, raDelete);
  EXPECT_EQ(again.TitleEdit().text(), "My cards");
}

TEST_F(RulesWizardTest, GridLimits) {
  TFrmRulesWizard wizard(Signals());
  wizard.Load(TRule{}, false);
  // The last remaining row in either grid cannot be deleted.
  EXPECT_FALSE(wizard.DeleteCondition(0));  // the only row stays
  EXPECT_FALSE(wizard.DeleteAction(0));
  // The grid accepts rows only up to kRuleSlotCount.
  for (int i = 1; i < kRuleSlotCount; ++i) EXPECT_TRUE(wizard.AddCondition());
  EXPECT_FALSE(wizard.AddCondition());  // no ninth
  EXPECT_EQ(wizard.ConditionGrid().rowCount(), kRuleSlotCount);
  // A new kind clears the row's value.
  wizard.SetConditionKind(2, rcSubjectIs);
  wizard.SetConditionValue(2, "x");
  // Changing the kind clears the value typed for the earlier kind.
  wizard.SetConditionKind(2, rcFromDomain);
  EXPECT_EQ(wizard.ConditionRows()[2].Value, "");
  EXPECT_TRUE(wizard.DeleteCondition(2));
  EXPECT_EQ(wizard.ConditionGrid().rowCount(), kRuleSlotCount - 1);
}

TEST_F(RulesWizardTest, NewRuleOfTheMainWindowStoresTheRuleForTheShownFolder) {
  ui::TMainWindow window(Signals());
  window.SelectFolder(kInFolderKey);
  // Settle lets the window finish reacting to the selection before the rules are counted.
  Settle();
  const size_t before = LoadRules(Db(), RulesFolderOf(Db(), kInFolderKey)).size();
  bool shown = false;
  QTimer::singleShot(0, [&] {
    auto* wizard = qobject_cast<TFrmRulesWizard*>(QApplication::activeModalWidget());
    // If no wizard is open, "shown" stays false and the assertion after the trigger fails.
    if (!wizard) return;
    shown = true;
    EXPECT_EQ(wizard->CurrentPage(), TFrmRulesWizard::PageWelcome);
    wizard->SetConditionKind(0, rcHasVCard);
    wizard->SetActionKind(0, raMarkRead);
    wizard->DoneButton().click();
  });
  window.Action("NewRule").trigger();
  ASSERT_TRUE(shown);
  const std::vector<TRule> after = LoadRules(Db(), RulesFolderOf(Db(), kInFolderKey));
  // Exactly one new rule is added to the rules folder of "In".
  ASSERT_EQ(after.size(), before + 1);
  EXPECT_TRUE(std::any_of(after.begin(), after.end(),
                          [](const TRule& r) { return r.Title == "On has vCard, mark read" && r.ActionCount == 1; }));
  // This checks only that the window has an action named "Analyze". The action is not triggered.
  EXPECT_NO_THROW(window.Action("Analyze"));
}

}  // namespace
}  // namespace velmor::test
