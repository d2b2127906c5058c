// "EMail import wizard": copies the mail of another mail program into the
// store. Pages: welcome; the program ("Outlook Express", "Netscape
// Messenger", "Eudora", "PocoMail"); the mailboxes found for it in the
// user's Wine prefixes, or one added by hand; the folders of the chosen
// mailbox as a tree with check marks, imported into the In folder or into a
// new folder; the import with its progress, stop and result.
//
// The importers (import/) do all the work: the window only shows their
// mailboxes and trees and starts the run, which goes on a background worker
// (TImportWorker) so the window stays responsive; the bars are brought up to
// date from the run's progress every kProgressIntervalMs. Names and paths
// that come from the other program's files are shown as plain text.
//
// The caller stops communication before showing the wizard and keeps it
// stopped until the wizard is gone (the run uses the analyzer's data thread).
//
// Threads: GUI thread only.
#pragma once

#include "import/Discovery.h"
#include "import/ImportWorker.h"
#include "import/MailImporter.h"
#include "ui/wizard/WizardFrame.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace velmor {
class TDBI;
}

namespace velmor::ui {

class TGraphicTextViewer;

class TFrmImportWizard final : public TWizardFrame {
  Q_OBJECT
public:
  enum TPage { PnlIntro, PnlImpType, PnlDB, PnlFolders, PnlImport };
  static constexpr int kProgressIntervalMs = 100;

  explicit TFrmImportWizard(TDBI& dbi, QWidget* parent = nullptr);
  ~TFrmImportWizard() override;

  // The mailboxes found on this computer for a program (its short name, see
  // ImporterNames). Replaceable (tests give their own).
  std::function<std::vector<TMailImportDb>(const std::string& program)> Discover;
  // Asks for the key file of a mailbox directory; "" when cancelled.
  // Replaceable (tests answer it).
  std::function<QString(const QString& keyFileName)> ChooseMailboxFile;
  // Asks a Yes/No question; true for Yes. Replaceable.
  std::function<bool(const QString& question)> Confirm;
  // Shows a failure. Replaceable.
  std::function<void(const QString& text)> ShowError;

  bool Running() const;
  bool Started() const { return started_; }
  const TImportResult& Result() const { return result_; }
  // How often the bars were brought up to date during the last run, and the
  // longest time between two updates (milliseconds).
  int ProgressUpdates() const { return progressUpdates_; }
  qint64 LongestProgressGapMs() const { return longestProgressGap_; }

  // "Add a mailbox manually": asks for the key file and adds its directory.
  void AddMailboxManually();

  QListWidget& ImpTypes() const { return *impTypes_; }
  QTreeWidget& Mailboxes() const { return *trDB_; }
  QPushButton& AddMailboxButton() const { return *addMailbox_; }
  QTreeWidget& Folders() const { return *trFolders_; }
  QRadioButton& IntoInButton() const { return *intoIn_; }
  QRadioButton& IntoNewButton() const { return *intoNew_; }
  QLineEdit& NewFolderName() const { return *newFolderName_; }
  QCheckBox& TryThread() const { return *tryThread_; }
  QPushButton& StartButton() const { return *start_; }
  QLabel& StatusLabel() const { return *status_; }
  QProgressBar& CurrentBar() const { return *prsCur_; }
  QProgressBar& TotalBar() const { return *prsTotal_; }
  QTreeWidget& ResultList() const { return *results_; }

  void reject() override;  // not while the import runs

private:
  QWidget* BuildIntro();
  QWidget* BuildImpType();
  QWidget* BuildDB();
  QWidget* BuildFolders();
  QWidget* BuildImport();
  void PageChanged(int page);
  // Makes the importer of the chosen program and lists its mailboxes.
  void Detect();
  // The folder tree of the chosen mailbox.
  void BuildTree();
  void FillTree();
  void NodeToggled(QTreeWidgetItem* item);
  void StartOrStop();
  void ShowProgress();
  void Ended(const TMCycleEnd& end, const TImportResult& result);
  void UpdateButtons();
  std::string Program() const;

  TImportWorker worker_;
  std::unique_ptr<TMailImporter> importer_;
  std::optional<TMailImportDb> manual_;
  TImpFolderTree tree_;
  TImportResult result_;
  bool typeChanged_ = true, mailboxChanged_ = true;
  bool running_ = false, started_ = false;
  bool filling_ = false;

  QListWidget* impTypes_ = nullptr;
  TGraphicTextViewer* dbText_ = nullptr;
  QTreeWidget* trDB_ = nullptr;
  QPushButton* addMailbox_ = nullptr;
  QTreeWidget* trFolders_ = nullptr;
  QRadioButton *intoIn_ = nullptr, *intoNew_ = nullptr;
  QLineEdit* newFolderName_ = nullptr;
  QCheckBox* tryThread_ = nullptr;
  QPushButton* start_ = nullptr;
  QLabel* status_ = nullptr;
  QProgressBar *prsCur_ = nullptr, *prsTotal_ = nullptr;
  QTreeWidget* results_ = nullptr;
  QTimer* progressTimer_ = nullptr;
  int progressUpdates_ = 0;
  qint64 longestProgressGap_ = 0;
  qint64 lastProgressMs_ = 0;
};

// The name the wizard shows for an importer's short name ("eudora": "Eudora").
QString ImportProgramTitle(const std::string& program);

// DiscoverAccount in the Wine prefixes of the user running Velmor.
std::optional<TDiscoveredAccount> DiscoverAccountOnThisComputer();

}  // namespace velmor::ui
