// The mail list as a Qt item model over a folder tree record set: one row per
// thread top of the set's folder, with the thread's answers below it.
//
// The model keeps keys, not records: the top level is read a page of keys at
// a time as the view asks for more (canFetchMore / fetchMore), each top with
// the keys of its answer subtree; the texts of a row are read from the record
// set when the view asks for them and kept in a bounded cache.
//
// It follows the set's change notifications: a changed record is re-read in
// place; inserts, removals, moves and reloads rebuild the key tree as a
// layout change whose persistent indexes follow their keys, so the views keep
// selection, expansion and current row. Notifications of one turn of the
// event loop are applied together.
//
// Texts (subjects, names) are plain text, never markup.
//
// Threads: GUI thread only (notifications arrive there through the data center).
#pragma once

#include "message/PreviewText.h"
#include "store/DataGate.h"

#include <QAbstractItemModel>
#include <QDateTime>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace velmor {
class TMFolderTree;
}

namespace velmor::ui {

class TMailListModel final : public QAbstractItemModel, private IMDataLink {
  Q_OBJECT
public:
  // ThreadUnreadRole: on a thread top, the number of unread answers below it.
  // RowIconRole: the row icon number of the mail (0..63).
  // PreviewRole: with the preview for unread mail on, the short text of an
  // unread mail's body (lines broken at about 60 characters); else empty.
  enum Role { KeyRole = Qt::UserRole, FlagsRole, ThreadUnreadRole, RowIconRole, PreviewRole };
  // The text columns of the mail list, in the order of their definitions.
  enum Column {
    SubjectColumn = 0,
    SenderColumn,
    ReceiverColumn,
    CorrespondentColumn,
    CCColumn,
    BCCColumn,
    DateColumn,
    ColumnCount
  };
  // The MIME type of dragged mail: the keys, one decimal number a line.
  static constexpr const char* kMailKeysMime = "application/x-velmor-mail-keys";
  // Thread tops read per fetch: more than a screen shows. A plain tree view
  // asks for one more page on each layout pass (lists::TMailTreeView does
  // not), so there the first screen costs two pages.
  static constexpr int kPageSize = 128;

  // set: the list's record set (active, on the GUI thread's data thread);
  // it must outlive the model.
  explicit TMailListModel(TMFolderTree& set, QObject* parent = nullptr);
  ~TMailListModel() override;

  // The date column's format: one of 24, index = 12 x order (0 month first,
  // 1 day first) + 6 x weekday + 2 x time (0 none, 1 24-hour, 2 with am/pm)
  // + year (0 four digits, 1 two); outside 0..23 counts as 0. Qt's format text.
  static QString DateFormat(int tag);
  void SetDateFormat(int tag);
  // Whether unread mail is shown bold (on by default).
  void SetBoldUnread(bool bold);
  // Whether unread mail shows the start of its body (off by default). The
  // texts are read when a row is first shown, from the first 1024
  // characters of the body only, and kept until another folder is shown.
  void SetPreviewUnread(bool on);
  bool PreviewUnread() const { return previewUnread_; }
  TEMailPreviewRetriever& PreviewTexts() const { return previewTexts_; }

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
  // The row of key, reading further pages of thread tops until its thread
  // is read (invalid when key is no mail of the folder).
  QModelIndex Reveal(int64_t key);
  // While held, the views' requests for more rows (fetchMore) are ignored;
  // the list's view holds them during its layout passes.
  void HoldFetch(bool hold) { holdFetch_ = hold; }
  // Reads every thread top not read yet (a selection to the end or of
  // everything covers all mail of the folder).
  void FetchAll();

  int64_t KeyOf(const QModelIndex& index) const;
  // The row of key among the rows read so far (invalid when not read).
  QModelIndex IndexOfKey(int64_t key, int column = 0) const;
  // Keys of the given indexes in their order, each once.
  static std::vector<int64_t> KeysOf(const QModelIndexList& indexes);
  static QList<qint64> DecodeKeys(const QMimeData* data);

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }

private:
  struct TRow {
    int64_t key = 0;
    TRow* parent = nullptr;
    int row = 0;
    int unreadBelow = 0;  // thread tops: unread answers in the thread
    std::vector<std::unique_ptr<TRow>> children;
  };
  struct TRowText {
    QString subject, sender, receiver, correspondent, cc, bcc;
    QDateTime date;
    int64_t flags = 0;
  };
  using TRows = std::vector<std::unique_ptr<TRow>>;

  void DataNotify(const TMDNotifyRec& rec) override;
  void ScheduleRefresh();
  // Reads up to count thread tops after the key after (0: from the first),
  // each with its answers; sets more when tops remain.
  TRows ReadTops(int64_t after, size_t count, bool& more);
  void ReadAnswers(TRow& top);
  // Appends up to count further thread tops as inserted rows.
  void ReadMore(size_t count);
  // Reads further pages of tops until each of tops is read (or is no top of
  // the folder any more).
  void ReadUntilHeld(const std::vector<int64_t>& tops);
  // Numbers the rows below row and enters them into byKey_.
  void Index(TRow& row);
  // Numbers the top level and enters every row into byKey_ afresh.
  void IndexTops();
  const TRowText* Text(int64_t key) const;
  QString PreviewText(int64_t key) const;
  TRow* RowOf(const QModelIndex& index) const { return static_cast<TRow*>(index.internalPointer()); }
  const TRows& ChildrenOf(const QModelIndex& parent) const;

  TMFolderTree& set_;
  TRows top_;
  bool more_ = false;
  std::unordered_map<int64_t, TRow*> byKey_;
  mutable std::unordered_map<int64_t, TRowText> texts_;
  bool refreshPending_ = false;
  bool switching_ = false;
  bool shown_ = false;  // a folder has been read
  bool released_ = false;
  QString dateFormat_ = DateFormat(0);
  bool boldUnread_ = true;
  bool previewUnread_ = false;
  bool holdFetch_ = false;
  mutable TEMailPreviewRetriever previewTexts_;
  // Announces that every row's column (or all columns: -1) shows anew.
  void AllRowsChanged(int column, const QList<int>& roles);
  bool announcing_ = false;  // while a reset or layout change is announced
  struct TAnnouncing {
    explicit TAnnouncing(bool& flag) : flag_(flag) { flag_ = true; }
    ~TAnnouncing() { flag_ = false; }
    bool& flag_;
  };
};

}  // namespace velmor::ui
