/*
 * Runs the mail import as a five-page wizard: an intro, a list of programs, the mailboxes found
 * for the chosen program, a checkable tree of that mailbox's folders, and the import page with its
 * start button, progress bars and results. Page changes drive the work: entering the mailbox page
 * rebuilds the importer through Detect when the program changed, and entering the folder page
 * rebuilds tree_ when the mailbox changed, with typeChanged_ and mailboxChanged_ recording what
 * must be redone. StartOrStop hands the importer and tree_ to worker_, a timer polls its progress,
 * and Ended shows the outcome. Discover, ChooseMailboxFile, Confirm and ShowError are function
 * members given defaults in the constructor.
 */
#include "ui/import/FrmImportWizard.h"

#include "import/Discovery.h"
#include "platform/EVelmor.h"
#include "store/DBI.h"
#include "store/StoreSchema.h"
#include "ui/panels/GraphicTextViewer.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdlib>

namespace velmor::ui {

namespace {

// These texts keep their "$" emphasis marks; ExplanationText receives them as they are, while
// Plain removes the marks for ordinary labels.
const char* const kWelcomeText =
    "$Welcome to the EMail import wizard ! $#You can use this wizard to import your EMail from other applications "
    "into Velmor. #This wizard consists of 4 steps. The first step is to select the application from which to "
    "import EMail. The second step is to select the mailbox from that application. In the third step, you can "
    "determine which folders should be imported. The fourth step will do the actual importing. #To proceed from "
    "one step to the next, press the $Next $button. To return to a previous step, press the $Previous $button. Use "
    "the $Cancel $button to exit the wizard. #Press the $Next $button to start with the first step.";
const char* const kFoldersText =
    "Select the folders you want to import from the mailbox. Only checked folders will be imported. To (un)check a "
    "folder, $click $on the respective checkbox. After you have selected the folders, press the $Next $button to "
    "proceed to the next step.";
const char* const kFoldersTargetText =
    "The selected folders can either be added to your In-folder, or stored in a separate folder. Note that you can "
    "always rearrange folders from within Velmor by dragging them in the folderlist.";
const char* const kNoMailboxText =
    "Velmor could not detect a mailbox on your computer for the application you selected. There can be various "
    "reasons for this: ##1: You selected an application which does not (or no longer) resides on your computer. "
    "##2: The application is damaged, or is a legacy version. Try to manually add the mailbox.";
const char* const kOneMailboxText =
    "Velmor detected the following mailbox on your computer. Press the $Next $button to import this mailbox:";
const char* const kSeveralMailboxesText =
    "Velmor detected more than one mailbox on your computer. Select the mailbox you want to import, and press the "
    "$Next $button to continue:";
const char* const kCompletedText =
    "Import completed. Press the $Done $button to close the EMail import wizard.";

// The programs of the application page: the line shown and the importer's
// short name (MakeImporter).
struct TProgram {
  const char* title;
  const char* name;
};
// The list's rows come from this array in order and Program() maps the selected row back to name,
// so the two must stay in the same order.
const TProgram kPrograms[] = {
    {"Outlook Express", "oe"}, {"Netscape Messenger", "netscape"}, {"Eudora", "eudora"}, {"PocoMail", "pocomail"}};

// Foreign text as a QString (stored text is UTF-8).
QString Q(const std::string& s) { return QString::fromStdString(s); }

// A label for text that is the program's own but holds the wizard's "$"
// emphasis marks, which a plain label does not show.
QString Plain(const char* text) { return QObject::tr(text).remove(QLatin1Char('$')); }

// The node an item of the folder tree shows.
TImpFolderNode* NodeOf(QTreeWidgetItem* item) {
  // FillTree stores a raw pointer to a node of tree_ in the item, so the pointer is only
  // meaningful while tree_ is unchanged.
  return static_cast<TImpFolderNode*>(item->data(0, Qt::UserRole).value<void*>());
}

// The home directory and $WINEPREFIX of the program's environment, where
// discovery looks for the user's Wine prefixes.
std::pair<std::string, std::string> HomeAndWinePrefix() {
  const char* home = std::getenv("HOME");
  const char* prefix = std::getenv("WINEPREFIX");
  // An unset variable becomes an empty string.
  return {home ? home : "", prefix ? prefix : ""};
}

std::vector<TMailImportDb> DiscoverOnThisComputer(const std::string& program) {
  const auto [home, prefix] = HomeAndWinePrefix();
  std::vector<TMailImportDb> out;
  // Only the database part of each discovered mailbox is kept.
  for (TDiscoveredMailbox& m : DiscoverMailboxes(home, prefix, program)) out.push_back(std::move(m.db));
  return out;
}

}  // namespace

QString ImportProgramTitle(const std::string& program) {
  for (const TProgram& p : kPrograms)
    if (program == p.name) return QObject::tr(p.title);
  // A name not in the list is shown as it is, untranslated.
  return QString::fromStdString(program);
}

std::optional<TDiscoveredAccount> DiscoverAccountOnThisComputer() {
  const auto [home, prefix] = HomeAndWinePrefix();
  return DiscoverAccount(home, prefix);
}

TFrmImportWizard::TFrmImportWizard(TDBI& dbi, QWidget* parent) : TWizardFrame(parent), worker_(dbi) {
  setObjectName(QStringLiteral("frmImportWizard"));
  setWindowTitle(tr("EMail import wizard"));
  // The defaults reach the real file system and dialogs; being function members they can be
  // replaced before the wizard is used.
  Discover = DiscoverOnThisComputer;
  ChooseMailboxFile = [this](const QString& keyFileName) {
    // For a key file name K the filter reads "K (K)", so the dialog offers only files of that
    // exact name.
    return QFileDialog::getOpenFileName(this, tr("Select the directory of the mailbox"), keyFileName,
                                        keyFileName + QStringLiteral(" (") + keyFileName + QStringLiteral(")"));
  };
  Confirm = [this](const QString& question) {
    QMessageBox box(QMessageBox::Question, windowTitle(), question, QMessageBox::Yes | QMessageBox::No, this);
    // Questions and errors are shown as plain text, so markup-like characters in them are shown
    // and not interpreted.
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Yes;
  };
  ShowError = [this](const QString& text) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Velmor"), text, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
  };

