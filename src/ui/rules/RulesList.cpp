/*
 * Builds the main window's rules list on the general support list. The list covers the Rules
 * folder kind and the rule list table, with its own menu, button and prompt texts. Its Edit
 * callback runs the rules wizard on a new rule or an existing one.
 */
#include "ui/rules/RulesList.h"

#include "rules/Rules.h"
#include "store/DBI.h"
#include "ui/MainWindow.h"
#include "ui/StoreSignals.h"
#include "ui/lists/SupportList.h"
#include "ui/lists/SupportListModel.h"
#include "ui/rules/FrmRulesWizard.h"

namespace velmor::ui {

lists::TSupportList& AddRulesList(TMainWindow& window, QStackedWidget& stack, TStoreSignals& store) {
  TDBI& dbi = store.Dbi();
  lists::TSupportList::TListSetup setup{TFolderKind::Rules,
                                  "Rules",
                                  QObject::tr("R&ules"),
                                  QObject::tr("Rules"),
                                  QObject::tr("&New"),
                                  QObject::tr("Create &new rule"),
                                  QObject::tr("Delete"),
                                  QObject::tr("&Delete selected rules"),
                                  QObject::tr("this rule"),
                                  QObject::tr("the selected rules")};
  auto* list =
      new lists::TSupportList(window, stack, lists::TSupportListModel::Rules(dbi.TblLstRules), dbi.TblRules, setup);
  // Key 0 means a new rule in folder, and NewRule's result is returned as the list's answer. An
  // existing rule gives back its own key only when EditRule reports true, otherwise nullopt. Each
  // call opens the rule table afresh.
  list->Edit = [&window, &store](int64_t key, int64_t folder) -> std::optional<int64_t> {
    TRuleTable rules(store.Dbi().DTMain.Db());
    auto wizard = [&](TRule& rule) { return RunRulesWizard(store, rule, true, &window); };
    if (key == 0) return NewRule(rules, folder, {}, wizard);
    if (EditRule(rules, key, wizard)) return key;
    return std::nullopt;
  };
  return *list;
}

}  // namespace velmor::ui
