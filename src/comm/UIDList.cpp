/*
 * Encodes TUIDItem lists to and from their little-endian blob and implements TUIDList, whose
 * public operations each hold mutex_ while they touch items_. Meet matches the ids a server lists
 * against the remembered items, once per item per session. AddUID records a message handed to
 * filing; SetUIDMailKey or MarkFilingFailed later settles it and wakes keyed_, on which
 * WaitForMailKeys sleeps. Save writes only items that have a key or are Removed. Find and Pending
 * take no lock and are called only with mutex_ already held.
 */
#include "comm/UIDList.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace velmor {

namespace {

// Keeps the low 32 bits of v and writes them lowest byte first: 258 becomes 02 01 00 00.
void PutInt32(std::string& out, int64_t v) {
  const auto u = static_cast<uint32_t>(static_cast<int32_t>(v));
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

// Reads an int32 at pos and advances; false when fewer than 4 bytes remain.
bool GetInt32(std::string_view in, size_t& pos, int32_t& v) {
  // The size test comes first so that in.size() - 4 cannot wrap around for a blob shorter than 4
  // bytes.
  if (in.size() < 4 || pos > in.size() - 4) return false;
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(static_cast<unsigned char>(in[pos + i])) << (8 * i);
  pos += 4;
  v = static_cast<int32_t>(u);
  return true;
}

bool Stored(const TUIDItem& item) { return item.MailKey != 0 || item.Removed; }

}  // namespace

std::string SaveUIDItems(const std::vector<TUIDItem>& items) {
  std::string out;
  if (items.empty()) return out;
  PutInt32(out, static_cast<int64_t>(items.size()));
  for (const TUIDItem& item : items) {
    // The item length counts the Removed byte, the key, the UID length field and the UID itself: a
    // 5-byte UID gives 1 + 4 + 4 + 5 = 14.
    PutInt32(out, static_cast<int64_t>(item.UID.size()) + 9);
    out.push_back(item.Removed ? 1 : 0);
    PutInt32(out, item.MailKey);
    PutInt32(out, static_cast<int64_t>(item.UID.size()));
    out += item.UID;
  }
  return out;
}

std::vector<TUIDItem> LoadUIDItems(std::string_view blob) {
  std::vector<TUIDItem> items;
  size_t pos = 0;
  int32_t count = 0;
  if (!GetInt32(blob, pos, count) || count <= 0) return items;
  for (int32_t n = 0; n < count; ++n) {
    int32_t itemLength = 0;
    // Fewer than 9 bytes cannot hold the fixed fields, so reading stops and the items read so far
    // are kept.
    if (!GetInt32(blob, pos, itemLength) || itemLength < 9) break;
    const size_t start = pos;
    if (static_cast<size_t>(itemLength) > blob.size() - start) break;  // cut off
    const size_t end = start + static_cast<size_t>(itemLength);
    TUIDItem item;
    item.Removed = blob[pos++] != 0;
    int32_t key = 0, uidLength = 0;
    // These reads cannot fail, because at least 9 bytes of this item are known to remain.
    GetInt32(blob, pos, key);
    GetInt32(blob, pos, uidLength);
    item.MailKey = key;
    if (uidLength < 0) break;
    const size_t available = end - pos;
    // The UID is cut to what remains of the item and to kMaxStoredUIDLength: a claimed length of
    // 300 in a 309-byte item keeps 254 bytes.
    const size_t length = std::min({static_cast<size_t>(uidLength), available, kMaxStoredUIDLength});
    item.UID.assign(blob.substr(pos, length));
    pos = end;  // the rest of the item, whatever it holds, is skipped
    items.push_back(std::move(item));
  }
  return items;
}

void TUIDList::Load(std::string_view blob) {
  std::vector<TUIDItem> items = LoadUIDItems(blob);
  std::lock_guard<std::mutex> lock(mutex_);
  items_ = std::move(items);
  changed_ = false;
  // Wakes any WaitForMailKeys call so it checks its ids against the replaced items.
  keyed_.notify_all();
}

std::string TUIDList::Save() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<TUIDItem> stored;
  stored.reserve(items_.size());
  for (const TUIDItem& item : items_)
    if (Stored(item)) stored.push_back(item);
  return SaveUIDItems(stored);
}

std::vector<TUIDItem> TUIDList::Items() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return items_;
}

bool TUIDList::Changed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return changed_;
}

void TUIDList::ClearChanged() {
  std::lock_guard<std::mutex> lock(mutex_);
  changed_ = false;
}

TUIDItem* TUIDList::Find(const std::string& uid) {
  // Linear search for the first item with this id; the callers hold mutex_.
  auto it = std::find_if(items_.begin(), items_.end(), [&](const TUIDItem& i) { return i.UID == uid; });
  return it == items_.end() ? nullptr : &*it;
}

