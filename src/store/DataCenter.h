// Change notification across threads. Every change a record set makes, on any
// thread, is announced with a TMDNotifyRec. The data center carries each
// announcement to the GUI thread (through the GUI dispatcher) and hands it to
// the main data thread's dispatcher there, one at a time, in the order sent.
// Announcements are sent after the change has committed; a receiver re-reads
// the store and must tolerate a record that is gone again.
//
// Thread safety: TMDataCenter's members may be called from any thread; targets
// are called on the GUI thread only.
#pragma once

#include "platform/GuiDispatcher.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace velmor {

enum class TMDNotifyKind : uint16_t {
  mnkRefresh = 0,      // redraw everything (never crosses threads)
  mnkInserted = 1,     // a record was inserted, or arrived in a folder
  mnkRemoved = 2,      // a record was deleted, or left a folder
  mnkChanged = 3,      // a record was modified in place
  mnkUnread = 4,       // a folder's unread count changed by delta
  mnkMoved = 5,        // a record got another parent; delta = old root key
  mnkReload = 6,       // a record set was flushed; lists reload
  mnkViewAdded = 7,    // an entry was added to an in-memory view
  mnkViewRemoved = 8,  // an entry was removed from an in-memory view
};

// The message number that marks a notification.
constexpr uint16_t kNotifyMarker = 38021;

struct TMDNotifyRec {
  uint16_t marker = kNotifyMarker;
  TMDNotifyKind kind = TMDNotifyKind::mnkRefresh;
  uint8_t recType = 0;
  int32_t folder = 0;
  int32_t rootKey = 0;
  int32_t recKey = 0;
  bool lastOfBatch = true;
  int32_t selectionCount = 0;
  int32_t delta = 0;

  bool operator==(const TMDNotifyRec&) const = default;
};

// Whoever receives notifications on the GUI thread: the main data thread.
class IMNotifyTarget {
public:
  virtual ~IMNotifyTarget() = default;
  virtual void Dispatch(const TMDNotifyRec& rec) = 0;
};

class TMDataCenter {
public:
  explicit TMDataCenter(IGuiDispatcher& gui);

  // Numbers data threads in order of creation: 0, 1, 2, ...
  int RegisterThread(const void* dataThread);
  void UnregisterThread(const void* dataThread);
  size_t ThreadCount() const;

  // The target that receives every notification on the GUI thread; nullptr
  // unregisters it. While none is set, Notify sends nothing at all.
  void SetMainThread(IMNotifyTarget* target);

  // Posts rec to the GUI thread, where it reaches the main target (if one is
  // still registered then). Failures inside the target are swallowed there.
  void Notify(const TMDNotifyRec& rec);

private:
  struct Shared {
    std::mutex mutex;
    IMNotifyTarget* main = nullptr;
  };
  IGuiDispatcher& gui_;
  std::shared_ptr<Shared> shared_;
  mutable std::mutex listMutex_;
  std::vector<const void*> threads_;
  int nextNumber_ = 0;
};

// Collects the notifications of one change and sends them only once the change
// has committed: Commit() sends them in order; destruction without Commit()
// (the change failed and was rolled back) drops them.
class TMNotifyBatch {
public:
  explicit TMNotifyBatch(TMDataCenter* center) : center_(center) {}
  ~TMNotifyBatch() = default;
  TMNotifyBatch(const TMNotifyBatch&) = delete;
  TMNotifyBatch& operator=(const TMNotifyBatch&) = delete;

  void Add(const TMDNotifyRec& rec) { pending_.push_back(rec); }
  const std::vector<TMDNotifyRec>& Pending() const { return pending_; }
  void Commit();

private:
  TMDataCenter* center_;
  std::vector<TMDNotifyRec> pending_;
};

}  // namespace velmor
