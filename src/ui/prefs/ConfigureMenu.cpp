/*
 * Adds the Configure menu's three actions to the main window and carries out what they start.
 * Preferences runs the preferences dialog and, when it is confirmed, pushes the settings into the
 * window through ApplySettings. Change password releases the store, runs its dialog and restores
 * the store afterwards. Users opens the users dialog for the current user. Dialogs run through the
 * replaceable Exec, and the globe on the tool bar follows the ShowGlobe setting.
 */
#include "ui/prefs/ConfigureMenu.h"

#include "app/Cfg.h"
#include "app/Locations.h"
#include "app/StorePassword.h"
#include "store/DBI.h"
#include "app/Users.h"
#include "ui/FolderTreeModel.h"
#include "ui/Icons.h"
#include "ui/MailListModel.h"
#include "ui/MainWindow.h"
#include "ui/StoreSignals.h"
#include "ui/comm/CommController.h"
#include "ui/editor/EditController.h"
#include "ui/folders/PlainTextError.h"
#include "ui/panels/MainPanels.h"
#include "ui/preview/MailPreview.h"
#include "ui/preview/ShownMail.h"
#include "ui/prefs/ChangePasswordDialog.h"
#include "ui/prefs/PrefsDialog.h"
#include "ui/prefs/UsersDialog.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QToolBar>

#include <exception>

namespace velmor::ui::prefs {

TConfigureMenu::TConfigureMenu(TMainWindow& window, TStoreSignals& store, TCfg* cfg)
    : QObject(&window), window_(window), store_(store), cfg_(cfg) {
  setObjectName(QStringLiteral("ConfigureMenu"));
  Exec = [](QDialog& dialog) { return dialog.exec(); };
  const QString title = tr("&Configure");
  // An existing menu with the same caption in the menu bar is reused; otherwise a new one is
  // appended.
  for (QAction* a : window_.menuBar()->actions())
    if (a->menu() && a->text() == title) menu_ = a->menu();
  if (!menu_) menu_ = window_.menuBar()->addMenu(title);

  auto make = [this](const char* name, const QString& text, QIcon icon, auto slot) {
    auto* a = new QAction(icon, text, &window_);
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, slot);
    // Each action is also added to the window, so its shortcut works while the menu is closed; the
    // window is its parent.
    window_.addAction(a);
    menu_->addAction(a);
    return a;
  };
  preferences_ = make("Preferences", tr("&Preferences..."),
                      ThemeIcon({"preferences-other", "configure"}, QStyle::SP_FileDialogDetailedView),
                      [this] { ShowPreferences(); });
  // Without settings there is nothing to edit, so Preferences stays disabled; ShowPreferences also
  // checks for this.
  preferences_->setEnabled(cfg_ != nullptr);
  password_ = make("ChangePassword", tr("&Change password..."),
                   ThemeIcon({"dialog-password", "security-high"}, QStyle::SP_DialogApplyButton),
                   [this] { ChangePassword(); });
  // The password guards the store only when the store's connections take
  // their keys from a password source (the program's always do).
  password_->setEnabled(PasswordSource() != nullptr);
  users_ = make("Users", tr("&Users..."), ThemeIcon({"system-users", "user-identity"}, QStyle::SP_DirHomeIcon),
                [this] { EditUsers(); });
  // The right to edit users is looked up each time the menu opens.
  connect(menu_, &QMenu::aboutToShow, this, [this] { users_->setVisible(CurrentUser().canEditUser); });
  // With settings present, the globe is set up once when the window is made.
  if (cfg_) ApplyGlobe();
}

