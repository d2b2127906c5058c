/*
 * Carries a hand-off request into the main window. Depending on the request, it opens a new mail
 * through the replaceable OpenNewMail hook, runs the window's TCommController check-and-send, or
 * stores a handed message file into TargetFolder and selects it. Inform shows a notice when no
 * mail editor hook is set.
 */
#include "ui/start/MainWindowHandOff.h"

#include "platform/EVelmor.h"

#include "message/MessageStore.h"
#include "mime/MessageImport.h"
#include "store/DBI.h"
#include "store/StoreSchema.h"
#include "ui/FolderTreeModel.h"
#include "ui/MailListModel.h"
#include "ui/MainWindow.h"
#include "ui/comm/CommController.h"
#include "ui/editor/EditController.h"

#include <QApplication>
#include <QMessageBox>
#include <QTreeView>
#include <QWidget>

#include <algorithm>
#include <cctype>

namespace velmor::ui {

namespace {

// Sets the busy cursor for one scope; the destructor restores it even when the import throws.
struct TWaitCursor {
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

}  // namespace

void BringWindowToFront(QWidget& window) {
  // A minimised window is restored first; raise and activateWindow then put it above the others
  // and give it focus.
  if (window.isMinimized()) window.showNormal();
  window.show();
  window.raise();
  window.activateWindow();
}

TMainWindowHandOff::TMainWindowHandOff(TMainWindow& window, TDBI& dbi) : window_(window), dbi_(dbi) {
  // The default hook opens a new record in the window's mail editor, in TargetFolder, with the
  // file as its only attachment when one is given.
  OpenNewMail = [this](const TMailtoFields& f, const std::string& attachment) {
    editor::TNewMailFields fields{f.address, f.cc, f.bcc, f.subject, {}, {}};
    if (!attachment.empty()) fields.files.push_back(attachment);
    window_.MailEditors().NewRecord(TargetFolder(), fields);
  };
  Inform = [this](const QString& text) {
    QMessageBox box(QMessageBox::Information, window_.windowTitle(), text, QMessageBox::Ok, &window_);
    // Plain text, so a file name or address inside the notice is never read as rich text.
    box.setTextFormat(Qt::PlainText);
    box.exec();
  };
}

void TMainWindowHandOff::BringToFront() { BringWindowToFront(window_); }

void TMainWindowHandOff::CheckAndSend() {
  // Nothing happens when the window has no TCommController child.
  if (auto* comm = window_.findChild<comm::TCommController*>()) comm->CheckAndSend(true, true);
}

void TMainWindowHandOff::OpenMailto(const std::string& mailtoText) {
  BringToFront();
  NewMail(ParseMailto(mailtoText), {});
}

void TMainWindowHandOff::NewMail(const TMailtoFields& fields, const std::string& attachment) {
  if (OpenNewMail) {
    OpenNewMail(fields, attachment);
    return;
  }
  QString what = attachment.empty()
                     ? QObject::tr("A new mail to %1 cannot be opened: this Velmor has no mail editor yet.")
                           .arg(QString::fromStdString(fields.address))
                     : QObject::tr("%1 cannot be attached to a new mail: this Velmor has no mail editor yet.")
                           .arg(QString::fromStdString(attachment));
  Inform(what);
}

int64_t TMainWindowHandOff::TargetFolder() const {
  const int64_t current = window_.CurrentFolder();
  const TFolderKind kind = window_.FolderModel().KindOf(window_.FolderModel().IndexOfKey(current));
  // The current key must be positive and of kind Mail or Bin; a contacts folder, for example,
  // falls back to kInFolderKey.
  return current > 0 && (kind == TFolderKind::Mail || kind == TFolderKind::Bin) ? current : kInFolderKey;
}

void TMainWindowHandOff::OpenHandedFile(const std::string& path) {
  if (path.empty()) return;
  BringToFront();
  std::string ext;
  // The extension is taken only when the last dot comes after the last slash. For /home/a.b/notes
  // it stays empty, so that file is attached to a new mail.
  if (size_t dot = path.rfind('.'); dot != std::string::npos && path.find('/', dot) == std::string::npos)
    ext = path.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  if (ext != ".eml" && ext != ".msg" && ext != ".mbx") {
    NewMail({}, path);
    return;
  }
  // The store is closed while it is analysed or its password changes.
  if (!dbi_.IsOpen())
    throw EVelmor("The EMail database is busy; try again in a moment.",
                  "The store is closed while it is analyzed or its password is changed.", "OpenHandedFile");
  const int64_t folder = TargetFolder();
  TMessageStore store(dbi_.TblEMail, *dbi_.Main.tblAttachments, ReadAccountAddresses(dbi_.DTMain.Db()));
  int64_t key = -1;
  {
    // Failures pass on: the error dialog shows them (a second start gets 'E').
    TWaitCursor wait;
    if (ext == ".mbx")
      ImportMboxFile(store, path, folder);
    else
      key = ImportTextFile(store, path, folder);
  }
  window_.SelectFolder(folder);
  window_.MailModel().Reload();
  if (key >= 0) {
    window_.SelectMail({key});
    window_.MailView().setFocus();
  }
}

}  // namespace velmor::ui
