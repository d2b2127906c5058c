// In-memory views: record sets whose rows are references to mail records,
// kept in an index in process memory (TMMemTree). Field access goes to the
// referenced mail (the view positions its mail record on the entry's key);
// the entry's own fields (LockInRR, DelRR, RRAdded) are read from the row.
//
// Order: naturally the most recently added entry first (RRAdded, then
// RecKey, descending); sorted by the sort key (AddSorter, CreateDateTime,
// RecKey). The view's Folder is only stored (-1 for Recently Received); it
// passes every mail notification on to its lists, and announces its own
// entries with mnkViewAdded and mnkViewRemoved.
//
// Threads: as TMDataSet (the GUI thread for Recently Received).
#pragma once

#include "platform/DateTime.h"
#include "store/FolderTree.h"

#include <map>
#include <memory>

namespace velmor {

struct TMViewRow {
  int64_t rootKey = 0;
  int64_t recKey = 0;
  int64_t parentKey = 0;
  int64_t folderKey = 0;
  std::string sorter;  // 24 bytes
  TDateTime createDateTime = 0;
  bool lockInRR = false;
  bool delRR = false;
  TDateTime rrAdded = 0;
};

class TMViewTree : public TMFolderTree {
public:
  explicit TMViewTree(std::string name);
  ~TMViewTree() override;

  void SetActive(bool active) override;
  bool AcceptsNotification(const TMDNotifyRec&) const override { return true; }
  void SetFolder(int64_t folder) override;
  TAField& FieldByName(const std::string& name) override;

  // Walking the view index.
  bool IsEof() override;
  bool IsBof() override;
  void First() override;
  void Last() override;
  void Next() override;
  void Prior() override;
  void FirstTop() override { First(); }
  void NextTop() override { Next(); }
  void PriorTop() override { Prior(); }
  int64_t GetTopRecNo() override;
  void SetTopRecNo(int64_t n) override;
  int64_t TotalCount() override { return static_cast<int64_t>(rows_.size()); }
  int64_t TopCount() override { return static_cast<int64_t>(rows_.size()); }
  // Finds the key among the entries; otherwise among all replies of the mail
  // table (then the current record is that reply, reached through the mail's
  // child cursor, and no entry is current until the view moves again).
  bool Locate(int64_t key) override;
  bool AtReply() const { return replyKey_ != 0; }

  // From the entry's row, or from the mail when the current record is a reply
  // (its folder key is then the view's Folder, its root its thread's top).
  int64_t GetRecKey() const override;
  int64_t GetParentKey() const override;
  int64_t GetFolderKey() const override;
  int64_t GetRootKey() override;
  void SetSortKey(const std::string& key) override;

  // A new row: SetEntryKey positions the mail (false when it does not exist),
  // SetEntryDate sets the row's second sort field; Post stores the row.
  void Insert() override;
  bool SetEntryKey(int64_t key);
  void SetEntryDate(TDateTime when);
  void Edit() override;
  void Post() override;
  void Cancel() override;
  // Removes the entry only; the mail stays. Sends mnkViewRemoved.
  void Delete() override;
  bool IsModified() const override;
  void MarkModified() { markedModified_ = true; }

  void UseSortedOrder(bool sorted, bool descending) override;
  void RecomputeSortKeys(int column, const std::function<void(int64_t)>& progress) override;

  // The entries in natural order.
  std::vector<TMViewRow> Entries() const;
  // Whether the mail key has an entry.
  bool HasEntry(int64_t key) const;
  const TMViewRow* CurrentRow() const;

private:
  class TRowField;
  void Reorder();
  void LoadMail();
  bool Before(const TMViewRow& a, const TMViewRow& b) const;
  TMViewRow* EditRow();

  // The view's own rows carry no unread status (HasUnreadStatus), but an
  // edit or move of the mail behind a row moves its folder's counters.
  bool CountsUnread() const override { return true; }
  // The view finds records among its entries (and replies), not its cursors.
  bool SeekKey(int64_t key) override { return Locate(key); }
  // Replies are looked up among all mails, whatever the view's Folder.
  std::optional<int64_t> ChildScope() const override { return std::nullopt; }

  std::vector<TMViewRow> rows_;  // in the current order (once Reorder has run)
  bool ordered_ = true;          // false while new sort keys wait for Reorder
  int64_t replyKey_ = 0;         // the reply Locate found outside the entries
  int64_t pos_ = -1;             // index into rows_ in walking order; -1 bof, size eof
  bool atEnd_ = true;
  std::optional<TMViewRow> editing_;
  bool inserting_ = false;
  bool markedModified_ = false;
  std::map<std::string, std::unique_ptr<TRowField>> rowFields_;
};

// The Recently Received list's view.
class TMMemTree final : public TMViewTree {
public:
  using TMViewTree::TMViewTree;
};

}  // namespace velmor
