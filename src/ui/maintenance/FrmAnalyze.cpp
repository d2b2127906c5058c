/*
 * The analysis wizard window: the constructor builds a welcome page and an analysis page and
 * routes the worker's progress, log and end reports to Progress, the log list and Ended.
 * StartOrCancel either starts the worker or, once confirmed, cancels it. The two flags running_
 * and started_ are the only state UpdateButtons reads to set the start button's text and the page,
 * Cancel and Done buttons. reject is refused while running_ holds. The destructor detaches the
 * reports and waits for a busy worker to finish.
 */
#include "ui/maintenance/FrmAnalyze.h"

#include "ui/panels/GraphicTextViewer.h"

#include <QCoreApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmor::ui {

namespace {

// Both texts pass through tr before ExplanationText lays them out, so a translation must keep the
// "$" and "#" markers where they belong.
const char* const kWelcomeText =
    "$Welcome to the Analyze wizard ! $#The Analyze wizard will help you through the process of analyzing your "
    "EMail database. #When you let Velmor analyze your database, it will analyze and verify your entire EMail "
    "database, and correct any errors which might reside within it. Velmor will also optimize all internal "
    "structures, so your database will operate more efficiently. #It is good practise to analyze your database "
    "once every two months. Also, if you suspect any problems with your database, analyze it to make sure it is "
    "not damaged. #Note that an analysis can take a some time to complete, and you will not be able to use Velmor "
    "in any other way during the analysis. #Press the $Next $button to proceed to the next step. Press the "
    "$Cancel $button to leave the wizard.";
const char* const kAnalysisText =
    "Press the $Start analysis $button to begin the analysis. During the analysis, you can use the same button to "
    "stop further processing of this task. Press $Done $to return to Velmor after the analysis has finished.";

// The 0..100 range matches the percentages that Progress receives and the 100 that Ended sets at
// the end.
QProgressBar* PercentBar(const char* name, QWidget* parent) {
  auto* bar = new QProgressBar(parent);
  bar->setObjectName(QString::fromLatin1(name));
  bar->setRange(0, 100);
  bar->setValue(0);
  bar->setFormat(QStringLiteral("%p%"));
  return bar;
}

}  // namespace

TFrmAnalyze::TFrmAnalyze(IGuiDispatcher& gui, const std::string& dataDir, IStoreKeyProvider& keys,
                         IStoreAccess* access, TRepairContext::TOptions options, QWidget* parent)
    : TWizardFrame(parent), worker_(std::make_unique<TAnalysisWorker>(gui, dataDir, keys, options, access)) {
  setObjectName(QStringLiteral("frmAnalyze"));
  setWindowTitle(tr("Analyze wizard"));
  // Only an explicit Yes gives true; any other answer from the box counts as No and keeps the
  // analysis running.
  Confirm = [this](const QString& question) {
    return QMessageBox::question(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
  };
  // Plain text format, so an error text from the worker is never read as rich text.
  ShowError = [this](const QString& text) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Velmor"), text, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
  };

  auto* welcome = new QWidget(this);
  auto* welcomeLayout = new QVBoxLayout(welcome);
  welcomeLayout->setContentsMargins(0, 0, 0, 0);
  welcomeLayout->addWidget(ExplanationText(tr(kWelcomeText), welcome), 1);
  AddPage(welcome, tr("Welcome"));

  auto* analysis = new QWidget(this);
  start_ = new QPushButton(tr("&Start analysis"), analysis);
  start_->setObjectName(QStringLiteral("startButton"));
  // Not auto-default, so the start button does not become the dialog's Enter target when it takes
  // focus, and Enter cannot start or cancel a run.
  start_->setAutoDefault(false);
  task_ = new QLabel(analysis);
  task_->setObjectName(QStringLiteral("taskLabel"));
  // The caption shown here comes from the worker, so it is kept as plain text.
  task_->setTextFormat(Qt::PlainText);
  stepBar_ = PercentBar("stepBar", analysis);
  wholeBar_ = PercentBar("wholeBar", analysis);
  log_ = new QListWidget(analysis);
  log_->setObjectName(QStringLiteral("logList"));
  auto* text = ExplanationText(tr(kAnalysisText), analysis);
  text->setMinimumHeight(70);
  auto* startRow = new QHBoxLayout;
  startRow->addWidget(start_);
  startRow->addStretch();
  auto* layout = new QVBoxLayout(analysis);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(text);
  layout->addLayout(startRow);
  layout->addWidget(task_);
  layout->addWidget(stepBar_);
  layout->addWidget(wholeBar_);
  layout->addWidget(log_, 1);
  AddPage(analysis, tr("Analysis"));

  worker_->OnProgress = [this](const TAnalysisProgress& p) { Progress(p); };
  worker_->OnLog = [this](const std::string& line) {
    log_->addItem(QString::fromStdString(line));
    log_->scrollToBottom();
  };
  // Only the end's failure is used; the analysis result is ignored here.
  worker_->OnEnded = [this](const TMCycleEnd& end, const TAnalysisResult&) { Ended(end); };
  connect(start_, &QPushButton::clicked, this, &TFrmAnalyze::StartOrCancel);
  // At first nothing has started, so Done stays disabled until an analysis has run.
  UpdateButtons();
}

