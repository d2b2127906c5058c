// A record list as a Qt item model over a folder tree record set: one row per
// top-level record of the set's folder, with (for lists that have them)
// records below their tops. The mail, contacts and rules lists are made of
// it; each adds its columns and the texts of its rows.
//
// The model keeps keys, not records: the top level is read a page of keys at
// a time as the view asks for more (canFetchMore / fetchMore), each top with
// the keys below it (ReadBelow); the texts of a row are read by the derived
// model from the record set when the view asks for them.
//
// It follows the set's change notifications: a changed record is shown anew
// in place; inserts, removals, moves and reloads rebuild the key tree as a
// layout change whose persistent indexes follow their keys, so the views keep
// selection, expansion and current row. Notifications of one turn of the
// event loop are applied together.
//
// Threads: GUI thread only (notifications arrive there through the data center).
#pragma once

#include "store/DataGate.h"

#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QByteArray>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace velmor {
class TMFolderTree;
}

namespace velmor::ui::lists {

class TRecordListModel : public QAbstractItemModel, private IMDataLink {
  Q_OBJECT
public:
  // KeyRole: the record's key.
  static constexpr int KeyRole = Qt::UserRole;
  // Tops read per fetch: more than a screen shows. A plain tree view asks
  // for one more page on each layout pass (TRecordTreeView does not), so
  // there the first screen costs two pages.
  static constexpr int kPageSize = 128;

  // set: the list's record set (active, on the GUI thread's data thread);
  // it must outlive the model. columns: the number of columns; keysMime:
  // the MIME type of dragged rows (the keys, one decimal number a line).
  TRecordListModel(TMFolderTree& set, int columns, const char* keysMime, QObject* parent = nullptr);
  ~TRecordListModel() override;

  TMFolderTree& Set() const { return set_; }
  // Shows another folder (a reset of the model); the folder shown already
  // is read afresh as Reload does.
  void SetFolder(int64_t folder);
  int64_t Folder() const;
  // Rebuilds the key tree from the store, keeping persistent indexes.
  void Reload();
  // The store closes (the set goes inactive): the list empties and reads
  // nothing until Restore, which reads the set's folder again.
  void Release();
  void Restore();
  bool Released() const { return released_; }
  // The row of key, reading further pages of tops until its top is read
  // (invalid when key is no record of the folder).
  QModelIndex Reveal(int64_t key);
  // While held, the views' requests for more rows (fetchMore) are ignored;
  // the list's view holds them during its layout passes.
  void HoldFetch(bool hold) { holdFetch_ = hold; }
  // Reads every top not read yet (a selection to the end or of everything
  // covers all records of the folder).
  void FetchAll();

  int64_t KeyOf(const QModelIndex& index) const;
  // The row of key among the rows read so far (invalid when not read).
  QModelIndex IndexOfKey(int64_t key, int column = 0) const;
  // Keys of the given indexes in their order, each once.
  static std::vector<int64_t> KeysOf(const QModelIndexList& indexes);
  // Makes the rows of keys the selection of selection (a view of this
  // model), in their order, the last one current; reads pages as needed and
  // passes over keys that are no record of the folder.
  void Select(QItemSelectionModel& selection, const std::vector<int64_t>& keys);
  // The keys of dragged rows of the MIME type mime (positive keys only).
  static QList<qint64> DecodeKeys(const QMimeData* data, const char* mime);
  const char* KeysMime() const { return keysMime_; }

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }

protected:
  struct TRow {
    int64_t key = 0;
    TRow* parent = nullptr;
    int row = 0;
    int unreadBelow = 0;  // tops of mail threads: unread answers in the thread
    std::vector<std::unique_ptr<TRow>> children;
  };
  using TRows = std::vector<std::unique_ptr<TRow>>;

  // Reads the records below a top just read (the set is free to move);
  // nothing by default.
  virtual void ReadBelow(TRow& top);
  // The texts kept of a record (key) or of all records are stale.
  virtual void Forget(int64_t key) = 0;
  virtual void ForgetAll() = 0;

  TRow* RowOf(const QModelIndex& index) const { return static_cast<TRow*>(index.internalPointer()); }
  // Announces that every row's column (or all columns: -1) shows anew.
  void AllRowsChanged(int column, const QList<int>& roles);

  TMFolderTree& set_;

private:
  void DataNotify(const TMDNotifyRec& rec) override;
  void ScheduleRefresh();
  // Reads up to count tops after the key after (0: from the first), each
  // with what is below it; sets more when tops remain.
  TRows ReadTops(int64_t after, size_t count, bool& more);
  // Appends up to count further tops as inserted rows.
  void ReadMore(size_t count);
  // Reads further pages of tops until each of tops is read (or is no top of
  // the folder any more).
  void ReadUntilHeld(const std::vector<int64_t>& tops);
  // Numbers the rows below row and enters them into byKey_.
  void Index(TRow& row);
  // Numbers the top level and enters every row into byKey_ afresh.
  void IndexTops();
  const TRows& ChildrenOf(const QModelIndex& parent) const;

  const int columns_;
  const char* const keysMime_;
  TRows top_;
  bool more_ = false;
  std::unordered_map<int64_t, TRow*> byKey_;
  bool refreshPending_ = false;
  bool switching_ = false;
  bool shown_ = false;  // a folder has been read
  bool released_ = false;
  bool holdFetch_ = false;
  bool announcing_ = false;  // while a reset or layout change is announced
  struct TAnnouncing {
    explicit TAnnouncing(bool& flag) : flag_(flag) { flag_ = true; }
    ~TAnnouncing() { flag_ = false; }
    bool& flag_;
  };
};

}  // namespace velmor::ui::lists
