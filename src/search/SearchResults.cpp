/*
 * Keeps the hits of one search in insertion order, with removal by record key, a count-based
 * status line and a sort by send date. Dates are compared through an integer key built from
 * DateTimeToTimeStamp.
 */
#include "search/SearchResults.h"

#include <algorithm>

namespace velmor {

// Milliseconds since the timestamp epoch: date 2 with msec 500 gives 172,800,500.
int64_t SendDateSortKey(TDateTime sendDateTime) {
  int32_t date = 0, msec = 0;
  DateTimeToTimeStamp(sendDateTime, date, msec);
  return static_cast<int64_t>(date) * 86'400'000 + msec;
}

void TSearchResults::Clear() {
  rows_.clear();
  canceled_ = false;
}

void TSearchResults::AddResult(const TSearchHit& hit) { rows_.push_back(hit); }

// Removes only the first hit with that key.
bool TSearchResults::RemoveResult(int64_t recKey) {
  auto it = std::find_if(rows_.begin(), rows_.end(), [&](const TSearchHit& h) { return h.RecKey == recKey; });
  if (it == rows_.end()) return false;
  rows_.erase(it);
  return true;
}

std::string TSearchResults::StatusText() const {
  std::string s = std::to_string(rows_.size()) + " found";
  if (canceled_) s += " (search was canceled)";
  return s;
}

// The sort is stable, so hits with equal keys keep the order they were added in.
void TSearchResults::SortByDate(bool descending) {
  std::stable_sort(rows_.begin(), rows_.end(), [descending](const TSearchHit& a, const TSearchHit& b) {
    const int64_t ka = SendDateSortKey(a.SendDateTime), kb = SendDateSortKey(b.SendDateTime);
    return descending ? ka > kb : ka < kb;
  });
}

}  // namespace velmor
