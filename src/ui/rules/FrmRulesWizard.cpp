/*
 * Runs a four-page wizard (welcome, conditions, actions, conclusion) that edits one rule as two
 * draft lists, conditions_ and actions_, each shown in a three-column grid of cell widgets. Every
 * user edit goes through a row method. That method changes the draft, refills the grid when the
 * widgets themselves must change, and then calls Rebuild. Rebuild describes the draft with
 * DescribeRule, shows the sentence on three pages, keeps the generated title unless the user wrote
 * one, and enables Done only for a complete rule. Load turns a stored TRule into drafts, and Rule
 * turns the drafts back into a TRule. RunRulesWizard calls Load, runs the wizard, and calls Rule
 * only when the wizard is accepted.
 */
#include "ui/rules/FrmRulesWizard.h"

#include "mime/Subjects.h"
#include "text/TextUtils.h"
#include "ui/FolderSelectDialog.h"
#include "ui/FolderTreeModel.h"
#include "ui/panels/GraphicTextViewer.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace velmor::ui {

namespace {

// Upper limit on the length of the title the user can type into title_.
constexpr int kTitleMaxLength = 1000;
// Column indices shared by both grids: the join word, the kind combo box, and the value editor.
enum TColumn { ColJoin, ColKind, ColValue };

// These texts go through tr and are shown by TWizardFrame::ExplanationText, which receives them
// unchanged, markers included.
const char* const kWelcomeText =
    "$Welcome to the Rules Wizard ! $#With the Rules Wizard, you can create and modify the rules which apply to "
    "newly received EMail. #A rule consists of conditions and actions. The conditions decide to which new EMail "
    "the rule applies; the actions say what happens with that EMail. #Press the $Next $button to proceed to the "
    "next step, and $Previous $to return to the step before. Press $Done $to save the rule once it is complete, "
    "or $Cancel $to leave the wizard without saving.";
const char* const kConditionsText =
    "A rule only applies to new EMail that complies to the conditions you state in this step. #Add a condition "
    "with $Add a new condition$, choose its kind and fill in its value. Click $and $or $or $in front "
    "of a condition to switch between them.";
const char* const kActionsText =
    "The rule needs to know what to do with compliant EMail. #Add an action with $Add a new action $and choose "
    "what it does. All actions will be carried out in order of appearance.";
const char* const kCompleteText =
    "You can use $Previous $to return to the actions- and/or conditions-step if the rule is not yet to your "
    "liking. If you are satisfied with it, press $Done $to save the rule, and return to Velmor.";
const char* const kIncompleteText =
    "This rule is NOT correct. Use $Previous $to verify your settings. The condition or action directly following "
    "the last statement of the shown rule should be examined further.";

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Plain text, so rule sentences built from user input show literally and are never read as markup.
QLabel* PlainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

// Both grids have no headers and select single whole rows, so currentRow() names the row the
// Delete buttons act on. The join column is fixed at 48 pixels and the value column takes the
// remaining width.
QTableWidget* Grid(const char* name, QWidget* parent) {
  auto* grid = new QTableWidget(0, 3, parent);
  grid->setObjectName(QString::fromLatin1(name));
  grid->horizontalHeader()->hide();
  grid->verticalHeader()->hide();
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->horizontalHeader()->setSectionResizeMode(ColJoin, QHeaderView::Fixed);
  grid->setColumnWidth(ColJoin, 48);
  grid->horizontalHeader()->setSectionResizeMode(ColKind, QHeaderView::ResizeToContents);
  grid->horizontalHeader()->setSectionResizeMode(ColValue, QHeaderView::Stretch);
  return grid;
}

// Removes every widget of the grid's cells and sets its row count. A cell
// widget that is only replaced stays a visible child of the viewport.
void ResetGrid(QTableWidget& grid, int rows) {
  // Loops over the old row count before setRowCount, so widgets in rows that are about to
  // disappear are also removed.
  for (int r = 0; r < grid.rowCount(); ++r)
    for (int c = 0; c < grid.columnCount(); ++c)
      if (QWidget* old = grid.cellWidget(r, c)) {
        grid.removeCellWidget(r, c);
        old->hide();
        old->deleteLater();  // it may be the sender of the signal being handled
      }
  grid.setRowCount(rows);
}

// Adds every table entry in order, so a combo index is used as the kind, both here and in the
// activated handlers. A kind the table does not know (At returns null) shows no selection (-1).
QComboBox* KindBox(const TRuleConditions& table, int kind, QWidget* parent) {
  auto* box = new QComboBox(parent);
  for (int i = 0; i < table.Count(); ++i) box->addItem(Q(table.TextOf(i)));
  box->setMaxVisibleItems(8);
  box->setCurrentIndex(table.At(kind) ? kind : -1);
  return box;
}

// A page: the explanation above, the rest below it.
QWidget* Page(const QString& text, QVBoxLayout*& layout, QWidget* parent) {
  auto* page = new QWidget(parent);
  layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  // Every page starts with the explanation viewer. Callers add their widgets below it through the
  // layout returned via the reference parameter.
  auto* viewer = TWizardFrame::ExplanationText(text, page);
  viewer->setMinimumHeight(110);
  layout->addWidget(viewer);
  return page;
}

// Adds a caption and a framed, top-aligned label. Rebuild writes the current rule sentence into
// the returned label.
QLabel* ResultPanel(QVBoxLayout* layout, QWidget* page) {
  layout->addWidget(PlainLabel(QObject::tr("The rule is currently:"), page));
  QLabel* result = PlainLabel(QString(), page);
  result->setFrameShape(QFrame::StyledPanel);
  result->setMinimumHeight(44);
  result->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  layout->addWidget(result);
  return result;
}

}  // namespace