  // Pages are added in the order the wizard steps through them.
  AddPage(BuildIntro(), tr("Welcome"));
  AddPage(BuildImpType(), tr("Step 1: the application"));
  AddPage(BuildDB(), tr("Step 2: the mailbox"));
  AddPage(BuildFolders(), tr("Step 3: the folders"));
  AddPage(BuildImport(), tr("Step 4: importing"));

  progressTimer_ = new QTimer(this);
  progressTimer_->setInterval(kProgressIntervalMs);
  connect(progressTimer_, &QTimer::timeout, this, &TFrmImportWizard::ShowProgress);
  // The worker reports the end of a run here; the destructor clears this callback before stopping
  // a run.
  worker_.OnEnded = [this](const TMCycleEnd& end, const TImportResult& result) { Ended(end, result); };
  OnPageChanged = [this](int page) { PageChanged(page); };
  resize(680, 500);
  // Sets the buttons for the first page before the wizard is shown.
  UpdateButtons();
}

TFrmImportWizard::~TFrmImportWizard() {
  // The run must end before the importer and tree it works on go; its end is
  // no longer shown.
  if (worker_.Busy()) {
    // Clearing OnEnded first keeps Ended from touching widgets that are being destroyed; Stop is
    // given a callback that processes pending events for up to 20 ms per call.
    worker_.OnEnded = nullptr;
    worker_.Stop([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); });
  }
}

