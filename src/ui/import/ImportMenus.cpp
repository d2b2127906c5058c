/*
 * Builds the "Import" and "Export" submenus of the window's file menu and runs their commands. The
 * constructor installs the default dialog, error and wizard hooks, creates named actions wired to
 * the command methods, and inserts both submenus before the menu's first entry. Enablement is
 * recomputed whenever the folder view's current item changes. Each file command asks for its files
 * through the hooks, remembers the directory, then does the work inside Run, which shows a wait
 * cursor, reloads the mail list and reports any exception.
 */
#include "ui/import/ImportMenus.h"

#include "app/Cfg.h"
#include "comm/Transmitter.h"
#include "import/FileExport.h"
#include "message/MessageStore.h"
#include "mime/MessageImport.h"
#include "store/DBI.h"
#include "store/FieldNames.h"
#include "store/MTable.h"
#include "ui/FolderTreeModel.h"
#include "ui/MailListModel.h"
#include "ui/MainWindow.h"
#include "ui/StoreSignals.h"
#include "ui/comm/CommController.h"
#include "ui/contacts/ContactCommands.h"
#include "ui/contacts/ContactsList.h"
#include "ui/import/FrmImportWizard.h"
#include "ui/lists/SupportList.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMessageBox>
#include <QTreeView>

#include <unistd.h>

namespace velmor::ui {

namespace {

const char* const kTextFilter = "EMail text files (*.txt *.msg *.eml);;All files (*)";
const char* const kMbxFilter = "MBX files (*.mbx);;All files (*)";
const char* const kVCardFilter = "vCard files (*.vcf);;All files (*)";

// Handles pending events for at most 20 ms per call, so the window keeps repainting while the
// constructor below polls for the transmitter to go idle.
void Pump() { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); }

// While it lives, communication is stopped and the transmitter and the mail
// analyzer are idle: the import wizard's run uses the analyzer's data thread.
class TCommunicationStopped {
public:
  // The stop flag is set before cancelling so no new communication starts while waiting;
  // WaitForBackgroundThreads checks comm->Idle, pumping events between checks. When the window has
  // no comm controller, only the flag is set.
  explicit TCommunicationStopped(TMainWindow& window) {
    StopCommunication() = true;
    if (auto* comm = window.findChild<comm::TCommController*>()) {
      comm->CancelCommunication();
      WaitForBackgroundThreads(comm->Transmitter(), [comm] { return comm->Idle(); }, Pump);
    }
  }
  // Clearing the flag here lets communication resume only when the wizard's scope ends; copying is
  // deleted so the flag is cleared exactly once.
  ~TCommunicationStopped() { StopCommunication() = false; }
  TCommunicationStopped(const TCommunicationStopped&) = delete;
  TCommunicationStopped& operator=(const TCommunicationStopped&) = delete;
};

}  // namespace