TFrmRulesWizard::TFrmRulesWizard(TStoreSignals& store, QWidget* parent) : TWizardFrame(parent), store_(store) {
  setObjectName(QStringLiteral("frmRulesWizard"));
  setWindowTitle(tr("Rules Wizard"));
  // This folder model is used only by FolderPath to turn a folder key into a displayed path.
  folders_ = new TFolderTreeModel(store, this);
  // The folder choice depends only on the title. FillActionGrid passes ContactsFolderTitle for
  // raAddVCard, and every other folder action gets a mail folder choice.
  ChooseFolder = [this](const QString& title, int64_t current) {
    // The "add the vCard to" action writes contacts: only a contacts folder will do.
    const TFolderChoice choice = title == TFolderSelectDialog::ContactsFolderTitle() ? TFolderChoice::Contacts
                                                                                     : TFolderChoice::Mail;
    return TFolderSelectDialog::Choose(store_, current, title, this, choice);
  };

  // Page sets this layout for each new page, and the following lines add that page's widgets to
  // it.
  QVBoxLayout* layout = nullptr;
  QWidget* welcome = Page(tr(kWelcomeText), layout, this);
  // Lets the explanation fill the whole welcome page, since nothing else is added there.
  layout->setStretch(0, 1);
  AddPage(welcome, tr("Welcome"));

  QWidget* conditions = Page(tr(kConditionsText), layout, this);
  conditionGrid_ = Grid("conditionGrid", conditions);
  layout->addWidget(conditionGrid_, 1);
  {
    auto* add = new QPushButton(tr("&Add a new condition"), conditions);
    auto* del = new QPushButton(tr("D&elete selected condition"), conditions);
    add->setObjectName(QStringLiteral("addCondition"));
    del->setObjectName(QStringLiteral("deleteCondition"));
    connect(add, &QPushButton::clicked, this, [this] { AddCondition(); });
    // currentRow() is -1 when no row is selected, and DeleteCondition then does nothing.
    connect(del, &QPushButton::clicked, this, [this] { DeleteCondition(conditionGrid_->currentRow()); });
    auto* row = new QHBoxLayout;
    row->addWidget(add);
    row->addWidget(del);
    row->addStretch();
    layout->addLayout(row);
  }
  conditionResult_ = ResultPanel(layout, conditions);
  AddPage(conditions, tr("Conditions"));

  QWidget* actions = Page(tr(kActionsText), layout, this);
  layout->addWidget(PlainLabel(tr("When an EMail complies to the conditions:"), actions));
  actionGrid_ = Grid("actionGrid", actions);
  layout->addWidget(actionGrid_, 1);
  {
    auto* add = new QPushButton(tr("Add a ne&w action"), actions);
    auto* del = new QPushButton(tr("Delete &selected action"), actions);
    add->setObjectName(QStringLiteral("addAction"));
    del->setObjectName(QStringLiteral("deleteAction"));
    connect(add, &QPushButton::clicked, this, [this] { AddAction(); });
    connect(del, &QPushButton::clicked, this, [this] { DeleteAction(actionGrid_->currentRow()); });
    auto* row = new QHBoxLayout;
    row->addWidget(add);
    row->addWidget(del);
    row->addStretch();
    layout->addLayout(row);
  }
  actionResult_ = ResultPanel(layout, actions);
  AddPage(actions, tr("Actions"));

  auto* conclusion = new QWidget(this);
  {
    auto* c = new QVBoxLayout(conclusion);
    c->setContentsMargins(0, 0, 0, 0);
    c->addWidget(PlainLabel(tr("The information you supplied generates the following rule:"), conclusion));
    sentence_ = PlainLabel(QString(), conclusion);
    sentence_->setObjectName(QStringLiteral("ruleSentence"));
    QFont bold = sentence_->font();
    bold.setBold(true);
    sentence_->setFont(bold);
    c->addWidget(sentence_);
    c->addSpacing(8);
    title_ = new QLineEdit(conclusion);
    title_->setObjectName(QStringLiteral("ruleTitle"));
    title_->setMaxLength(kTitleMaxLength);
    auto* titleLabel =
        new QLabel(tr("&You can change the title of this rule; this title is used for displaying purposes only."),
                   conclusion);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setWordWrap(true);
    titleLabel->setBuddy(title_);
    c->addWidget(titleLabel);
    c->addWidget(title_);
    c->addSpacing(8);
    state_ = ExplanationText(QString(), conclusion);
    c->addWidget(state_, 1);
    // Typing a title makes it the rule's own; emptying it brings the
    // generated one back.
    connect(title_, &QLineEdit::textEdited, this, [this](const QString& text) {
      // textEdited fires only on user typing, not on setText. So Rebuild writing the generated
      // title never marks the title as custom.
      titleCustom_ = !text.trimmed().isEmpty();
      if (!titleCustom_) Rebuild();
    });
  }
  AddPage(conclusion, tr("Conclusion"));

  // Rebuilds on each page change, so every page shows the current sentence.
  OnPageChanged = [this](int) { Rebuild(); };
  // Starts from an empty rule, so the grids, sentence and title are filled even before the
  // caller's Load.
  Load(TRule{}, true);
}