const TUIDItem* TUIDList::Find(const std::string& uid) const {
  return const_cast<TUIDList*>(this)->Find(uid);
}

void TUIDList::ClearSeenFlags() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (TUIDItem& item : items_) item.Seen = false;
}

TUIDList::TMatch TUIDList::Meet(const std::string& uid) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (TUIDItem& item : items_) {
    // Each listing uses up one unseen item, so an id that was downloaded twice matches twice in
    // one session.
    if (item.UID == uid && !item.Seen) {
      item.Seen = true;
      return TMatch{false, item.Removed, item.MailKey};
    }
  }
  const TUIDItem* known = Find(uid);
  // No unseen item is left. The message is new unless some item of the id is Removed: an id listed
  // three times but remembered twice is new on its third listing.
  return TMatch{!(known && known->Removed), known && known->Removed, 0};
}

bool TUIDList::IsUIDRemoved(const std::string& uid) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const TUIDItem* item = Find(uid);
  return item && item->Removed;
}

int64_t TUIDList::MailKeyOf(const std::string& uid) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const TUIDItem* item = Find(uid);
  return item ? item->MailKey : 0;
}

void TUIDList::AddUID(const std::string& uid) {
  if (uid.empty()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  // Seen is true, so a later Meet in this session does not match this item.
  items_.push_back(TUIDItem{uid, true, false, 0, false});
  changed_ = true;
}

bool TUIDList::SetUIDMailKey(const std::string& uid, int64_t key) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (TUIDItem& item : items_) {
    // Takes the first unkeyed, non-Removed item of the id in list order, even one marked
    // FilingFailed, and clears that mark.
    if (item.UID == uid && item.MailKey == 0 && !item.Removed) {
      item.MailKey = key;
      item.FilingFailed = false;
      changed_ = true;
      keyed_.notify_all();
      return true;
    }
  }
  return false;
}

void TUIDList::MarkFilingFailed(const std::string& uid) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (TUIDItem& item : items_) {
    if (item.UID == uid && item.MailKey == 0 && !item.Removed && !item.FilingFailed) {
      item.FilingFailed = true;
      // changed_ stays unset because FilingFailed is not part of the stored form.
      keyed_.notify_all();
      return;
    }
  }
}

bool TUIDList::MarkRemovedByMailKey(int64_t key) {
  // Key 0 marks an item that is not stored yet, so it never selects an item.
  if (key == 0) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  for (TUIDItem& item : items_) {
    if (item.MailKey == key) {
      item.Removed = true;
      changed_ = true;
      return true;
    }
  }
  return false;
}

void TUIDList::PurgeUIDs(const std::vector<std::string>& deleted, bool completeWalk) {
  std::lock_guard<std::mutex> lock(mutex_);
  const size_t before = items_.size();
  const std::unordered_set<std::string_view> gone(deleted.begin(), deleted.end());
  // The views in gone point into deleted, which outlives this call.
  std::erase_if(items_, [&](const TUIDItem& i) { return (completeWalk && !i.Seen) || gone.count(i.UID) != 0; });
  if (items_.size() != before) changed_ = true;
}

bool TUIDList::Pending(const std::string& uid) const {
  for (const TUIDItem& item : items_)
    if (item.UID == uid && item.MailKey == 0 && !item.Removed && !item.FilingFailed) return true;
  return false;
}

std::vector<std::string> TUIDList::WaitForMailKeys(const std::vector<std::string>& uids,
                                                   std::chrono::steady_clock::time_point deadline,
                                                   const std::function<bool()>& stop) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // An id that is no longer pending (keyed, failed or removed) stays so, so
  // the ids before next are not looked at again: each wake-up (one per stored
  // message) costs one look-up, not one per id waited for.
  size_t next = 0;
  auto anyPending = [&] {
    while (next < uids.size() && !Pending(uids[next])) ++next;
    return next < uids.size();
  };
  // The lock is released around stop() so that stop may call into this list without deadlocking.
  // The 50 ms wait bounds the time between stop() polls even when no notification comes.
  while (anyPending() && std::chrono::steady_clock::now() < deadline) {
    lock.unlock();
    const bool stopped = stop && stop();
    lock.lock();
    if (stopped) break;
    keyed_.wait_for(lock, std::chrono::milliseconds(50));
  }
  // The key of each id is that of its first item, as Find sees it.
  std::unordered_map<std::string_view, int64_t> keyOf;
  keyOf.reserve(items_.size());
  // try_emplace keeps the first item of each id, so an id whose first item has no key is not
  // returned even when a later item of it has one.
  for (const TUIDItem& item : items_) keyOf.try_emplace(item.UID, item.MailKey);
  std::vector<std::string> keyed;
  for (const std::string& u : uids)
    if (auto it = keyOf.find(u); it != keyOf.end() && it->second != 0) keyed.push_back(u);
  return keyed;
}

}  // namespace velmor