TImportExportMenus::TImportExportMenus(TMainWindow& window, TStoreSignals& store, TCfg& cfg, QMenu& menu)
    : QObject(&window), window_(window), store_(store), cfg_(cfg) {
  OpenFiles = [this](const QString& title, const QString& dir, const QString& filter) {
    return QFileDialog::getOpenFileNames(&window_, title, dir, filter);
  };
  OpenFile = [this](const QString& title, const QString& dir, const QString& filter) {
    return QFileDialog::getOpenFileName(&window_, title, dir, filter);
  };
  SaveFile = [this](const QString& title, const QString& proposal, const QString& filter) {
    // An existing file is refused below, not replaced: the dialog need not ask.
    return QFileDialog::getSaveFileName(&window_, title, proposal, filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
  };
  // Plain text format makes file names and exception messages that contain markup appear
  // literally; exec blocks until the user confirms.
  ShowError = [this](const QString& text) {
    QMessageBox box(QMessageBox::Critical, window_.windowTitle(), text, QMessageBox::Ok, &window_);
    box.setTextFormat(Qt::PlainText);
    box.exec();
  };
  RunWizard = [](TFrmImportWizard& wizard) { wizard.exec(); };

  // Each action is owned by the window and given an object name, so it can be found with findChild
  // or objectName; adding it to the window also puts it in the window's own action list.
  auto make = [this](const char* name, const QString& text, void (TImportExportMenus::*slot)()) {
    auto* a = new QAction(text, &window_);
    a->setObjectName(QString::fromLatin1(name));
    window_.addAction(a);
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  import_ = new QMenu(tr("&Import"), &window_);
  import_->setObjectName(QStringLiteral("ImportMenu"));
  import_->addAction(make("ImportWizard", tr("EMail import Wizard..."), &TImportExportMenus::ImportWizard));
  import_->addSeparator();
  import_->addAction(make("ImportText", tr("&EMail Text files..."), &TImportExportMenus::ImportTextFiles));
  import_->addAction(make("ImportMbx", tr("Text based &MBX file..."), &TImportExportMenus::ImportMbxFile));
  importVCards_ = make("ImportVCards", tr("v&Cards..."), &TImportExportMenus::ImportVCards);
  import_->addAction(importVCards_);
  export_ = new QMenu(tr("Expo&rt"), &window_);
  export_->setObjectName(QStringLiteral("ExportMenu"));
  export_->addAction(make("ExportText", tr("&EMail Text files..."), &TImportExportMenus::ExportTextFiles));
  export_->addAction(make("ExportMbx", tr("Text based &MBX file..."), &TImportExportMenus::ExportMbxFile));
  exportVCards_ = make("ExportVCards", tr("v&Cards..."), &TImportExportMenus::ExportVCards);
  export_->addAction(exportVCards_);

  // Above the menu's closing entries (the analysis and Exit).
  const QList<QAction*> items = menu.actions();
  // Both submenus land at the top of the menu, before its first action. With an empty menu, before
  // is null, insertMenu appends, and no separator is added.
  QAction* before = items.isEmpty() ? nullptr : items.first();
  menu.insertMenu(before, import_);
  menu.insertMenu(before, export_);
  if (before) menu.insertSeparator(before);

  // A change of the current folder re-runs UpdateEnabled; the direct call below sets the initial
  // state.
  connect(window_.FolderView().selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this] { UpdateEnabled(); });
  UpdateEnabled();
}

// Example: a bin folder gives mail=true, contacts=false, so both menus are enabled and the vCard
// actions are hidden and disabled. A contacts folder shows only the vCard actions. An invalid
// index disables both menus, leaving the non-vCard entries visible but disabled. Separators are
// ordinary entries in actions(), so they follow the non-vCard rule.
void TImportExportMenus::UpdateEnabled() {
  const QModelIndex folder = window_.FolderModel().IndexOfKey(window_.CurrentFolder());
  const TFolderKind kind = window_.FolderModel().KindOf(folder);
  const bool mail = folder.isValid() && (kind == TFolderKind::Mail || kind == TFolderKind::Bin);
  const bool contacts = folder.isValid() && kind == TFolderKind::Contacts;
  for (QMenu* m : {import_, export_}) {
    m->setEnabled(mail || contacts);
    for (QAction* a : m->actions()) {
      // The separator goes with the wizard.
      const bool forContacts = a == importVCards_ || a == exportVCards_;
      a->setVisible(forContacts ? contacts : !contacts);
      a->setEnabled(forContacts ? contacts : mail);
    }
  }
}

// Stores the absolute directory of the given file; later open dialogs start there.
void TImportExportMenus::KeepDirectory(const QString& file) {
  cfg_.GUI.DirImp = QFileInfo(file).absolutePath().toStdString();
}

// Only exceptions derived from std::exception are caught. The mail list is reloaded whether or not
// the command failed, but only when the current list is a mail list.
void TImportExportMenus::Run(const std::function<void()>& command) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QString failure;
  try {
    command();
  } catch (const std::exception& e) {
    failure = QString::fromStdString(e.what());
  }
  QApplication::restoreOverrideCursor();
  // What was imported before a failure stays and is shown.
  if (window_.CurrentListKind() == TFolderKind::Mail) window_.MailModel().Reload();
  if (!failure.isEmpty()) ShowError(failure);
}

// The inner block destroys the wizard before the folder tree is refreshed, and before stopped's
// destructor lets communication resume. The current folder is saved first so it can be selected
// again after the reload and expandAll.
void TImportExportMenus::ImportWizard() {
  TCommunicationStopped stopped(window_);
  {
    TFrmImportWizard wizard(store_.Dbi(), &window_);
    RunWizard(wizard);
  }
  const int64_t folder = window_.CurrentFolder();
  window_.FolderModel().Reload();
  window_.FolderView().expandAll();
  window_.SelectFolder(folder);
  window_.MailModel().Reload();
}

void TImportExportMenus::ImportTextFiles() {
  // The target folder is taken before the dialog opens, so files go to the folder that was current
  // when the command was chosen. The lambdas below capture by reference, which holds because Run
  // calls them synchronously.
  const int64_t folder = window_.CurrentFolder();
  const QStringList files =
      OpenFiles(tr("Select EMail text files to import"), QString::fromStdString(cfg_.GUI.DirImp), tr(kTextFilter));
  if (files.isEmpty()) return;
  KeepDirectory(files.first());
  Run([&] {
    TDBI& dbi = store_.Dbi();
    // One message store built with the accounts' addresses serves every chosen file; files
    // imported before a failure stay.
    TMessageStore store(dbi.TblEMail, *dbi.Main.tblAttachments, ReadAccountAddresses(dbi.DTMain.Db()));
    for (const QString& file : files) ImportTextFile(store, file.toStdString(), folder);
  });
}

