// The Recently Received list: mail gathered from any folder into the
// in-memory view of folder -1, kept across restarts in the system record.
//
// Persisted form (packed blob RRList of the system record), little-endian:
//   offset 0       format number, 32 bits, always 0 (any other loads nothing)
//   4 + 13 i       LockInRR of entry i (0 or 1)
//   5 + 13 i       RecKey of entry i, 32 bits
//   9 + 13 i       RRAdded of entry i, 64-bit float date-time
// Entries follow in the list's natural order (most recently added first).
// A trailing partial record is ignored, and at most kMaxRRListEntries are read.
//
// Threads: the GUI thread (the view and the mail set belong to the main data
// thread).
#pragma once

#include "platform/DateTime.h"
#include "store/RRSettings.h"
#include "store/DataTree.h"
#include "store/MemTree.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmor {

struct TRREntry {
  bool locked = false;
  int64_t recKey = 0;
  TDateTime added = 0;
  bool operator==(const TRREntry&) const = default;
};

constexpr size_t kMaxRRListEntries = 100000;

std::string EncodeRRList(const std::vector<TRREntry>& entries);
// nullopt when the format number is not 0 (or the blob is too short for it).
std::optional<std::vector<TRREntry>> DecodeRRList(std::string_view blob);

class TRecentlyReceived {
public:
  // view: TblRREMail.
  TRecentlyReceived(TMMemTree& view, const TRRSettings& cfg);

  // AddToRecentlyReceived: false when the mail does not exist or is listed.
  bool Add(int64_t key, TDateTime now = Now());
  // RemoveIfRead: removes an unlocked entry when "RemoveAfterRead" is set.
  void RemoveIfRead(int64_t key);
  // RemoveFromRecentlyReceived (a mail was deleted).
  void Remove(int64_t key);
  // Deletes every entry whose DelRR is set (the drop-down losing focus).
  void RemoveMarked();

  // SaveRecentlyReceived into the system record (RRList, RRSortOrder,
  // RRSortDesc) through the data thread's connection; locked entries only,
  // or all with "RememberAll".
  void Save(TStoreDb& db);
  // LoadRecentlyReceived (an empty list when there is no system record):
  // entries older than "Days" are dropped when
  // "RemoveAfterDays" is set; entries whose mail no longer exists are
  // skipped. Then sorts the list by the stored column without progress.
  void Load(TStoreDb& db, TDateTime now = Now());

  bool Contains(int64_t key) const;
  bool ButtonEnabled() const { return view_.TotalCount() > 0; }
  // Called whenever the toolbar button's state may have changed.
  std::function<void(bool enabled)> OnButtonChanged;

private:
  void UpdateButton();
  bool Insert(int64_t key, bool locked, TDateTime added);

  TMMemTree& view_;
  const TRRSettings& cfg_;
};

}  // namespace velmor
