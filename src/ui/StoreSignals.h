// The one owner of the data module's single-listener hooks in the window
// layer. The store allows one handler per hook (std::function slots); this
// object takes them while it lives and re-emits each call as a Qt signal, so
// any number of models and windows can follow them.
//
// Threads: the hooks are called on the GUI thread, and so are the signals.
#pragma once

#include <QObject>

namespace velmor {
class TDBI;
}

namespace velmor::ui {

class TStoreSignals final : public QObject {
  Q_OBJECT
public:
  // Takes the hooks of dbi (which must outlive this object); gives them
  // back empty on destruction.
  explicit TStoreSignals(TDBI& dbi, QObject* parent = nullptr);
  ~TStoreSignals() override;

  TDBI& Dbi() const { return dbi_; }

signals:
  // A folder's unread counters moved by delta; they are stored already.
  void folderCountersChanged(qint64 folder, int delta);
  // A mail was deleted for good (after its change committed).
  void mailDeleted(qint64 key);

private:
  TDBI& dbi_;
};

}  // namespace velmor::ui