QWidget* TFrmImportWizard::BuildIntro() {
  auto* page = new QWidget(this);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(ExplanationText(tr(kWelcomeText), page), 1);
  return page;
}

QWidget* TFrmImportWizard::BuildImpType() {
  auto* page = new QWidget(this);
  auto* label = new QLabel(tr("Select the application from which to import EMail:"), page);
  impTypes_ = new QListWidget(page);
  impTypes_->setObjectName(QStringLiteral("LstImpTypes"));
  for (const TProgram& p : kPrograms) impTypes_->addItem(tr(p.title));
  impTypes_->setCurrentRow(0);
  label->setBuddy(impTypes_);
  connect(impTypes_, &QListWidget::currentRowChanged, this, [this] {
    typeChanged_ = true;
    // Another program makes the importer stale and drops the hand-added mailbox, which belonged to
    // the old program.
    manual_.reset();
  });
  // Activating a program (double click or Enter) goes on to the next page.
  connect(impTypes_, &QListWidget::itemActivated, this, [this] { NextButton().click(); });
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(label);
  layout->addWidget(impTypes_, 1);
  return page;
}

QWidget* TFrmImportWizard::BuildDB() {
  auto* page = new QWidget(this);
  dbText_ = ExplanationText(QString(), page);
  dbText_->setMinimumHeight(90);
  trDB_ = new QTreeWidget(page);
  trDB_->setObjectName(QStringLiteral("TrDB"));
  trDB_->setHeaderLabels({tr("Personal name"), tr("EMail account"), tr("Directory path")});
  trDB_->setRootIsDecorated(false);
  trDB_->setAllColumnsShowFocus(true);
  trDB_->setTextElideMode(Qt::ElideMiddle);
  trDB_->header()->setStretchLastSection(true);
  trDB_->header()->resizeSection(0, 130);
  trDB_->header()->resizeSection(1, 150);
  connect(trDB_, &QTreeWidget::currentItemChanged, this, [this] {
    // Another mailbox makes the folder tree stale; it is rebuilt on entering the folder page.
    mailboxChanged_ = true;
    UpdateButtons();
  });
  addMailbox_ = new QPushButton(tr("Add a mailbox manually"), page);
  addMailbox_->setObjectName(QStringLiteral("BtnAddMailbox"));
  // Not an auto-default button, so Enter on this page does not add a mailbox.
  addMailbox_->setAutoDefault(false);
  connect(addMailbox_, &QPushButton::clicked, this, &TFrmImportWizard::AddMailboxManually);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(addMailbox_);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(dbText_);
  layout->addWidget(trDB_, 1);
  layout->addLayout(row);
  return page;
}

QWidget* TFrmImportWizard::BuildFolders() {
  auto* page = new QWidget(this);
  auto* text = ExplanationText(tr(kFoldersText), page);
  text->setMinimumHeight(60);
  trFolders_ = new QTreeWidget(page);
  trFolders_->setObjectName(QStringLiteral("TrImpFolders"));
  trFolders_->setHeaderLabels({tr("Folder"), tr("File")});
  trFolders_->setTextElideMode(Qt::ElideMiddle);
  trFolders_->header()->resizeSection(0, 200);
  connect(trFolders_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
    // Only column 0 carries the check box; NodeToggled also ignores changes made while the tree is
    // being filled.
    if (column == 0) NodeToggled(item);
  });
  auto* target = new QLabel(Plain(kFoldersTargetText), page);
  target->setWordWrap(true);
  intoIn_ = new QRadioButton(tr("Add EMail to In-folder"), page);
  intoIn_->setObjectName(QStringLiteral("RbIntoIn"));
  intoNew_ = new QRadioButton(tr("Add EMail to new folder named"), page);
  intoNew_->setObjectName(QStringLiteral("RbIntoNew"));
  intoIn_->setChecked(true);
  auto* group = new QButtonGroup(page);
  group->addButton(intoIn_);
  group->addButton(intoNew_);
  // The new-folder name starts as kDefaultImportFolder and is editable only while "new folder" is
  // chosen.
  newFolderName_ = new QLineEdit(QString::fromLatin1(kDefaultImportFolder), page);
  newFolderName_->setObjectName(QStringLiteral("EdNewFolderName"));
  newFolderName_->setEnabled(false);
  connect(intoNew_, &QRadioButton::toggled, this, [this](bool on) {
    newFolderName_->setEnabled(on);
    // The target choice and the new folder's name go into BuildFolderTree, so a change rebuilds
    // tree_ at once.
    BuildTree();
  });
  connect(newFolderName_, &QLineEdit::textChanged, this, [this] { BuildTree(); });
  auto* newRow = new QHBoxLayout;
  newRow->addWidget(intoNew_);
  newRow->addWidget(newFolderName_, 1);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(text);
  layout->addWidget(trFolders_, 1);
  layout->addWidget(target);
  layout->addWidget(intoIn_);
  layout->addLayout(newRow);
  return page;
}

