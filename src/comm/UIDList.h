// The POP3 unique ids an account remembers (TUIDItem), with their stored form.
//
// A remembered id stops a message from being downloaded twice while it stays
// on the server. Each item knows the mail key its message was stored under;
// MailKey 0 means the message was handed to filing but is not durably stored
// yet. Such items are never written to the store: when the program ends
// before the message is stored, the next session downloads it again instead
// of forgetting it.
//
// Stored form (little-endian): int32 count (only when above 0; an empty list
// is zero bytes), then per item int32 item length (= UID length + 9, the bytes
// after this field), uint8 Removed, int32 MailKey, int32 UID length L, L bytes
// of UID. Reading keeps at most 254 bytes of a UID, skips whatever the item
// length says remains of an item, and stops at a damaged or cut item.
//
// Threads: every operation takes the list's own lock for its duration only.
// The retrieval (worker thread), the analyzer (SetUIDMailKey) and the GUI
// (MarkRemovedByMailKey) share one list.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace velmor {

struct TUIDItem {
  std::string UID;
  bool Seen = false;     // listed by the server in the current session (not stored)
  bool Removed = false;  // the downloaded mail has since been deleted for good
  int64_t MailKey = 0;   // where the message is stored; 0 until it is
  bool FilingFailed = false;  // not stored: filing keeps it queued (not stored)
  bool operator==(const TUIDItem&) const = default;
};

// At most this many bytes of a UID are kept when reading.
inline constexpr size_t kMaxStoredUIDLength = 254;

std::string SaveUIDItems(const std::vector<TUIDItem>& items);
std::vector<TUIDItem> LoadUIDItems(std::string_view blob);

class TUIDList {
public:
  // Replaces the items (Seen false for each) and clears the changed flag.
  void Load(std::string_view blob);
  // The stored form of the items that are stored (MailKey set or Removed).
  std::string Save() const;
  std::vector<TUIDItem> Items() const;
  bool Changed() const;
  void ClearChanged();

  // At the start of every POP3 session.
  void ClearSeenFlags();
  // What the list knows of a message the server lists with this id: the
  // first item of the id not yet seen in this session is matched and marked
  // seen. The message is new when there is no such item (an unknown id, or
  // the server lists the id more often than it was downloaded) and the id
  // is not Removed.
  struct TMatch {
    bool isNew = false;
    bool removed = false;
    int64_t mailKey = 0;  // of the matched item
  };
  TMatch Meet(const std::string& uid);
  bool IsNewUID(const std::string& uid) { return Meet(uid).isNew; }
  bool IsUIDRemoved(const std::string& uid) const;
  // The mail key of the item with this id; 0 when none or not stored yet.
  int64_t MailKeyOf(const std::string& uid) const;
  // Remembers a message handed to filing (Seen, MailKey 0). Empty ids are not
  // remembered.
  void AddUID(const std::string& uid);
  // Filing stored the message with this id under key (the last item of that
  // id without a key). False when no such item waits.
  bool SetUIDMailKey(const std::string& uid, int64_t key);
  // Filing could not store the message yet (it stays queued for filing's next
  // wake-up): its item stays without a key, so the server copy is kept and
  // the message is not downloaded again, and nobody waits for it any more.
  void MarkFilingFailed(const std::string& uid);
  // The first item with this mail key becomes Removed; false when none.
  bool MarkRemovedByMailKey(int64_t key);
  // After a QUIT the server accepted: drops every item whose id is in deleted
  // (those messages are gone) and, only when the walk over the mailbox was
  // complete, every item the server did not list. After a cancel or an error
  // the ids not reached are kept, so those messages do not come again.
  void PurgeUIDs(const std::vector<std::string>& deleted, bool completeWalk);

  // Waits until every id of uids has a mail key or filing failed on it, until the deadline passes or stop() is true (polled
  // every 50 ms). Returns the ids that have a key.
  std::vector<std::string> WaitForMailKeys(const std::vector<std::string>& uids,
                                           std::chrono::steady_clock::time_point deadline,
                                           const std::function<bool()>& stop) const;

private:
  TUIDItem* Find(const std::string& uid);
  const TUIDItem* Find(const std::string& uid) const;
  bool Pending(const std::string& uid) const;

  mutable std::mutex mutex_;
  mutable std::condition_variable keyed_;
  std::vector<TUIDItem> items_;
  bool changed_ = false;
};

}  // namespace velmor
