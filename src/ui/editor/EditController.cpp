/*
 * TEditController keeps weak pointers to the editors it made and, by ShowStyle, gives a command a
 * new window, the window already showing the mail, or the single shared editor; Show then docks it
 * into the dock host or shows it as a window of its own. TEMailEditController supplies the mail
 * editors: Make builds and wires each one, and Run gets an editor through EditorFor, fills it with
 * the command's load function and shows it, passing a failed load to ShowError. An event filter on
 * the owner makes closing the owner close every editor first.
 */
#include "ui/editor/EditController.h"

#include "app/Cfg.h"
#include "store/DBI.h"
#include "ui/StoreSignals.h"
#include "ui/contacts/ContactCommands.h"
#include "ui/panels/MainPanels.h"
#include "ui/panels/WindowMenu.h"
#include "ui/rules/FrmRulesWizard.h"

#include <QEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>

#include <exception>

namespace velmor::ui::editor {

TEditController::TEditController(QWidget& owner, TCfg& cfg, QObject* parent)
    : QObject(parent), owner_(owner), cfg_(cfg) {
  owner_.installEventFilter(this);
}

// Ignoring the event and returning true stops the owner's close; all other events pass on.
bool TEditController::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &owner_ && event->type() == QEvent::Close && !CloseAll()) {
    event->ignore();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

std::vector<TfrmMailEdit*> TEditController::Editors() const {
  std::vector<TfrmMailEdit*> out;
  // Editors already deleted have null pointers and are skipped.
  for (const auto& e : editors_)
    if (e) out.push_back(e.data());
  return out;
}

bool TEditController::CloseAll() {
  bool all = true;
  // close is called before "&& all", so every editor is asked even after one has refused.
  for (TfrmMailEdit* e : Editors()) all = e->close() && all;
  return all;
}

TfrmMailEdit* TEditController::EditorFor(int64_t key) {
  // Dead pointers are dropped first, so front() below is a live editor.
  std::erase_if(editors_, [](const QPointer<TfrmMailEdit>& e) { return e.isNull(); });
  if (ShowStyle() == 0) {
    // A new mail (key 0) always gets a new window in mode 0.
    if (key != 0)
      for (TfrmMailEdit* e : Editors())
        if (e->Key() == key) return e;
    return Make();
  }
  if (editors_.empty()) return Make();
  TfrmMailEdit* shared = editors_.front().data();
  // In the other modes the first editor is reused; if the user cancels its save question the
  // command gets null and is abandoned.
  if (!shared->AskToKeep()) return nullptr;
  return shared;
}

TfrmMailEdit* TEditController::Docked() const {
  if (!dock_) return nullptr;
  for (TfrmMailEdit* e : Editors())
    if (dock_->Docked() == e) return e;
  return nullptr;
}

bool TEditController::CloseDocked() {
  TfrmMailEdit* e = Docked();
  return !e || e->close();
}

void TEditController::Show(TfrmMailEdit& editor) {
  const int style = ShowStyle();
  if (dock_ && (style == 2 || style == 3)) {
    editor.SetDocked(true);
    dock_->Dock(editor, style == 3);
    // Menus are merged only when the owner is a QMainWindow.
    if (auto* window = qobject_cast<QMainWindow*>(&owner_)) editor.MergeMenus(*window->menuBar());
  } else {
    // An editor still docked from a docked mode is undocked, has its menus unmerged and becomes a
    // window of the owner again.
    if (dock_ && dock_->Docked() == &editor) {
      dock_->Undock();
      editor.UnmergeMenus();
      editor.setParent(&owner_, Qt::Window);
      editor.SetDocked(false);
    }
    editor.show();
    editor.raise();
    editor.activateWindow();
  }
  editor.FocusFirstEmptyField();
}

TEMailEditController::TEMailEditController(QWidget& owner, TStoreSignals& store, TCfg& cfg,
                                           comm::TCommController* comm, TWindowMenu* windows)
    : TEditController(owner, cfg, &owner), store_(store), dbi_(store.Dbi()), comm_(comm), windows_(windows) {
  setObjectName(QStringLiteral("MailEditController"));
  // Plain text, so the message is not read as rich text.
  ShowError = [this](const QString& text) {
    QMessageBox box(QMessageBox::Critical, owner_.windowTitle(), text, QMessageBox::Ok, &owner_);
    box.setTextFormat(Qt::PlainText);
    box.exec();
  };
}

int TEMailEditController::ShowStyle() const { return cfg_.EMailGUI.ShowStyle; }

TfrmMailEdit* TEMailEditController::Make() {
  // A window of its own (not a child of the main window's area), freed when
  // it closes.
  auto* e = new TfrmMailEdit(dbi_, cfg_, comm_, &owner_);
  e->setWindowFlag(Qt::Window);
  e->setAttribute(Qt::WA_DeleteOnClose);
  // Answers from an editor pass folder 0, so Answer takes the folder from the mail's record.
  e->Answer = [this](TAnswerKind kind, int64_t key) { Answer(kind, key, 0); };
  e->ChooseContactsFolder = contacts::ContactsFolderChooser(store_, e);
  e->EditRule = [this, e](TRule& rule) { return RunRulesWizard(store_, rule, false, e); };
  editors_.emplace_back(e);
  if (windows_) windows_->Track(*e, TWindowMenu::TKind::Editor);
  if (OnEditorCreated) OnEditorCreated(*e);
  return e;
}

TfrmMailEdit* TEMailEditController::Run(int64_t key, const std::function<void(TfrmMailEdit&)>& load) {
  TfrmMailEdit* e = EditorFor(key);
  if (!e) return nullptr;
  try {
    load(*e);
  } catch (const std::exception& ex) {
    ShowError(QString::fromStdString(ex.what()));
    // A new editor that was never shown is deleted; a reused, visible one stays as it was.
    if (!e->isVisible()) e->deleteLater();
    return nullptr;
  }
  Show(*e);
  return e;
}

TfrmMailEdit* TEMailEditController::NewRecord(int64_t folder, const TNewMailFields& fields) {
  return Run(0, [&](TfrmMailEdit& e) { e.LoadNew(folder, fields); });
}

TfrmMailEdit* TEMailEditController::OpenRecord(int64_t key, int64_t folder) {
  TfrmMailEdit* existing = nullptr;
  // In mode 0 a mail already open is brought forward without being loaded again.
  if (ShowStyle() == 0)
    for (TfrmMailEdit* e : Editors())
      if (e->Key() == key) existing = e;
  if (existing) {
    BringForward(*existing);
    return existing;
  }
  return Run(key, [&](TfrmMailEdit& e) { e.LoadRecord(key, folder); });
}

TfrmMailEdit* TEMailEditController::Answer(TAnswerKind kind, int64_t key, int64_t folder, const std::string& to) {
  // Without a folder, the mail's own folder is used when its record is found; otherwise folder
  // stays as given.
  if (folder <= 0 && dbi_.TblEMail.Locate(key)) folder = dbi_.TblEMail.GetFolderKey();
  return Run(0, [&](TfrmMailEdit& e) { e.LoadAnswer(kind, key, folder, to); });
}

TfrmMailEdit* TEMailEditController::Reply(int64_t key, int64_t folder, const std::string& to) {
  return Answer(TAnswerKind::Reply, key, folder, to);
}
TfrmMailEdit* TEMailEditController::ReplyToAll(int64_t key, int64_t folder) {
  return Answer(TAnswerKind::ReplyToAll, key, folder);
}
TfrmMailEdit* TEMailEditController::Forward(int64_t key, int64_t folder) {
  return Answer(TAnswerKind::Forward, key, folder);
}
TfrmMailEdit* TEMailEditController::Resend(int64_t key, int64_t folder) {
  return Answer(TAnswerKind::Resend, key, folder);
}

}  // namespace velmor::ui::editor