QWidget* TFrmImportWizard::BuildImport() {
  auto* page = new QWidget(this);
  tryThread_ = new QCheckBox(tr("Attempt to thread the imported EMail"), page);
  tryThread_->setObjectName(QStringLiteral("ChkTryThread"));
  tryThread_->setChecked(true);
  start_ = new QPushButton(tr("Click here to start importing"), page);
  start_->setObjectName(QStringLiteral("BtnStart"));
  start_->setAutoDefault(false);
  connect(start_, &QPushButton::clicked, this, &TFrmImportWizard::StartOrStop);
  status_ = new QLabel(page);
  status_->setObjectName(QStringLiteral("LblStatus"));
  status_->setTextFormat(Qt::PlainText);
  status_->setWordWrap(true);
  auto bar = [page](const char* name) {
    auto* b = new QProgressBar(page);
    b->setObjectName(QString::fromLatin1(name));
    b->setRange(0, 100);
    b->setValue(0);
    return b;
  };
  prsCur_ = bar("PrsCur");
  prsTotal_ = bar("PrsTotal");
  auto* curLabel = new QLabel(tr("Current folder:"), page);
  auto* totalLabel = new QLabel(tr("All folders:"), page);
  results_ = new QTreeWidget(page);
  results_->setObjectName(QStringLiteral("LstResults"));
  results_->setHeaderLabels({tr("Folder"), tr("Found"), tr("Stored"), tr("Not readable"), tr("Marked deleted")});
  results_->setRootIsDecorated(false);
  results_->header()->setStretchLastSection(false);
  results_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  for (int c = 1; c < 5; ++c) results_->header()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
  auto* startRow = new QHBoxLayout;
  startRow->addWidget(start_);
  startRow->addStretch();
  auto* bars = new QGridLayout;
  bars->addWidget(curLabel, 0, 0);
  bars->addWidget(prsCur_, 0, 1);
  bars->addWidget(totalLabel, 1, 0);
  bars->addWidget(prsTotal_, 1, 1);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(tryThread_);
  layout->addLayout(startRow);
  layout->addWidget(status_);
  layout->addLayout(bars);
  layout->addWidget(results_, 1);
  return page;
}

std::string TFrmImportWizard::Program() const {
  const int row = impTypes_->currentRow();
  // A row out of range, e.g. -1 with nothing selected, falls back to the first program.
  return kPrograms[row >= 0 && row < static_cast<int>(std::size(kPrograms)) ? row : 0].name;
}

void TFrmImportWizard::PageChanged(int page) {
  // The importer is rebuilt only when the program changed or none exists yet, so going back and
  // forward keeps the mailbox list and the chosen mailbox.
  if (page == PnlDB && (typeChanged_ || !importer_)) Detect();
  if (page == PnlFolders && mailboxChanged_) BuildTree();
  UpdateButtons();
}

