// TMDataSet: what each change sends, suspension and reloads. Notifications
// go through the data thread, which holds them until the change commits.
#include "store/DataSet.h"

namespace velmor {

using K = TMDNotifyKind;

void TMDataSet::Send(TMDNotifyKind kind, int64_t folder, int64_t root, int64_t key, int64_t delta) {
  if (suspended_ > 0 && kind != K::mnkUnread) return;
  TMDNotifyRec rec;
  rec.kind = kind;
  rec.recType = static_cast<uint8_t>(RecType());
  rec.folder = static_cast<int32_t>(folder);
  rec.rootKey = static_cast<int32_t>(root);
  rec.recKey = static_cast<int32_t>(key);
  rec.lastOfBatch = lastOfBatch_;
  rec.selectionCount = static_cast<int32_t>(selection_.size());
  rec.delta = static_cast<int32_t>(delta);
  DataThread()->Notify(rec);
}

void TMDataSet::NotifyEdited(int64_t key, const TRecordState& before, const TRecordState& after) {
  if (after.folder != before.folder) {
    // Left the old folder, arrived in the new one (as a top: root 0).
    Send(K::mnkRemoved, before.folder, before.root, key);
    if (before.unread) Send(K::mnkUnread, before.folder, 0, key, -1);
    Send(K::mnkInserted, after.folder, 0, key);
    if (after.unread) Send(K::mnkUnread, after.folder, 0, key, +1);
    return;
  }
  if (after.parent != before.parent)
    Send(K::mnkMoved, after.folder, after.root, key, before.root);
  else
    Send(K::mnkChanged, after.folder, before.root, key);
  if (after.unread != before.unread) Send(K::mnkUnread, after.folder, 0, key, after.unread ? +1 : -1);
}

void TMDataSet::NotifyInserted(int64_t key, const TRecordState& state) {
  // A reply is stored as if posted top-level first and then placed below
  // its parent: it arrives in its thread before it is announced.
  if (state.parent != 0) Send(K::mnkMoved, state.folder, state.root, key, key);
  Send(K::mnkInserted, state.folder, state.root, key);
  if (state.unread) Send(K::mnkUnread, state.folder, 0, key, +1);
}

void TMDataSet::NotifyDeleted(int64_t key, const TRecordState& state) {
  Send(K::mnkRemoved, state.folder, state.root, key);
  if (state.unread) Send(K::mnkUnread, state.folder, 0, key, -1);
  DataThread()->AfterCommit([this, key] {
    if (OnRecKeyDeleted) OnRecKeyDeleted(key);
  });
}

void TMDataSet::SuspendNotifications(bool suspend) {
  suspended_ += suspend ? 1 : -1;
  if (suspended_ < 0) suspended_ = 0;
  if (!suspend && suspended_ == 0 && GetActive()) {
    ApplyRanges();
    RefreshLinks();
  }
}

void TMDataSet::BeginUpdate() { SuspendNotifications(true); }
void TMDataSet::EndUpdate() { SuspendNotifications(false); }

void TMDataSet::FlushAndReload() {
  ClearSelection();
  FlushBuffers();
  Send(K::mnkReload, 0, 0, 0);
}

}  // namespace velmor