TFrmRulesWizard::~TFrmRulesWizard() = default;

// Walks from the folder's index up through its parents, prepending each display name. For example,
// folder "Inbox" under "Mail" gives "Mail\Inbox". A key the model does not know gives an invalid
// index and an empty string.
QString TFrmRulesWizard::FolderPath(int64_t key) const {
  QStringList names;
  for (QModelIndex i = folders_->IndexOfKey(key); i.isValid(); i = i.parent())
    names.prepend(i.data(Qt::DisplayRole).toString());
  return names.join(QLatin1Char('\\'));
}

void TFrmRulesWizard::Load(const TRule& rule, bool fromList) {
  rule_ = rule;
  conditions_.clear();
  actions_.clear();
  for (const TRuleTest& t : rule.UsedConditions()) conditions_.push_back({t.Kind, t.Text, t.IsOr()});
  for (const TRuleAction& a : rule.UsedActions()) {
    // For folder actions, the draft keeps the folder key and shows the folder path as its Value.
    // The stored Text is not used for them.
    TRuleDraftAction row{a.Kind, a.Text, 0};
    const TRuleCondition* kind = RuleActionTable().At(a.Kind);
    if (kind && kind->ParamKind == rpFolder) {
      row.FolderKey = a.FolderKey;
      row.Value = FolderPath(a.FolderKey).toStdString();
    }
    actions_.push_back(row);
  }
  // Each list always has at least one row. The Delete methods keep this invariant by refusing to
  // remove the last row.
  if (conditions_.empty()) conditions_.push_back({});
  if (actions_.empty()) actions_.push_back({});
  // A stored title other than the one the rule would get is the user's own.
  const std::string generated = DescribeRule(conditions_, actions_).Title;
  // A title that is empty or only whitespace is not custom, so the generated title replaces it.
  titleCustom_ = !Trim(rule.Title).empty() && rule.Title != generated;
  title_->setText(Q(rule.Title));
  FillConditionGrid();
  FillActionGrid();
  // Opened from the rule list, the wizard starts at Welcome; otherwise it goes straight to the
  // conditions.
  SetCurrentPage(fromList ? PageWelcome : PageConditions);
  Rebuild();
}

