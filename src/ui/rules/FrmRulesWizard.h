// The rules wizard: a welcome page, the conditions, the actions and the
// conclusion with the rule sentence and the title. Each edit rebuilds the
// sentence and the generated title (DescribeRule); a title the user typed is
// kept from then on. "&Done" is enabled while the sentence is complete.
//
// The wizard edits a TRule: Load shows it, Rule() gives it back with the
// edited title, conditions and actions.
//
// Threads: GUI thread only.
#pragma once

#include "rules/RuleSentence.h"
#include "rules/Rules.h"
#include "ui/wizard/WizardFrame.h"

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QTableWidget;

namespace velmor::ui {

class TFolderTreeModel;
class TStoreSignals;

class TFrmRulesWizard final : public TWizardFrame {
  Q_OBJECT
public:
  enum TPage { PageWelcome, PageConditions, PageActions, PageConclusion };

  explicit TFrmRulesWizard(TStoreSignals& store, QWidget* parent = nullptr);
  ~TFrmRulesWizard() override;

  // Shows rule; a rule started from the rules list opens on the welcome
  // page, otherwise on the conditions page.
  void Load(const TRule& rule, bool fromList);
  // The loaded rule with what the user edited.
  TRule Rule() const;

  // The rows (as the grids show them) and their edits; the grids' widgets
  // call these too.
  const std::vector<TRuleDraftCondition>& ConditionRows() const { return conditions_; }
  const std::vector<TRuleDraftAction>& ActionRows() const { return actions_; }
  bool AddCondition();
  bool DeleteCondition(int row);
  bool AddAction();
  bool DeleteAction(int row);
  void ToggleJoin(int row);
  void SetConditionKind(int row, int kind);
  void SetConditionValue(int row, const QString& text);
  void FinishConditionValue(int row);  // trims, or normalises a keyword list
  void SetActionKind(int row, int kind);
  void SetActionValue(int row, const QString& text);
  void FinishActionValue(int row);
  void SetActionFolder(int row, int64_t folderKey);

  // The folder's path from the top, names joined with "\".
  QString FolderPath(int64_t key) const;

  QTableWidget& ConditionGrid() const { return *conditionGrid_; }
  QTableWidget& ActionGrid() const { return *actionGrid_; }
  QLineEdit& TitleEdit() const { return *title_; }
  const TRuleDescription& Description() const { return description_; }
  bool TitleIsCustom() const { return titleCustom_; }

  // Chooses a folder for an action ("Select a folder", "Select a Contacts
  // folder"). Replaceable (tests answer it).
  std::function<std::optional<int64_t>(const QString& title, int64_t current)> ChooseFolder;

private:
  void FillConditionGrid();
  void FillActionGrid();
  void Rebuild();

  TStoreSignals& store_;
  TFolderTreeModel* folders_ = nullptr;
  TRule rule_;
  std::vector<TRuleDraftCondition> conditions_;
  std::vector<TRuleDraftAction> actions_;
  TRuleDescription description_;
  bool titleCustom_ = false;
  bool filling_ = false;

  QTableWidget *conditionGrid_ = nullptr, *actionGrid_ = nullptr;
  QLabel *conditionResult_ = nullptr, *actionResult_ = nullptr, *sentence_ = nullptr;
  QLineEdit* title_ = nullptr;
  TGraphicTextViewer* state_ = nullptr;
};

// Shows the wizard modally on rule: true (rule changed) when Done was pressed.
bool RunRulesWizard(TStoreSignals& store, TRule& rule, bool fromList, QWidget* parent = nullptr);

}  // namespace velmor::ui
