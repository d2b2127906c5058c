// The tips window TFrmTips: one tip with its picture in a borderless window
// that is dragged by its coloured caption bar, "Previous tip" and "Next
// tip", and the "Show Tips && Tricks every ..." check box, written back to
// "ShowTips" when the window goes. Which tip shows, and the counting and
// dating, is the core's (app/Tips.h).
//
// Threads: GUI thread only.
#pragma once

#include "app/Tips.h"

#include <QDialog>

#include <functional>
#include <string>

class QAction;
class QCheckBox;
class QMainWindow;
class QLabel;
class QPushButton;
class QToolButton;

namespace velmor {
class TCfg;
class TCfgGUI;
}  // namespace velmor

namespace velmor::ui {

class TGraphicTextViewer;

class TFrmTips final : public QDialog {
  Q_OBJECT
public:
  // gui: "ShowTips" (read now, written when the window goes) and "TipDays".
  TFrmTips(TTipOfTheDay& tips, TCfgGUI& gui, QWidget* parent = nullptr);
  ~TFrmTips() override;

  // Shows the core's current tip (or the no-tips text).
  void ShowCurrent();

  TGraphicTextViewer* viewer = nullptr;
  QLabel* picture = nullptr;
  QPushButton* btnPrevious = nullptr;
  QPushButton* btnNext = nullptr;
  QCheckBox* chkShowTips = nullptr;
  QToolButton* btnClose = nullptr;
  QWidget* captionBar = nullptr;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  TTipOfTheDay& tips_;
  TCfgGUI& gui_;
  QPoint dragFrom_;
  bool dragging_ = false;
};

// Runs a made window (exec by default; tests replace it).
using TTipsRunner = std::function<void(TFrmTips&)>;

// What both commands need: the settings (saved after the window wrote
// "ShowTips"), the data directory with "state.tip", the tips file.
struct TTipsContext {
  TCfg* cfg = nullptr;
  std::string dataDir;
  std::string tipsFile = TipsFilePath();
  QWidget* parent = nullptr;
  TTipsRunner run;
};

// At start-up: when "ShowTips" is on and a tip is due after "TipDays" days,
// shows the chosen tip and stores now as the date. Returns whether the
// window showed. Failures of the state file are reported on stderr only
// (a tip is no reason to stop the start).
bool ShowTipAtStartup(const TTipsContext& context);
// "&Tips && Tricks...": shows the chosen tip; the date does not change.
bool ShowTipNow(const TTipsContext& context);

// Adds "&Tips && Tricks..." to the window's "&Help" menu.
QAction* AddTipsCommand(QMainWindow& window, TCfg& cfg, const std::string& dataDir);

}  // namespace velmor::ui