TRule TFrmRulesWizard::Rule() const {
  // Starts from the loaded rule, so fields the wizard does not edit are kept. The title, counts
  // and both slot arrays are then overwritten.
  TRule rule = rule_;
  rule.Title = title_->text().toStdString();
  rule.ConditionCount = static_cast<int32_t>(conditions_.size());
  rule.ActionCount = static_cast<int32_t>(actions_.size());
  // Clears every slot first, so entries from the loaded rule beyond the draft's length do not
  // survive.
  rule.Conditions = {};
  rule.Actions = {};
  // At most kRuleSlotCount slots are written. AddCondition and AddAction keep the drafts within
  // that limit.
  for (size_t i = 0; i < conditions_.size() && i < kRuleSlotCount; ++i) {
    const TRuleDraftCondition& c = conditions_[i];
    // A kind without a value stores an empty string. Values are trimmed, and keyword lists are
    // also normalized.
    std::string value = RuleConditionNeedsValue(c.Kind) ? Trim(c.Value) : std::string();
    if (c.Kind == rcHasKeyword) value = NormalizeKeywordList(value);
    // The first condition never stores "or", even when its draft flag is set.
    rule.Conditions[i] = {c.Kind, value, (i > 0 && c.Or) ? 1 : 0};
  }
  for (size_t i = 0; i < actions_.size() && i < kRuleSlotCount; ++i) {
    const TRuleDraftAction& a = actions_[i];
    TRuleAction& out = rule.Actions[i];
    out.Kind = a.Kind;
    const TRuleCondition* kind = RuleActionTable().At(a.Kind);
    // The folder key is copied only for folder actions; other kinds keep the zeroed key from the
    // cleared slot.
    if (kind && kind->ParamKind == rpFolder) out.FolderKey = a.FolderKey;
    if (a.Kind == raRemoveKeyword) out.Text = NormalizeKeywordList(a.Value);
  }
  return rule;
}

// ---- rows

bool TFrmRulesWizard::AddCondition() {
  // Returns false without change once the draft holds kRuleSlotCount conditions.
  if (conditions_.size() >= kRuleSlotCount) return false;
  conditions_.push_back({});
  FillConditionGrid();
  // Selects the new row's kind cell, so the user can choose its kind next.
  conditionGrid_->setCurrentCell(static_cast<int>(conditions_.size()) - 1, ColKind);
  Rebuild();
  return true;
}

bool TFrmRulesWizard::DeleteCondition(int row) {
  // Refuses to remove the only condition and any row out of range, including -1 when nothing is
  // selected.
  if (conditions_.size() <= 1 || row < 0 || row >= static_cast<int>(conditions_.size())) return false;
  conditions_.erase(conditions_.begin() + row);
  FillConditionGrid();
  Rebuild();
  return true;
}

bool TFrmRulesWizard::AddAction() {
  if (actions_.size() >= kRuleSlotCount) return false;
  actions_.push_back({});
  FillActionGrid();
  actionGrid_->setCurrentCell(static_cast<int>(actions_.size()) - 1, ColKind);
  Rebuild();
  return true;
}

bool TFrmRulesWizard::DeleteAction(int row) {
  if (actions_.size() <= 1 || row < 0 || row >= static_cast<int>(actions_.size())) return false;
  actions_.erase(actions_.begin() + row);
  FillActionGrid();
  Rebuild();
  return true;
}