TFrmAnalyze::~TFrmAnalyze() {
  // The worker's thread must end before the window it reports to.
  // Its last reports (posted to this thread) no longer reach the window, but
  // its end still runs here: that gives the store back.
  if (worker_ && worker_->Busy()) {
    // Clearing the handlers first means any report still posted during the wait finds nothing to
    // call into a half-destroyed window.
    worker_->OnProgress = nullptr;
    worker_->OnLog = nullptr;
    worker_->OnEnded = nullptr;
    worker_->Cancel();
    worker_->Wait([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); });
  }
}

// While running, a second click only requests cancellation; running_ stays true until the worker's
// end arrives in Ended.
void TFrmAnalyze::StartOrCancel() {
  if (running_) {
    if (!Confirm(tr("Are you sure you want to cancel the analysis ?"))) return;
    worker_->Cancel();
    return;
  }
  log_->clear();
  stepBar_->setValue(0);
  wholeBar_->setValue(0);
  // started_ is set here and never cleared, so Done stays available after the first run.
  running_ = true;
  started_ = true;
  UpdateButtons();
  // If Start throws, running_ is set back while started_ stays true. UpdateButtons then enables
  // Done even though no run took place.
  try {
    worker_->Start();
  } catch (const std::exception& e) {
    running_ = false;
    UpdateButtons();
    ShowError(QString::fromStdString(e.what()));
  }
}

void TFrmAnalyze::Progress(const TAnalysisProgress& p) {
  // An empty caption clears the label instead of showing the bare "Current task: " prefix.
  task_->setText(p.Caption.empty() ? QString() : tr("Current task: ") + QString::fromStdString(p.Caption));
  stepBar_->setValue(p.StepPercent);
  wholeBar_->setValue(p.WholePercent);
}

void TFrmAnalyze::Ended(const TMCycleEnd& end) {
  running_ = false;
  task_->clear();
  // Both bars are set to 100 at every end, including a cancelled or failed run.
  stepBar_->setValue(100);
  wholeBar_->setValue(100);
  UpdateButtons();
  if (end.Failed()) ShowError(QString::fromStdString(end.ErrorText));
}

// Before any run Done is off. While running, the page buttons, Cancel and Done are off and the
// button reads "Cancel analysis". After an end every button is enabled again.
void TFrmAnalyze::UpdateButtons() {
  start_->setText(running_ ? tr("&Cancel analysis") : tr("&Start analysis"));
  SetPageButtonsEnabled(!running_);
  CancelButton().setEnabled(!running_);
  SetDoneEnabled(started_ && !running_);
}

void TFrmAnalyze::reject() {
  // Closing or Escape does nothing while an analysis runs.
  if (running_) return;
  TWizardFrame::reject();
}

}  // namespace velmor::ui
