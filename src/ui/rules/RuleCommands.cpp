#include "ui/rules/RuleCommands.h"

#include "rules/Rules.h"
#include "store/DBI.h"
#include "ui/MainWindow.h"
#include "ui/StoreSignals.h"
#include "ui/rules/FrmRulesWizard.h"
#include "ui/start/ErrorDialog.h"

#include <QAction>
#include <QMenu>
#include <QMessageBox>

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

void AddAnalyzeCommand(TMainWindow& window, QMenu& menu) {
  auto* action = new QAction(QObject::tr("Analyze wizard..."), &window);
  action->setObjectName(QStringLiteral("Analyze"));
  window.addAction(action);
  const QList<QAction*> items = menu.actions();
  QAction* last = items.isEmpty() ? nullptr : items.last();
  menu.insertAction(last, action);
  if (last) menu.insertSeparator(last);
  QObject::connect(action, &QAction::triggered, &window, [&window] {
    QMessageBox box(QMessageBox::Information, QObject::tr("Analyze wizard"),
                    QObject::tr("The analysis needs your EMail database to itself. Close Velmor and start it "
                                "with \"velmor -Ana\" to analyze and repair your database."),
                    QMessageBox::Ok, &window);
    box.setTextFormat(Qt::PlainText);
    box.exec();
  });
}

}  // namespace velmor::ui
