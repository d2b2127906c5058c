// velmor, the mail program: opens the user's store (asking for its password when it has one;
// a new data directory gets a new store with its system folders) and shows
// the main window until it is closed.
//
//   velmor [--data-dir DIR]
//
// Without --data-dir the data directory is the one the locations give
// ($XDG_DATA_HOME/velmor/Data/ by default).
#include "app/CfgSections.h"
#include "app/Locations.h"
#include "app/StorePassword.h"
#include "platform/IniFile.h"
#include "store/DBI.h"
#include "store/DataCenter.h"
#include "store/StoreDb.h"
#include "store/StoreFolders.h"
#include "store/StoreSchema.h"
#include "ui/Icons.h"
#include "ui/MainWindow.h"
#include "ui/PasswordDialog.h"
#include "ui/QtGuiDispatcher.h"
#include "ui/StoreSignals.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QMessageBox>

#include <exception>
#include <string>

namespace {

int ShowError(const QString& text) {
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Velmor"), text, QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);
  box.exec();
  return 1;
}

int Run(QApplication& app, std::string dataDir) {
  using namespace velmor;
  if (!dataDir.empty() && dataDir.back() != '/') dataDir += '/';
  // A new data directory gets a new store (keyed without a user password).
  if (!QFileInfo::exists(QString::fromStdString(dataDir + kStoreFileName))) {
    TFixedKeyProvider create(MakeStoreKey(""));
    CreateStoreTables(dataDir, create);
  }

  TStorePasswordSource& keys = TStorePasswordSource::Process();
  keys.SetAsker([] { return ui::AskStorePassword(); });
  ui::TQtGuiDispatcher gui;
  TMDataCenter center(gui);
  TIniFile ini(dataDir + "Velmor.ini");
  TCfgRR cfg(ini);
  TDBI dbi(center, gui, keys, cfg);
  switch (dbi.Open(dataDir)) {
    case TDBI::TOpenResult::Opened: break;
    case TDBI::TOpenResult::Cancelled: return 0;  // the password prompt was cancelled
    case TDBI::TOpenResult::EngineError: return ShowError(QString::fromStdString(dbi.OpenError()));
  }
  int rc = 0;
  {
    if (!dbi.DTMain.Db().ReadOnly()) CreateSystemRecords(dbi.DTMain.Db());
    ui::TStoreSignals storeSignals(dbi);
    ui::TMainWindow window(storeSignals);
    window.show();
    rc = app.exec();
  }
  dbi.Close();
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Velmor"));
  velmor::ui::EnsureIconTheme();
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("The Velmor mail program"));
  parser.addHelpOption();
  const QCommandLineOption dataDirOption(QStringLiteral("data-dir"), QStringLiteral("The data directory (the store)."),
                                         QStringLiteral("DIR"));
  parser.addOption(dataDirOption);
  parser.process(app);
  try {
    std::string dir = parser.value(dataDirOption).toStdString();
    if (dir.empty()) dir = velmor::InitAppLocations("").dataDir;
    return Run(app, dir);
  } catch (const std::exception& e) {
    return ShowError(QString::fromStdString(e.what()));
  }
}
