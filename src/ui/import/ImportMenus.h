// The main window's "&Import" and "Expo&rt" menus: the import wizard, message
// files and mbox ("MBX") files into the current folder, and the selected
// mail out to message files or one mbox file; in a contacts folder vCard
// files into the folder and the selected contacts out to vCard files (one
// file a contact, named after it). The work is done by the import and
// export operations of the core (mime/MessageImport.h, import/FileExport.h);
// the menus choose the files.
//
// Both menus are enabled while the current folder is a mail folder, a bin
// or a contacts folder; a contacts folder shows only the "v&Cards..."
// entries, the other folders only the others. Every open dialog starts in
// the import directory ("DirImp" of the GUI settings), and the directory of
// the chosen file is kept there. Exported files are always new: a file that
// exists is never written over.
//
// Threads: GUI thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QAction;
#include <functional>
#include <optional>

class QMenu;

namespace velmor {
class TCfg;
}

namespace velmor::ui {

class TMainWindow;
class TStoreSignals;

class TImportExportMenus final : public QObject {
  Q_OBJECT
public:
  // Adds the two menus to menu (the window's "&File" menu) above its last
  // entries, and their actions ("ImportWizard", "ImportText", "ImportMbx",
  // "ExportText", "ExportMbx", "ImportVCards", "ExportVCards") to the window.
  TImportExportMenus(TMainWindow& window, TStoreSignals& store, TCfg& cfg, QMenu& menu);

  void ImportWizard();
  void ImportTextFiles();
  void ImportMbxFile();
  void ExportTextFiles();
  void ExportMbxFile();
  void ImportVCards();
  void ExportVCards();

  // The file dialogs (replaceable: tests answer them). Each gets its title,
  // the proposed file or directory and the filter; empty when cancelled.
  std::function<QStringList(const QString& title, const QString& dir, const QString& filter)> OpenFiles;
  std::function<QString(const QString& title, const QString& dir, const QString& filter)> OpenFile;
  std::function<QString(const QString& title, const QString& proposal, const QString& filter)> SaveFile;
  // Shows a failure as plain text. Replaceable.
  std::function<void(const QString& text)> ShowError;
  // Runs the wizard (replaceable: tests drive it); the default shows it
  // modally.
  std::function<void(class TFrmImportWizard& wizard)> RunWizard;

private:
  void UpdateEnabled();
  // Remembers the directory of a chosen file as the import directory.
  void KeepDirectory(const QString& file);
  // The save dialog until it names a file that does not exist yet (a file
  // that exists is refused and asked for again); empty when cancelled.
  QString AskNewFile(const QString& title, const QString& proposal, const QString& filter);
  // Runs an import or export command with the hourglass; a failure is shown.
  void Run(const std::function<void()>& command);

  TMainWindow& window_;
  TStoreSignals& store_;
  TCfg& cfg_;
  QMenu* import_ = nullptr;
  QMenu* export_ = nullptr;
  QAction *importVCards_ = nullptr, *exportVCards_ = nullptr;
};

}  // namespace velmor::ui
