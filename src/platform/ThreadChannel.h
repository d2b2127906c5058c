// TThreadChannel: a first-in first-out list shared between threads, guarded by
// its own lock. Every operation takes the lock for its own duration only, so
// no caller ever holds two channel locks at once.
//
// Used for the queues between the GUI, the transmitter and the analyzer: the
// downloaded mail on its way to filing, the transmitter's jobs, an account's
// outgoing mail keys.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmor {

template <class T>
class TThreadChannel {
public:
  void Push(T entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    items_.push_back(std::move(entry));
  }
  // The first entry, removed; nullopt when the channel is empty.
  std::optional<T> Pop() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (items_.empty()) return std::nullopt;
    T first = std::move(items_.front());
    items_.pop_front();
    return first;
  }
  // A copy of the first entry (for copyable entries), nullopt when empty.
  std::optional<T> Peek() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (items_.empty()) return std::nullopt;
    return items_.front();
  }
  size_t Count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return items_.size();
  }
  // A copy of every entry in queue order.
  std::vector<T> Items() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::vector<T>(items_.begin(), items_.end());
  }
  // Index of the first entry equal to entry, or -1.
  int64_t IndexOf(const T& entry) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find(items_.begin(), items_.end(), entry);
    return it == items_.end() ? -1 : static_cast<int64_t>(it - items_.begin());
  }
  // Removes the first entry equal to entry; false when there is none.
  bool Remove(const T& entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find(items_.begin(), items_.end(), entry);
    if (it == items_.end()) return false;
    items_.erase(it);
    return true;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    items_.clear();
  }
  // Replaces the contents in one step (a queue loaded from the store).
  void Assign(std::vector<T> entries) {
    std::lock_guard<std::mutex> lock(mutex_);
    items_.assign(std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
  }

private:
  mutable std::mutex mutex_;
  std::deque<T> items_;
};

// The stored form of a channel of record keys: int32 count, then the keys as
// int32, little-endian, in queue order.
std::string SaveKeysToStream(const std::vector<int64_t>& keys);
// Reads what SaveKeysToStream wrote. A missing or negative count is an empty
// list; a count larger than the bytes that follow reads the keys that are there.
std::vector<int64_t> LoadKeysFromStream(std::string_view blob);

}  // namespace velmor