void TFrmRulesWizard::ToggleJoin(int row) {
  // Row 0 has no join, so it cannot be toggled.
  if (row <= 0 || row >= static_cast<int>(conditions_.size())) return;
  conditions_[row].Or = !conditions_[row].Or;
  FillConditionGrid();
  Rebuild();
}

void TFrmRulesWizard::SetConditionKind(int row, int kind) {
  // Choosing the same kind again is ignored, so its value is not cleared.
  if (row < 0 || row >= static_cast<int>(conditions_.size()) || conditions_[row].Kind == kind) return;
  conditions_[row].Kind = kind;
  conditions_[row].Value.clear();  // a new kind starts without a value
  FillConditionGrid();
  Rebuild();
}

// No grid refill here: replacing the line edit while the user types would lose focus and cursor.
// Only the sentence is rebuilt.
void TFrmRulesWizard::SetConditionValue(int row, const QString& text) {
  if (row < 0 || row >= static_cast<int>(conditions_.size())) return;
  conditions_[row].Value = text.toStdString();
  Rebuild();
}

void TFrmRulesWizard::FinishConditionValue(int row) {
  if (row < 0 || row >= static_cast<int>(conditions_.size())) return;
  TRuleDraftCondition& c = conditions_[row];
  // Keyword conditions are normalized as keyword lists; every other kind is only trimmed.
  const std::string finished = c.Kind == rcHasKeyword ? NormalizeKeywordList(c.Value) : Trim(c.Value);
  // Refills only when the value changed, because a refill replaces the line edit that sent the
  // signal.
  if (finished == c.Value) return;
  c.Value = finished;
  FillConditionGrid();
  Rebuild();
}

void TFrmRulesWizard::SetActionKind(int row, int kind) {
  if (row < 0 || row >= static_cast<int>(actions_.size()) || actions_[row].Kind == kind) return;
  // A new kind resets the whole row, clearing both the value and the folder key.
  actions_[row] = {kind, {}, 0};
  FillActionGrid();
  Rebuild();
}

void TFrmRulesWizard::SetActionValue(int row, const QString& text) {
  if (row < 0 || row >= static_cast<int>(actions_.size())) return;
  actions_[row].Value = text.toStdString();
  Rebuild();
}

void TFrmRulesWizard::FinishActionValue(int row) {
  // Only raRemoveKeyword values are normalized when editing finishes.
  if (row < 0 || row >= static_cast<int>(actions_.size()) || actions_[row].Kind != raRemoveKeyword) return;
  const std::string finished = NormalizeKeywordList(actions_[row].Value);
  if (finished == actions_[row].Value) return;
  actions_[row].Value = finished;
  FillActionGrid();
  Rebuild();
}

void TFrmRulesWizard::SetActionFolder(int row, int64_t folderKey) {
  if (row < 0 || row >= static_cast<int>(actions_.size())) return;
  actions_[row].FolderKey = folderKey;
  // The path becomes the row's Value, which FillActionGrid shows as the button text.
  actions_[row].Value = FolderPath(folderKey).toStdString();
  FillActionGrid();
  Rebuild();
}

// ---- grids

void TFrmRulesWizard::FillConditionGrid() {
  // The selected row is saved before ResetGrid and restored at the end when it still exists.
  const int current = conditionGrid_->currentRow();
  ResetGrid(*conditionGrid_, static_cast<int>(conditions_.size()));
  for (int row = 0; row < static_cast<int>(conditions_.size()); ++row) {
    const TRuleDraftCondition& c = conditions_[row];
    if (row > 0) {
      auto* join = new QPushButton(c.Or ? tr("or") : tr("and"));
      join->setFlat(true);
      // The lambda captures the row index. This holds because every change to the row count
      // refills the grid with new widgets.
      connect(join, &QPushButton::clicked, this, [this, row] { ToggleJoin(row); });
      conditionGrid_->setCellWidget(row, ColJoin, join);
    }
    QComboBox* kind = KindBox(RuleConditionTable(), c.Kind, conditionGrid_);
    connect(kind, &QComboBox::activated, this, [this, row](int k) { SetConditionKind(row, k); });
    conditionGrid_->setCellWidget(row, ColKind, kind);
    if (RuleConditionNeedsValue(c.Kind)) {
      auto* value = new QLineEdit(Q(c.Value));
      connect(value, &QLineEdit::textEdited, this, [this, row](const QString& t) { SetConditionValue(row, t); });
      connect(value, &QLineEdit::editingFinished, this, [this, row] { FinishConditionValue(row); });
      conditionGrid_->setCellWidget(row, ColValue, value);
    }
  }
  if (current >= 0 && current < conditionGrid_->rowCount()) conditionGrid_->setCurrentCell(current, ColKind);
}