void TConfigureMenu::ApplyGlobe() {
  auto* bar = window_.findChild<QToolBar*>(QStringLiteral("MailToolBar"));
  auto* globe = window_.findChild<QAction*>(QStringLiteral("OnlineMode"));
  // Both widgets are found by object name; if either is missing, the tool bar is left alone.
  if (!bar || !globe) return;
  const QList<QAction*> items = bar->actions();
  // The action list is taken before any change, so its indexes stay valid for the separator lookup
  // below.
  const qsizetype at = items.indexOf(globe);
  if (cfg_->GUI.ShowGlobe && at < 0) {
    bar->addSeparator();
    bar->addAction(globe);
  } else if (!cfg_->GUI.ShowGlobe && at >= 0) {
    bar->removeAction(globe);
    // Example: with tool bar items [Send, separator, globe], the globe is at index 2, and the
    // separator at index 1 is removed as well.
    if (at > 0 && items[at - 1]->isSeparator()) bar->removeAction(items[at - 1]);
  }
}

void TConfigureMenu::ShowPreferences() {
  if (!cfg_) return;
  QStringList accounts;
  // Account names come from the communication controller when the window has one; otherwise the
  // list is empty and the dialog hides its account choice.
  if (auto* comm = window_.findChild<comm::TCommController*>())
    for (const TAccountPtr& a : comm->Accounts().Accounts()) accounts << QString::fromStdString(a->DisplayName());
  TfrmConfig dialog(*cfg_, accounts, &window_);
  // The dialog calls this before a layout change, so open editors can ask their save questions or
  // refuse.
  dialog.CloseEditors = [this] { return window_.MailEditors().CloseAll(); };
  // A cancelled dialog changes nothing in the window.
  if (Exec(dialog) != QDialog::Accepted) return;
  ApplySettings();
}

void TConfigureMenu::ApplySettings() {
  window_.setWindowTitle(QString::fromStdString(cfg_->Caption()));
  preview::TMailPreview& preview = window_.Preview();
  // The preview's settings are replaced from the configuration first, then applied.
  preview.Settings() = preview::PreviewSettingsOf(*cfg_);
  preview.ApplySettings();
  window_.Panels().SetPreviewHiddenByUser(cfg_->GUI.HideEMailPreview);
  ApplyGlobe();
  // The mail list is reloaded last, after the other settings are in effect.
  window_.MailModel().Reload();
}

TStorePasswordSource* TConfigureMenu::PasswordSource() const {
  // The cast yields null when the store's keys do not come from a password source; the password
  // action is then disabled and ChangePassword does nothing.
  return dynamic_cast<TStorePasswordSource*>(&store_.Dbi().Keys());
}

void TConfigureMenu::ChangePassword() {
  TStorePasswordSource* source = PasswordSource();
  if (!source) return;
  // Open mail editors hold their own reads of the store: they close first
  // (each asks its save question).
  if (!window_.MailEditors().CloseAll()) return;
  // While the dialog exists the store is closed: background work stops and
  // every part of the window lets go of it. It opens again when the dialog
  // is gone (with the new password after a change) and the window follows.
  const std::string dataDir = store_.Dbi().DTMain.Directory();
  const QString title = tr("Change password");
  try {
    // If the store cannot be released, the dialog is not shown and Restore is not attempted.
    store_.Release();
  } catch (const std::exception& e) {
    folders::ShowPlainError(&window_, title, QString::fromStdString(e.what()));
    return;
  }
  {
    // The dialog lives in its own scope, so it is destroyed before the store is restored.
    TChangePasswordDialog dialog(dataDir, *source, &window_);
    Exec(dialog);
  }
  try {
    // Restore runs after the dialog whatever its outcome; a failure is only reported.
    store_.Restore();
  } catch (const std::exception& e) {
    folders::ShowPlainError(&window_, title, QString::fromStdString(e.what()));
  }
}

void TConfigureMenu::EditUsers() {
  std::string usersDir;
  try {
    // Looking up the locations can throw; the error is shown as plain text and no dialog opens.
    usersDir = AppLocations().usersDir;
  } catch (const std::exception& e) {
    QMessageBox box(QMessageBox::Critical, window_.windowTitle(), QString::fromStdString(e.what()), QMessageBox::Ok,
                    &window_);
    box.setTextFormat(Qt::PlainText);
    box.exec();
    return;
  }
  TFrmUsers dialog(usersDir, CurrentUser(), &window_);
  Exec(dialog);
}

}  // namespace velmor::ui::prefs
