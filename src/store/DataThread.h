// A data thread: one connection to the store, its folder table, and the
// record sets attached to it. It is not an operating-system thread: it belongs to the one thread
// that activates it, and only that thread may use it, its tables and its
// record sets until it is deactivated again. Background threads activate
// their data thread at the start of a work cycle and deactivate it at its end.
//
// Changes: a record set makes every change inside a TMChange of its data
// thread. Notifications sent during the change are held and posted to the GUI
// thread (through the data center) only after the outermost change commits,
// followed by the after-commit actions (such as OnRecKeyDeleted). A change
// that fails is rolled back and sends nothing.
//
// Unread counters: when a record set announces an unread delta (kind 4) for a
// folder, Notify moves the folder counters at once on this data thread's own
// connection, inside the running change (see FolderCounters.h): the mail and
// its counters commit together, or neither does.
//
// The main data thread (the GUI's) is the data center's notify target: its
// Dispatch hands every notification to its attached record sets of the same
// record type, and kind 4 to OnFolderUnreadChanged (the counters are stored
// by then).
#pragma once

#include "store/DataCenter.h"
#include "store/MTable.h"
#include "store/StoreDb.h"
#include "store/StoreKey.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmor {

class TMDataGate;
class TMDataSet;

// The folder key of the in-memory Recently Received view.
constexpr int64_t kRecentlyReceivedFolder = -1;

class TMDataThread final : public IMNotifyTarget {
public:
  using TUnreadEvent = std::function<void(int64_t folderKey, int delta)>;
  using TActionStart = std::function<void(TMDataThread& sender, const std::string& title, int64_t total)>;
  using TActionProgress = std::function<void(TMDataThread& sender, int64_t processed, bool& canceled)>;
  using TActionEnd = std::function<void(TMDataThread& sender)>;
  using TTablesEvent = std::function<void(TMDataThread& sender)>;

  TMDataThread(TMDataCenter& center, std::string name);
  ~TMDataThread() override;
  TMDataThread(const TMDataThread&) = delete;
  TMDataThread& operator=(const TMDataThread&) = delete;

  int Number() const { return number_; }
  const std::string& Name() const { return name_; }
  std::string SessionName() const { return "SES" + std::to_string(number_); }
  std::string DatabaseName() const { return "DB" + std::to_string(number_); }
  TMDataCenter& Center() const { return center_; }

  const std::string& Directory() const { return directory_; }
  // Raises EVelmor "DataThread is active" while active.
  void SetDirectory(const std::string& dir);

  // The format in which date constants are written into filter expressions:
  // the short date format given, with its year widened to four digits.
  void SetShortDateFormat(const std::string& format) { filterDateFormat_ = WidenYearFormat(format); }
  const std::string& FilterDateFormat() const { return filterDateFormat_; }
  // "yyyy" is kept; otherwise the first run of "yyy", "yy" or "y" (any case)
  // becomes "yyyy".
  static std::string WidenYearFormat(const std::string& format);

  // The keys offered when the connection opens (the process password source
  // in the program). Must be set before activation.
  void SetPasswordProvider(IStoreKeyProvider* keys) { keys_ = keys; }

  bool Active() const { return db_ != nullptr; }
  // true: opens the connection on the calling thread, opens the folder table
  // (record types 0..3), runs OnOpenTables; false: deactivates the attached
  // record sets, runs OnCloseTables, closes the connection. Opening failures
  // (EStoreWrongKey when the password prompt was cancelled) propagate.
  void SetActive(bool active);
  TStoreDb& Db() const;  // EStoreError when inactive
  TMTable& FolderTable() const;

  // Record sets attached (in order of attachment).
  int AddGate(TMDataGate* gate);
  void RemoveGate(TMDataGate* gate);
  const std::vector<TMDataGate*>& Gates() const { return gates_; }

