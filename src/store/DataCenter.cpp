#include "store/DataCenter.h"

#include <algorithm>

namespace velmor {

TMDataCenter::TMDataCenter(IGuiDispatcher& gui) : gui_(gui), shared_(std::make_shared<Shared>()) {}

int TMDataCenter::RegisterThread(const void* dataThread) {
  std::lock_guard lock(listMutex_);
  threads_.push_back(dataThread);
  return nextNumber_++;
}

void TMDataCenter::UnregisterThread(const void* dataThread) {
  std::lock_guard lock(listMutex_);
  threads_.erase(std::remove(threads_.begin(), threads_.end(), dataThread), threads_.end());
}

size_t TMDataCenter::ThreadCount() const {
  std::lock_guard lock(listMutex_);
  return threads_.size();
}

void TMDataCenter::SetMainThread(IMNotifyTarget* target) {
  std::lock_guard lock(shared_->mutex);
  shared_->main = target;
}

void TMDataCenter::Notify(const TMDNotifyRec& rec) {
  {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->main) return;
  }
  // The task holds the shared state, not the center, so a notification still
  // queued when the center goes away finds no target and does nothing.
  gui_.Post([shared = shared_, rec] {
    IMNotifyTarget* target;
    {
      std::lock_guard lock(shared->mutex);
      target = shared->main;
    }
    if (!target) return;
    try {
      target->Dispatch(rec);
    } catch (...) {
      // A list that fails to follow one change must not stop the others.
    }
  });
}

void TMNotifyBatch::Commit() {
  if (center_)
    for (const TMDNotifyRec& rec : pending_) center_->Notify(rec);
  pending_.clear();
}

}  // namespace velmor
