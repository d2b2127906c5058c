// "Preferences": the user's settings (Velmor.ini) on five pages, "Online &&
// Offline mode", "EMail GUI", "Reply/Forward", "Recently Received" and
// "System". The dialog shows the settings when it opens; "&OK" stores every
// control into the configuration object and saves the settings file;
// "&Cancel" and Escape change nothing.
//
// Rules: a profile's "Check every" field is enabled only while its
// "Automatically check for new EMail" is ticked, the days field only while
// "Remove EMail from popup after " is ticked, the sound file and "Select..."
// only while "&Play sound for new EMail:" is ticked. Number fields take
// digits only, with at most 4 digits (minutes, preview delay), 5 (mark-read
// delay), 3 (days, font size) or 2 (rows, tip days). A number that does not
// parse gives 0 for the minutes and 10 for the font size, and keeps the
// previous value for the tip days, the Recently Received days and rows and
// the two preview delays.
//
// Controls carry object names after their keys ("OnlineMinsToCheck",
// "DefFontSize", "ReplyHeader", ...), so that tests and the window can find
// them.
//
// Threads: GUI thread only.
#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QWidget;

namespace velmor {
class TCfg;
class TCfgCommunication;
}  // namespace velmor

namespace velmor::ui::prefs {

class TfrmConfig final : public QDialog {
  Q_OBJECT
public:
  // accounts: the display names offered as "Default EMail account"; with
  // none, the box and its label are hidden.
  TfrmConfig(TCfg& cfg, const QStringList& accounts, QWidget* parent = nullptr);

  QTabWidget& Pages() const { return *pages_; }
  // True when OK changed "&EMail window layout" or "Co&ntact window layout".
  bool EMailLayoutChanged() const { return emailLayoutChanged_; }
  bool ContactLayoutChanged() const { return contactLayoutChanged_; }
  // Writes the settings file; replaceable (tests make it fail). A failure is
  // thrown and shown as a plain-text error box; the dialog then stays open.
  std::function<void()> SaveSettings;
  // Asked before a changed window layout is stored (closes the open mail
  // editors); false keeps the dialog open. Unset: nothing to close.
  std::function<bool()> CloseEditors;
  // The error box; replaceable (tests record it).
  std::function<void(const QString& text)> ShowError;

  void accept() override;

private:
  struct TProfileControls {
    QCheckBox *checkForMail = nullptr, *sendAfterSave = nullptr, *showProgress = nullptr,
              *showInStatusBar = nullptr, *showErrorDialog = nullptr, *autoServerImages = nullptr;
    QLineEdit* minsToCheck = nullptr;
    QWidget *everyLabel = nullptr, *minutesLabel = nullptr;
  };
  struct TTemplateControls {
    QCheckBox *useHeader = nullptr, *useIndent = nullptr;
    QPlainTextEdit* header = nullptr;
  };

  QWidget* BuildCommPage();
  QWidget* BuildEMailPage(const QStringList& accounts);
  QWidget* BuildReplyPage();
  QWidget* BuildRRPage();
  QWidget* BuildSystemPage();
  QWidget* BuildProfile(const QString& title, const QString& prefix, TProfileControls& c);
  QWidget* BuildTemplate(const QString& title, const QString& prefix, TTemplateControls& c);
  void Load();
  void Store();
  void UpdateEnabled();
  void ApplyTemplateFont();
  void SelectSoundFile();

  TCfg& cfg_;
  QTabWidget* pages_ = nullptr;
  bool emailLayoutChanged_ = false, contactLayoutChanged_ = false;

  QComboBox* commAtStartup_ = nullptr;
  TProfileControls online_, offline_;

  QCheckBox *showHeader_ = nullptr, *showBCC_ = nullptr, *showBasicFonts_ = nullptr, *colorizeQuotes_ = nullptr,
            *attsOnTab_ = nullptr, *vCardIsAtt_ = nullptr, *attOnlyOnDisk_ = nullptr, *useAnimation_ = nullptr,
            *playSound_ = nullptr;
  QComboBox *defFormat_ = nullptr, *defAccount_ = nullptr;
  QWidget* defAccountLabel_ = nullptr;
  QFontComboBox* defFont_ = nullptr;
  QLineEdit *defFontSize_ = nullptr, *dirLaunchAtt_ = nullptr, *soundFile_ = nullptr;
  QPushButton* selectSound_ = nullptr;

  TTemplateControls reply_, forward_;

  QCheckBox *rememberAll_ = nullptr, *removeAfterRead_ = nullptr, *removeAfterDays_ = nullptr,
            *openOnSelect_ = nullptr;
  QLineEdit *days_ = nullptr, *rowCount_ = nullptr;

  QComboBox *emailStyle_ = nullptr, *contactStyle_ = nullptr, *threadDetect_ = nullptr;
  QCheckBox *hidePreview_ = nullptr, *markRead_ = nullptr, *showTips_ = nullptr, *showGlobe_ = nullptr,
            *dontVerify_ = nullptr, *minimizeToTray_ = nullptr;
  QLineEdit *msecInPreview_ = nullptr, *msecAsRead_ = nullptr, *tipDays_ = nullptr, *appTitle_ = nullptr;
};

// The number a digits-only field holds, or fallback when it does not parse.
int FieldNumber(const QString& text, int fallback);

}  // namespace velmor::ui::prefs
