// The result list of a mail search, as the find window keeps it: one row per
// hit in the order found, removal of a mail deleted elsewhere, the status
// text, and ordering by send date.
//
// Threads: GUI thread only (it is fed by TEMailSearcher::OnFound and by the
// store's record-deleted notification).
#pragma once

#include "platform/DateTime.h"
#include "search/MailSearchRun.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velmor {

// A sort key of a send date that orders exactly as the dates do: milliseconds
// since 0001-01-01 00:00.
int64_t SendDateSortKey(TDateTime sendDateTime);

class TSearchResults {
public:
  // Empties the list and clears the canceled mark (a new search begins).
  void Clear();
  // Adds the row of one hit (TEMailSearcher::OnFound).
  void AddResult(const TSearchHit& hit);
  // Removes the row of the mail recKey, if listed; true when one was removed.
  bool RemoveResult(int64_t recKey);
  // Marks that the search was canceled by the user.
  void SetCanceled(bool canceled) { canceled_ = canceled; }

  const std::vector<TSearchHit>& Rows() const { return rows_; }
  // The number of rows followed by " found", then " (search was canceled)"
  // after a cancel.
  std::string StatusText() const;

  // Orders the rows by send date (SendDateSortKey), keeping the found order
  // among equal dates.
  void SortByDate(bool descending);

private:
  std::vector<TSearchHit> rows_;
  bool canceled_ = false;
};

}  // namespace velmor
