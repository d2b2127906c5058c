// The "&Configure" menu of the main window: "&Preferences...",
// "&Change password..." and "&Users...". "&Users..." is shown only while the
// current user may edit users; this is applied each time the menu opens.
// "&Change password..." closes the store while its dialog is open (the window
// follows the store through TStoreSignals) and opens it again afterwards.
//
// After the preferences are confirmed the settings take effect in the window:
// the caption ("AppTitle"), the preview's delays, fonts and options, the
// preview pane ("HideEMailPreview"), the tool bar's online/offline globe
// ("ShowGlobe", also applied when the window is made) and the check-for-mail
// timer (through the profile setters).
//
// Threads: GUI thread only.
#pragma once

#include <QObject>

#include <functional>

class QAction;
class QDialog;
class QMenu;
class QString;

namespace velmor {
class TCfg;
class TStorePasswordSource;
}

namespace velmor::ui {
class TMainWindow;
class TStoreSignals;
}  // namespace velmor::ui

namespace velmor::ui::prefs {

class TConfigureMenu final : public QObject {
  Q_OBJECT
public:
  // A child of window; cfg: the window's settings (null: no preferences).
  TConfigureMenu(TMainWindow& window, TStoreSignals& store, TCfg* cfg);

  QMenu& Menu() const { return *menu_; }
  void ShowPreferences();
  void ChangePassword();
  void EditUsers();

  // Runs a dialog modally; replaceable (tests drive the dialog themselves).
  std::function<int(QDialog& dialog)> Exec;

private:
  // The source of the store's keys, when they come from a password source.
  TStorePasswordSource* PasswordSource() const;
  // The settings of the preferences put into effect in the window.
  void ApplySettings();
  // Shows or hides the online/offline globe and its separator on the tool
  // bar ("ShowGlobe"); the menu entry stays.
  void ApplyGlobe();

  TMainWindow& window_;
  TStoreSignals& store_;
  TCfg* cfg_ = nullptr;
  QMenu* menu_ = nullptr;
  QAction *preferences_ = nullptr, *password_ = nullptr, *users_ = nullptr;
};

}  // namespace velmor::ui::prefs
