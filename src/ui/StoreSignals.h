// The one owner of the data module's single-listener hooks in the window
// layer. The store allows one handler per hook (std::function slots); this
// object takes them while it lives and re-emits each call as a Qt signal, so
// any number of models and windows can follow them.
//
// It is also the window's store access for work that needs the store alone
// (the analysis, the password change). Every object of the window that holds
// a table, a record position, the Recently Received list or a background
// connection follows two signals instead of being told one by one:
//  - storeClosing: let go of all of it and show an empty state (the store is
//    still open while the signal runs, so what must be saved can be);
//    background work is stopped by its owner here;
//  - storeReopened: the store is open again; rebuild from it (keeping the
//    selection where cheap). Also emitted when opening again failed: then
//    Dbi().IsOpen() is false and the holders stay empty.
//
// Threads: the hooks are called on the GUI thread, and so are the signals.
#pragma once

#include "store/StoreAccess.h"

#include <QObject>

namespace velmor {
class TDBI;
}

namespace velmor::ui {

class TStoreSignals final : public QObject, public IStoreAccess {
  Q_OBJECT
public:
  // Takes the hooks of dbi (which must outlive this object); gives them
  // back empty on destruction.
  explicit TStoreSignals(TDBI& dbi, QObject* parent = nullptr);
  ~TStoreSignals() override;

  TDBI& Dbi() const { return dbi_; }

  // storeClosing, then the data module closes (its StopBackgroundWork
  // waits for the background threads). Nothing when it is released already.
  void Release() override;
  // Opens the data module again (when Release closed it), then
  // storeReopened; raises EVelmor after the signal when the store could not
  // be opened again.
  void Restore() override;
  // Between Release and Restore.
  bool Released() const { return released_; }

signals:
  // A folder's unread counters moved by delta; they are stored already.
  void folderCountersChanged(qint64 folder, int delta);
  // A mail was deleted for good (after its change committed).
  void mailDeleted(qint64 key);
  void storeClosing();
  void storeReopened();

private:
  TDBI& dbi_;
  TDBIStoreAccess access_;
  bool released_ = false;
};

}  // namespace velmor::ui