void TImportExportMenus::ImportMbxFile() {
  const int64_t folder = window_.CurrentFolder();
  const QString file =
      OpenFile(tr("Select MBX file to import"), QString::fromStdString(cfg_.GUI.DirImp), tr(kMbxFilter));
  if (file.isEmpty()) return;
  KeepDirectory(file);
  Run([&] {
    TDBI& dbi = store_.Dbi();
    TMessageStore store(dbi.TblEMail, *dbi.Main.tblAttachments, ReadAccountAddresses(dbi.DTMain.Db()));
    ImportMboxFile(store, file.toStdString(), folder);
  });
}

// QFileInfo::exists follows symbolic links, so a dangling link reports false; the isSymLink check
// refuses it too. After an error the dialog reopens with the same proposal, until a new name is
// given or the dialog is cancelled.
QString TImportExportMenus::AskNewFile(const QString& title, const QString& proposal, const QString& filter) {
  for (;;) {
    const QString chosen = SaveFile(title, proposal, filter);
    if (chosen.isEmpty() || (!QFileInfo::exists(chosen) && !QFileInfo(chosen).isSymLink())) return chosen;
    ShowError(tr("The file %1 already exists. Choose another name.").arg(chosen));
  }
}

void TImportExportMenus::ExportTextFiles() {
  const std::vector<int64_t> keys = window_.SelectedMail();
  if (keys.empty()) return;
  // A chosen file that exists is refused (and asked for again), never
  // written over.
  auto ask = [this](const std::string& proposal) -> std::optional<std::string> {
    const QString chosen = AskNewFile(tr("Export EMail text file to"), QString::fromStdString(proposal), tr(kTextFilter));
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.toStdString();
  };
  // Next builds a proposal from the subject and the ".msg" extension, then calls ask. A cancel
  // yields nullopt, which ends the whole export; files already written stay.
  TExportNaming naming("", ".msg", ask);
  Run([&] {
    TDBI& dbi = store_.Dbi();
    for (int64_t key : keys) {
      // Keys that can no longer be located are skipped silently.
      if (!dbi.TblEMail.Locate(key)) continue;
      TMTable& mail = dbi.TblEMail.Table();
      const std::optional<std::string> file = naming.Next(mail.FieldByName(fld::Subject).AsString());
      if (!file) return;
      // The dialog may have moved the record set: locate the mail again.
      if (!dbi.TblEMail.Locate(key)) continue;
      ExportMailFile(dbi.TblEMail.Table(), *dbi.Main.tblAttachments, *file);
    }
  });
}

void TImportExportMenus::ExportMbxFile() {
  const std::vector<int64_t> keys = window_.SelectedMail();
  if (keys.empty()) return;
  // All selected mail goes into this single file; the dialog gets no proposed name.
  const QString file = AskNewFile(tr("Export MBX file to"), QString(), tr(kMbxFilter));
  if (file.isEmpty()) return;
  Run([&] {
    TDBI& dbi = store_.Dbi();
    ExportMboxFile(dbi.TblEMail.Table(), *dbi.Main.tblAttachments, keys, file.toStdString());
  });
}

void TImportExportMenus::ImportVCards() {
  const int64_t folder = window_.CurrentFolder();
  const QStringList files =
      OpenFiles(tr("Select vCard files to import"), QString::fromStdString(cfg_.GUI.DirImp), tr(kVCardFilter));
  if (files.isEmpty()) return;
  KeepDirectory(files.first());
  // The vCards go into the folder that was current when the command was chosen.
  Run([&] { contacts::ImportVCardFiles(store_.Dbi(), folder, files); });
}

void TImportExportMenus::ExportVCards() {
  const std::vector<int64_t> keys = window_.ContactsList().Selected();
  if (keys.empty()) return;
  auto ask = [this](const std::string& proposal) -> std::optional<std::string> {
    const QString chosen =
        AskNewFile(tr("Export vCard text file to"), QString::fromStdString(proposal), tr(kVCardFilter));
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.toStdString();
  };
  TExportNaming naming("", ".vcf", ask);
  Run([&] {
    // The contacts table is opened separately from the main database and is released when the
    // lambda returns, including on cancel or an exception.
    const std::unique_ptr<TMTable> table = contacts::OpenContactsTable(store_.Dbi().DTMain.Db());
    for (int64_t key : keys) {
      if (!table->Locate(key)) continue;
      // Files are proposed from the contact's full name; a cancel stops the remaining contacts.
      const std::optional<std::string> file = naming.Next(table->FieldByName(fld::FullName).AsString());
      if (!file) return;
      ExportContactVCard(*table, *file);
    }
  });
}

}  // namespace velmor::ui
