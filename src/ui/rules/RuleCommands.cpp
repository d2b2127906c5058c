#include "ui/rules/RuleCommands.h"

#include "app/Cfg.h"
#include "rules/Rules.h"
#include "store/DBI.h"
#include "ui/MainWindow.h"
#include "ui/StoreSignals.h"
#include "ui/rules/FrmRulesWizard.h"
#include "ui/comm/CommController.h"
#include "ui/editor/EditController.h"
#include "ui/maintenance/FrmAnalyze.h"
#include "ui/start/ErrorDialog.h"

#include <QAction>
#include <QMenu>

namespace velmor::ui {

void AddRuleCommands(TMainWindow& window, TStoreSignals& store, QMenu& menu) {
  auto* action = new QAction(QObject::tr("New &rule..."), &window);
  action->setObjectName(QStringLiteral("NewRule"));
  window.addAction(action);
  menu.addAction(action);
  QObject::connect(action, &QAction::triggered, &window, [&window, &store] {
    try {
      TStoreDb& db = store.Dbi().DTMain.Db();
      const int64_t rulesFolder = RulesFolderOf(db, window.CurrentFolder());
      if (rulesFolder == 0) return;
      TRuleTable rules(db);
      NewRule(rules, rulesFolder, {}, [&](TRule& rule) { return RunRulesWizard(store, rule, true, &window); });
    } catch (const std::exception& e) {
      ShowErrorDialog(e, &window);
    }
  });
}

void AddAnalyzeCommand(TMainWindow& window, TStoreSignals& store, QMenu& menu) {
  auto* action = new QAction(QObject::tr("Analyze wizard..."), &window);
  action->setObjectName(QStringLiteral("Analyze"));
  window.addAction(action);
  const QList<QAction*> items = menu.actions();
  QAction* last = items.isEmpty() ? nullptr : items.last();
  menu.insertAction(last, action);
  if (last) menu.insertSeparator(last);
  QObject::connect(action, &QAction::triggered, &window, [&window, &store] {
    // Open mail editors hold their own reads of the store: they close first.
    if (!window.MailEditors().CloseAll()) return;
    TDBI& dbi = store.Dbi();
    TRepairContext::TOptions options;
    if (auto* comm = window.findChild<comm::TCommController*>()) options.VCardIsAtt = comm->Cfg().EMailGUI.VCardIsAtt;
    // The run gives up the store through the window's store access, so the
    // window empties before the store closes and follows it when it opens
    // again.
    TFrmAnalyze wizard(dbi.Gui(), dbi.DTMain.Directory(), dbi.Keys(), &store, options, &window);
    wizard.exec();
  });
}

}  // namespace velmor::ui
