// "Analyze wizard": an introduction and the analysis page with
// "&Start analysis" (which stops a running analysis), the current task, the
// bars of the step and of the whole analysis and the log. The analysis itself
// (TAnalysisWorker) runs off the GUI thread, so the window stays responsive;
// every progress change and log line is shown as it arrives. "&Done" is
// available once an analysis has been started and has ended.
//
// Threads: GUI thread only.
#pragma once

#include "maintenance/Analysis.h"
#include "ui/wizard/WizardFrame.h"

#include <functional>
#include <memory>
#include <string>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace velmor::ui {

class TFrmAnalyze final : public TWizardFrame {
  Q_OBJECT
public:
  enum TPage { PageWelcome, PageAnalysis };

  // access: how the program around the wizard gives up the store for the run
  // and takes it back (null when nothing else has it open).
  TFrmAnalyze(IGuiDispatcher& gui, const std::string& dataDir, IStoreKeyProvider& keys,
              IStoreAccess* access = nullptr, TRepairContext::TOptions options = {}, QWidget* parent = nullptr);
  ~TFrmAnalyze() override;

  bool Running() const { return running_; }
  bool Started() const { return started_; }

  // Asks a Yes/No question; true for Yes. Replaceable (tests answer it).
  std::function<bool(const QString& question)> Confirm;
  // Shows a failure of the run. Replaceable (tests record it).
  std::function<void(const QString& text)> ShowError;

  QPushButton& StartButton() const { return *start_; }
  QProgressBar& StepBar() const { return *stepBar_; }
  QProgressBar& WholeBar() const { return *wholeBar_; }
  QListWidget& LogList() const { return *log_; }
  QLabel& TaskLabel() const { return *task_; }

  void reject() override;  // not while the analysis runs

private:
  void StartOrCancel();
  void Progress(const TAnalysisProgress& p);
  void Ended(const TMCycleEnd& end);
  void UpdateButtons();

  std::unique_ptr<TAnalysisWorker> worker_;
  QPushButton* start_ = nullptr;
  QLabel* task_ = nullptr;
  QProgressBar *stepBar_ = nullptr, *wholeBar_ = nullptr;
  QListWidget* log_ = nullptr;
  bool running_ = false;
  bool started_ = false;
};

}  // namespace velmor::ui