void TFrmRulesWizard::FillActionGrid() {
  const int current = actionGrid_->currentRow();
  ResetGrid(*actionGrid_, static_cast<int>(actions_.size()));
  for (int row = 0; row < static_cast<int>(actions_.size()); ++row) {
    const TRuleDraftAction& a = actions_[row];
    // Actions are always joined by "and", so the join cell is a plain item rather than a button.
    // Row 0 stays blank.
    auto* join = new QTableWidgetItem(row == 0 ? QString() : tr("and"));
    join->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    join->setTextAlignment(Qt::AlignCenter);
    actionGrid_->setItem(row, ColJoin, join);
    QComboBox* kind = KindBox(RuleActionTable(), a.Kind, actionGrid_);
    connect(kind, &QComboBox::activated, this, [this, row](int k) { SetActionKind(row, k); });
    actionGrid_->setCellWidget(row, ColKind, kind);
    const TRuleCondition* entry = RuleActionTable().At(a.Kind);
    if (entry && entry->ParamKind == rpFolder) {
      // The button shows the chosen folder's path, or "..." while no folder is set.
      auto* choose = new QPushButton(a.Value.empty() ? tr("...") : Q(a.Value));
      const QString title = a.Kind == raAddVCard ? TFolderSelectDialog::ContactsFolderTitle() : tr("Select a folder");
      connect(choose, &QPushButton::clicked, this, [this, row, title] {
        // A cancelled choice (nullopt) leaves the row as it is.
        if (std::optional<int64_t> key = ChooseFolder(title, actions_[row].FolderKey)) SetActionFolder(row, *key);
      });
      actionGrid_->setCellWidget(row, ColValue, choose);
    } else if (entry && entry->ParamKind == rpText) {
      auto* value = new QLineEdit(Q(a.Value));
      connect(value, &QLineEdit::textEdited, this, [this, row](const QString& t) { SetActionValue(row, t); });
      connect(value, &QLineEdit::editingFinished, this, [this, row] { FinishActionValue(row); });
      actionGrid_->setCellWidget(row, ColValue, value);
    }
  }
  if (current >= 0 && current < actionGrid_->rowCount()) actionGrid_->setCurrentCell(current, ColKind);
}

void TFrmRulesWizard::Rebuild() {
  // The description is kept in description_ and drives the sentence on three pages, the
  // completeness text, the generated title and the Done button.
  description_ = DescribeRule(conditions_, actions_);
  const QString sentence = Q(description_.Sentence);
  conditionResult_->setText(sentence);
  actionResult_->setText(sentence);
  sentence_->setText(QLatin1Char('"') + sentence + QLatin1Char('"'));
  state_->SetText(description_.Complete ? tr(kCompleteText) : tr(kIncompleteText));
  // The generated title follows the rule until the user writes one.
  if (!titleCustom_) {
    title_->setText(Q(description_.Title));
    // Shows the start of a long generated title rather than its end.
    title_->setCursorPosition(0);  // the title's beginning in view
  }
  // Done can only be pressed while DescribeRule reports the rule as complete.
  SetDoneEnabled(description_.Complete);
}

// The caller's rule is overwritten only on acceptance. The return value tells whether that
// happened.
bool RunRulesWizard(TStoreSignals& store, TRule& rule, bool fromList, QWidget* parent) {
  TFrmRulesWizard wizard(store, parent);
  wizard.Load(rule, fromList);
  if (wizard.exec() != QDialog::Accepted) return false;
  rule = wizard.Rule();
  return true;
}

}  // namespace velmor::ui
