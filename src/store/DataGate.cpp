/*
 * Keeps a record set's registration with its data thread in step with SetDataThread and
 * destruction, and fans notifications out to the linked lists; RefreshLinks tags mnkRefresh with
 * the set's record type.
 */
#include "store/DataGate.h"

#include "store/DataThread.h"

#include <algorithm>

namespace velmor {

TMDataGate::TMDataGate(std::string name) : name_(std::move(name)) {}

TMDataGate::~TMDataGate() {
  // Without this the data thread would keep a pointer to a destroyed gate.
  if (thread_) thread_->RemoveGate(this);
}

void TMDataGate::SetDataThread(TMDataThread* thread) {
  if (thread_ == thread) return;
  if (thread_) thread_->RemoveGate(this);
  thread_ = thread;
  // The number comes from AddGate and is -1 while detached; attaching again to the same thread
  // keeps the old number.
  number_ = thread_ ? thread_->AddGate(this) : -1;
}

void TMDataGate::AddLink(IMDataLink* link) {
  if (std::find(links_.begin(), links_.end(), link) == links_.end()) links_.push_back(link);
}

void TMDataGate::RemoveLink(IMDataLink* link) { links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end()); }

void TMDataGate::NotifyLinks(const TMDNotifyRec& rec) {
  // Iterating over a copy lets a list add or remove links from inside DataNotify.
  for (IMDataLink* l : std::vector<IMDataLink*>(links_)) l->DataNotify(rec);
}

void TMDataGate::RefreshLinks() {
  TMDNotifyRec rec;
  rec.kind = TMDNotifyKind::mnkRefresh;
  rec.recType = static_cast<uint8_t>(recType_);
  NotifyLinks(rec);
}

}  // namespace velmor