void TFrmImportWizard::Detect() {
  // Cleared first so a failed detection is not retried on every visit to the page.
  typeChanged_ = false;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    // A new importer drops all earlier entries; a mailbox added by hand is put back from manual_
    // with the flag true.
    importer_ = MakeImporter(Program(), nullptr);
    for (TMailImportDb& db : Discover ? Discover(Program()) : std::vector<TMailImportDb>{})
      importer_->AddEntry(std::move(db), false);
    if (manual_) importer_->AddEntry(*manual_, true);
  } catch (const std::exception& e) {
    // The wait cursor is lifted while the error box shows and set again afterwards, so the single
    // restore below still balances the first set.
    QApplication::restoreOverrideCursor();
    ShowError(QString::fromStdString(e.what()));
    QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  QApplication::restoreOverrideCursor();
  trDB_->clear();
  // importer_ can be null here when MakeImporter threw.
  const size_t count = importer_ ? importer_->Count() : 0;
  for (size_t i = 0; i < count; ++i) {
    const TMailImportDb& db = importer_->Item(i);
    auto* item = new QTreeWidgetItem(trDB_, {Q(db.name), Q(db.account), Q(db.path)});
    item->setToolTip(2, Q(db.path));
  }
  // A mailbox just added by hand is listed last and chosen.
  if (count > 0) trDB_->setCurrentItem(trDB_->topLevelItem(manual_ ? static_cast<int>(count) - 1 : 0));
  // The explanation depends on how many mailboxes were found: none, one or several.
  dbText_->SetText(tr(count == 0 ? kNoMailboxText : count == 1 ? kOneMailboxText : kSeveralMailboxesText));
  // The folder tree is rebuilt on the next visit to the folder page, whatever mailbox is now
  // current.
  mailboxChanged_ = true;
  UpdateButtons();
}

void TFrmImportWizard::AddMailboxManually() {
  // An importer is needed for its key file name, which fills the dialog's filter.
  if (!importer_) Detect();
  const QString file = ChooseMailboxFile(QString::fromStdString(importer_->KeyFileName()));
  // An empty name means the dialog was cancelled; nothing changes.
  if (file.isEmpty()) return;
  // Only the directory of the chosen file is used.
  const std::string dir = QFileInfo(file).absolutePath().toStdString();
  try {
    // A directory without the program's key file is taken as the directory
    // that holds the mailbox files themselves.
    if (importer_->AddMailbox(dir, true))
      manual_ = importer_->Item(importer_->Count() - 1);
    else
      manual_ = TMailImportDb{dir, kUnknown, kUnknown};
  } catch (const std::exception& e) {
    ShowError(QString::fromStdString(e.what()));
    return;
  }
  // Detect builds a fresh importer, so the mailbox comes back from manual_, is listed last and
  // becomes the current one.
  Detect();
}

void TFrmImportWizard::BuildTree() {
  mailboxChanged_ = false;
  tree_.clear();
  QTreeWidgetItem* current = trDB_->currentItem();
  if (importer_ && current) {
    // A top-level row's index equals the importer's item index, because Detect filled trDB_ in
    // Item order.
    const auto index = static_cast<size_t>(trDB_->indexOfTopLevelItem(current));
    const bool intoIn = intoIn_->isChecked();
    const std::string name = newFolderName_->text().trimmed().toStdString();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
      importer_->BuildFolderTree(importer_->Item(index).path, tree_, name, intoIn);
    } catch (const std::exception& e) {
      // A tree partly built before the failure is discarded, leaving nothing to import.
      tree_.clear();
      QApplication::restoreOverrideCursor();
      ShowError(QString::fromStdString(e.what()));
      QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    QApplication::restoreOverrideCursor();
  }
  // The widget is refilled even without a mailbox, which leaves it empty.
  FillTree();
  UpdateButtons();
}