  // Sends a notification: held until the running change commits, or posted
  // at once when no change runs. An unread delta (kind 4) of a stored folder
  // moves the folder counters first, in the running change (or a transaction
  // of its own when none runs).
  void Notify(const TMDNotifyRec& rec);
  // Runs action after the outermost change commits (at once when none runs).
  void AfterCommit(std::function<void()> action);
  // The main data thread's receiving end (GUI thread only).
  void Dispatch(const TMDNotifyRec& rec) override;

  // A change of the store: a write transaction (BEGIN IMMEDIATE; when
  // nested, a savepoint or joined, see TStoreTransaction) that holds back
  // notifications until the outermost commit.
  class TMChange {
  public:
    using TNesting = TStoreTransaction::TNesting;
    explicit TMChange(TMDataThread& thread, TNesting nesting = TNesting::Savepoint);
    ~TMChange();
    TMChange(const TMChange&) = delete;
    TMChange& operator=(const TMChange&) = delete;
    void Commit();

  private:
    TMDataThread& thread_;
    std::optional<TStoreTransaction> transaction_;
    size_t notifyMark_, actionMark_;
    bool done_ = false;
  };

  // ---- folder sorting
  struct TSortOrder {
    int column = 0;
    bool descending = false;
    int stored = 0;  // StoredSortOrder: the column the AddSorter keys were made for
  };
  // The folder's SortOrder, SortDesc and StoredSortOrder (for folder -1 the
  // process-memory settings); column 0 when the folder does not exist.
  TSortOrder GetFolderSortOrder(int64_t folderKey);
  // As GetFolderSortOrder; nothing when the folder does not exist.
  std::optional<TSortOrder> ReadFolderSortOrder(int64_t folderKey);
  // Sorts the record set's folder by column (0 = natural order) as described
  // in TMDataSet::SetSortOrder. Re-sorting posts every top-level record's
  // AddSorter directly (no notification, no unread bookkeeping), reporting
  // progress through OnAction*; a failure resets the folder's sort settings to
  // 0/false/0 and propagates. A progress answer of "cancel" is treated as a
  // failure (the settings are reset and EVelmor "Sorting cancelled" raised).
  // read: the folder's settings as GetFolderSortOrder just returned them
  // (saves reading them again); read afresh when not given.
  void SetFolderSortOrder(TMDataSet& set, int column, bool descending, std::optional<TSortOrder> read = {});
  // Writes the sort key of (set's record type, column) into AddSorter of the
  // set's current record, which must be in Edit or Insert.
  void ComputeSortKey(TMDataSet& set, int column);
  // ComputeSortKey for the folder's stored sort column.
  void UpdateSortKey(TMDataSet& set, int64_t folderKey);
  // The stored sort column of the folder (process memory for -1).
  int StoredSortOrder(int64_t folderKey);

  // Events.
  TUnreadEvent OnFolderUnreadChanged;
  TActionStart OnActionStart;
  TActionProgress OnActionProgress;
  TActionEnd OnActionEnd;
  TTablesEvent OnOpenTables;   // after activation: open this thread's own tables
  TTablesEvent OnCloseTables;  // before deactivation: close them

private:
  void Post(const TMDNotifyRec& rec);
  bool LocateFolder(int64_t folderKey);

  TMDataCenter& center_;
  std::string name_;
  int number_;
  std::string directory_;
  std::string filterDateFormat_ = "yyyy-mm-dd";
  IStoreKeyProvider* keys_ = nullptr;
  std::unique_ptr<TStoreDb> db_;
  std::unique_ptr<TMTable> folders_;
  std::vector<TMDataGate*> gates_;

  int changeDepth_ = 0;
  std::vector<TMDNotifyRec> pending_;
  std::vector<std::function<void()>> actions_;

  // Sort settings of the Recently Received view (folder -1): process memory.
  TSortOrder rrSort_{-1, false};
  int rrStoredSort_ = 0;
};

}  // namespace velmor
