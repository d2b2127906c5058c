// The data module's stop of background work as the start-up installs it:
// while the analyzer is still busy the waiting window shows
// "Please wait until all communications have ended..." with the flag raised,
// and it goes away once everything is idle.
#include "UiStoreFixture.h"

#include "comm/CommErrors.h"
#include "comm/Transmitter.h"
#include "ui/start/StopSequence.h"

#include <QProgressDialog>

namespace velmor::test {
namespace {

using StartStopTest = UiStoreFixture;

QProgressDialog* WaitingWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QProgressDialog*>(w); d && d->isVisible()) return d;
  return nullptr;
}

TEST_F(StartStopTest, WaitsForTheAnalyzerShowingTheWaitingWindow) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) GTEST_SKIP() << "needs a widget application";
  ui::TQtGuiDispatcher gui;
  TTransmitter transmitter(gui, Dbi(), [] {});
  int asked = 0;
  QString shownText;
  bool flagRaised = false;
  ui::InstallBackgroundStop(Dbi(), transmitter, [&] {
    if (QProgressDialog* d = WaitingWindow()) shownText = d->labelText();
    flagRaised = StopCommunication();
    return ++asked > 3;
  });
  Dbi().StopBackgroundWork();
  Dbi().StopBackgroundWork = nullptr;  // the suite's store stays open for the other tests
  StopCommunication() = false;
  EXPECT_EQ(shownText, commtext::kWaitForEnd);
  EXPECT_TRUE(flagRaised);
  EXPECT_EQ(WaitingWindow(), nullptr);
}

}  // namespace
}  // namespace velmor::test