void TFrmImportWizard::FillTree() {
  // filling_ keeps the setCheckState calls below from reaching NodeToggled.
  filling_ = true;
  trFolders_->clear();
  struct TTodo {
    TImpFolderNode* node;
    QTreeWidgetItem* parent;
  };
  std::vector<TTodo> todo;
  // An explicit stack replaces recursion: roots are pushed in reverse so the first root is popped
  // first, and children likewise; e.g. with roots A and B, B is pushed then A, so A and its
  // children are built before B.
  for (auto it = tree_.rbegin(); it != tree_.rend(); ++it) todo.push_back({&*it, nullptr});
  const QIcon folderIcon = style()->standardIcon(QStyle::SP_DirIcon);
  const QIcon binIcon = style()->standardIcon(QStyle::SP_TrashIcon);
  while (!todo.empty()) {
    const TTodo t = todo.back();
    todo.pop_back();
    auto* item = t.parent ? new QTreeWidgetItem(t.parent) : new QTreeWidgetItem(trFolders_);
    item->setText(0, Q(t.node->name));
    item->setText(1, Q(t.node->file));
    item->setToolTip(1, Q(t.node->file));
    // Nodes with image 2 get the bin icon, all others the folder icon.
    item->setIcon(0, t.node->image == 2 ? binIcon : folderIcon);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, t.node->checked ? Qt::Checked : Qt::Unchecked);
    item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(t.node)));
    for (auto it = t.node->children.rbegin(); it != t.node->children.rend(); ++it) todo.push_back({&*it, item});
  }
  // Every level is expanded so all folders and their check boxes are visible.
  trFolders_->expandAll();
  filling_ = false;
}

void TFrmImportWizard::NodeToggled(QTreeWidgetItem* item) {
  if (filling_) return;
  TImpFolderNode* node = NodeOf(item);
  if (!node) return;
  const bool checked = item->checkState(0) == Qt::Checked;
  // itemChanged also fires for changes that leave the check state as it was; those are ignored.
  if (checked == node->checked) return;
  // The node's mark goes to all its descendants.
  node->SetChecked(checked);
  // The node's SetChecked has already marked the descendants' nodes; filling_ keeps the items'
  // check state updates from toggling them again.
  filling_ = true;
  std::vector<QTreeWidgetItem*> todo;
  for (int i = 0; i < item->childCount(); ++i) todo.push_back(item->child(i));
  while (!todo.empty()) {
    QTreeWidgetItem* i = todo.back();
    todo.pop_back();
    i->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    for (int c = 0; c < i->childCount(); ++c) todo.push_back(i->child(c));
  }
  filling_ = false;
}

bool TFrmImportWizard::Running() const { return running_; }

void TFrmImportWizard::StartOrStop() {
  if (running_) {
    if (!Confirm(tr("Are you sure you want to stop importing ?"))) return;
    // Cancel only asks the worker to stop; running_ stays set until Ended reports the end.
    worker_.Cancel();
    return;
  }
  // Without an importer or a folder tree there is nothing to import.
  if (!importer_ || tree_.empty()) return;
  results_->clear();
  prsCur_->setValue(0);
  prsTotal_->setValue(0);
  status_->setText(tr("Creating folders.."));
  TImportWorker::TRun run;
  run.importer = importer_.get();
  run.tree = &tree_;
  run.intoIn = intoIn_->isChecked();
  run.newFolderName = newFolderName_->text().trimmed().toStdString();
  // The target passed is always the In folder's key; intoIn and the new folder's name carry the
  // user's choice.
  run.target = kInFolderKey;
  run.tryThread = tryThread_->isChecked();
  running_ = true;
  // started_ is never cleared, which limits the wizard to one run.
  started_ = true;
  progressUpdates_ = 0;
  longestProgressGap_ = 0;
  // The progress statistics restart with each run.
  lastProgressMs_ = QDateTime::currentMSecsSinceEpoch();
  UpdateButtons();
  try {
    worker_.Start(run);
  } catch (const std::exception& e) {
    // When Start throws, running_ is reset and the buttons updated before the error is shown; the
    // progress timer is not started.
    running_ = false;
    UpdateButtons();
    ShowError(QString::fromStdString(e.what()));
    return;
  }
  progressTimer_->start();
}

