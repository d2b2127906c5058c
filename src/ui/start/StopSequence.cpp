/*
 * Runs the ordered stop and installs the wait the data module makes before it closes.
 * RunStopSequence writes the settings, raises the process-wide StopCommunication flag, closes the
 * store and lowers the flag again. InstallBackgroundStop sets the data module's StopBackgroundWork
 * to a routine that waits for the transmitter and the analyzer, keeping events flowing and showing
 * a cancellable progress dialog while they are busy. It must be installed before RunStopSequence
 * closes the store.
 */
#include "ui/start/StopSequence.h"

#include "app/Cfg.h"
#include "comm/CommErrors.h"
#include "comm/Transmitter.h"
#include "store/DBI.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProgressDialog>

#include <exception>
#include <memory>

namespace velmor::ui {

void RunStopSequence(TCfg* cfg, TDBI& dbi) {
  std::exception_ptr saveFailure;
  if (cfg) {
    try {
      cfg->Save();
    } catch (const std::exception&) {
      // The failure is held rather than thrown, so the store is still closed; it is rethrown only
      // after Close.
      saveFailure = std::current_exception();
    }
  }
  StopCommunication() = true;
  // The destructor lowers the flag on every way out, including when Close throws.
  struct TLower {
    ~TLower() { StopCommunication() = false; }
  } lower;
  dbi.Close();  // runs StopBackgroundWork first
  if (saveFailure) std::rethrow_exception(saveFailure);
}

void InstallBackgroundStop(TDBI& dbi, TTransmitter& transmitter, std::function<bool()> analyzerIdle,
                           QWidget* parent) {
  // QPointer turns null if the parent is destroyed before the stop runs, so the dialog then gets
  // no parent instead of a dangling one.
  QPointer<QWidget> owner(parent);
  dbi.StopBackgroundWork = [&transmitter, analyzerIdle = std::move(analyzerIdle), owner] {
    std::unique_ptr<QProgressDialog> waiting;
    WaitForBackgroundThreads(
        transmitter, analyzerIdle, [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 50); },
        [&](bool show) {
          if (!show) {
            waiting.reset();
            return;
          }
          waiting = std::make_unique<QProgressDialog>(QObject::tr(commtext::kWaitForEnd),
                                                      QObject::tr(commtext::kCancelButton), 0, 0, owner.data());
          waiting->setWindowTitle(QStringLiteral("Velmor"));
          waiting->setMinimumDuration(0);
          // Cancel lets the user cut the wait short instead of waiting for communications to end
          // by themselves.
          QObject::connect(waiting.get(), &QProgressDialog::canceled, [&transmitter] { transmitter.Cancel(); });
          waiting->show();
        });
  };
}

}  // namespace velmor::ui