void TFrmImportWizard::ShowProgress() {
  const TImportProgress p = worker_.Progress();
  const std::string status = worker_.Status();
  if (!status.empty()) status_->setText(Q(status));
  // The current file's share: bytes of an mbox file, messages of a DBX store.
  const int share =
      p.currentTotal ? static_cast<int>(std::min<uint64_t>(100, p.current * 100 / p.currentTotal)) : 0;
  prsCur_->setValue(share);
  prsTotal_->setMaximum(std::max(1, p.folders) * 100);
  // E.g. 4 folders give a maximum of 400, and with 2 folders done and a share of 25 the bar shows
  // 225; with no folders the maximum is 100.
  prsTotal_->setValue(std::min(prsTotal_->maximum(), static_cast<int>(p.foldersDone) * 100 + share));
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  // Records the longest time between two polls.
  longestProgressGap_ = std::max(longestProgressGap_, now - lastProgressMs_);
  lastProgressMs_ = now;
  ++progressUpdates_;
}

void TFrmImportWizard::Ended(const TMCycleEnd& end, const TImportResult& result) {
  progressTimer_->stop();
  running_ = false;
  result_ = result;
  // A run counts as stopped when the result says so or the worker's cycle was cancelled.
  const bool stopped = result.stopped || end.Canceled;
  if (stopped) {
    prsCur_->setValue(0);
    prsTotal_->setValue(0);
    status_->setText(tr("Import stopped by user request"));
  } else if (end.Failed()) {
    // On failure the status is emptied; the error text is shown in a box at the end.
    status_->clear();
  } else {
    prsCur_->setValue(prsCur_->maximum());
    prsTotal_->setValue(prsTotal_->maximum());
    status_->setText(Plain(kCompletedText));
  }
  // The per-folder results are listed in every case, also after a stop or a failure.
  for (const TImportFolderResult& r : result.folders) {
    auto* item = new QTreeWidgetItem(results_, {Q(r.name), QString::number(r.found), QString::number(r.stored),
                                                QString::number(r.unreadable), QString::number(r.skipped)});
    item->setToolTip(0, Q(r.file));
    for (int c = 1; c < 5; ++c) item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
  }
  UpdateButtons();
  // The error box comes after the buttons are updated, so the wizard already shows its ended state
  // behind it.
  if (end.Failed()) ShowError(QString::fromStdString(end.ErrorText));
}

void TFrmImportWizard::UpdateButtons() {
  const int page = CurrentPage();
  start_->setText(running_ ? tr("Click here to stop the import") : tr("Click here to start importing"));
  // One run per wizard: a second run would import the same mail again.
  start_->setEnabled(running_ || (!started_ && !tree_.empty()));
  tryThread_->setEnabled(!started_);
  // Page buttons stay locked during and after a run, so the settings of a run cannot be changed.
  SetPageButtonsEnabled(!running_ && !started_);
  CancelButton().setEnabled(!running_);
  SetDoneEnabled(started_ && !running_);
  // These checks come after SetPageButtonsEnabled and override it: Next needs a chosen mailbox.
  if (page == PnlDB && (!importer_ || importer_->Count() == 0 || !trDB_->currentItem()))
    NextButton().setEnabled(false);
  // A new folder needs a name.
  if (page == PnlFolders && intoNew_->isChecked() && newFolderName_->text().trimmed().isEmpty())
    NextButton().setEnabled(false);
}

void TFrmImportWizard::reject() {
  // Closing or Escape is ignored during a run; the run is stopped through the start button.
  if (running_) return;
  TWizardFrame::reject();
}

}  // namespace velmor::ui
