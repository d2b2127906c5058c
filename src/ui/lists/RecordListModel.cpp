#include "ui/lists/RecordListModel.h"

#include "store/FieldNames.h"
#include "store/FolderTree.h"

#include <QMimeData>
#include <QTimer>

#include <functional>
#include <limits>
#include <unordered_set>

namespace velmor::ui::lists {

TRecordListModel::TRecordListModel(TMFolderTree& set, int columns, const char* keysMime, QObject* parent)
    : QAbstractItemModel(parent), set_(set), columns_(columns), keysMime_(keysMime) {
  set_.AddLink(this);
  // The list walks the set for keys and unread flags only, a page at a time;
  // the texts of the rows it shows are read by key when shown.
  set_.SetRowColumns({fld::Flags});
  set_.SetPageRows(kPageSize);
}

TRecordListModel::~TRecordListModel() { set_.RemoveLink(this); }

void TRecordListModel::ReadBelow(TRow&) {}

void TRecordListModel::AllRowsChanged(int column, const QList<int>& roles) {
  // Every level of rows shows anew.
  const int first = column < 0 ? 0 : column, last = column < 0 ? columns_ - 1 : column;
  std::function<void(const QModelIndex&)> changed = [&](const QModelIndex& parent) {
    const int rows = rowCount(parent);
    if (rows == 0) return;
    emit dataChanged(index(0, first, parent), index(rows - 1, last, parent), roles);
    for (int r = 0; r < rows; ++r)
      if (hasChildren(index(r, 0, parent))) changed(index(r, 0, parent));
  };
  changed({});
}

int64_t TRecordListModel::Folder() const { return set_.GetFolder(); }

void TRecordListModel::Release() {
  if (released_) return;
  refreshPending_ = false;
  beginResetModel();
  released_ = true;
  shown_ = false;
  top_.clear();
  byKey_.clear();
  ForgetAll();
  more_ = false;
  TAnnouncing announcing(announcing_);
  endResetModel();
}

void TRecordListModel::Restore() {
  // A store that did not open again leaves the list empty.
  if (!released_ || !set_.GetActive()) return;
  released_ = false;
  SetFolder(set_.GetFolder());
}

void TRecordListModel::SetFolder(int64_t folder) {
  // Nothing is read while the store is closed; Restore reads the folder.
  if (released_) return;
  // The folder shown already (the folder tree rebuilt and selected it
  // again): read afresh without a reset, so the views keep their selection,
  // expanded rows and current row.
  if (shown_ && folder == set_.GetFolder()) {
    Reload();
    return;
  }
  beginResetModel();
  switching_ = true;
  try {
    if (folder != set_.GetFolder()) set_.SetFolder(folder);
  } catch (...) {
    switching_ = false;
    endResetModel();
    throw;
  }
  switching_ = false;
  ForgetAll();
  byKey_.clear();
  top_ = ReadTops(0, kPageSize, more_);
  IndexTops();
  shown_ = true;
  TAnnouncing announcing(announcing_);
  endResetModel();
}

TRecordListModel::TRows TRecordListModel::ReadTops(int64_t after, size_t count, bool& more) {
  TRows rows;
  if (after == 0) {
    set_.FirstTop();
  } else {
    if (!set_.LocateTop(after)) {
      more = false;
      return rows;
    }
    set_.NextTop();
  }
  while (!set_.IsEof() && rows.size() < count) {
    auto row = std::make_unique<TRow>();
    row->key = set_.GetRecKey();
    rows.push_back(std::move(row));
    set_.NextTop();
  }
  more = !set_.IsEof();
  for (auto& row : rows) ReadBelow(*row);
  set_.ReturnToTop();
  return rows;
}

void TRecordListModel::Index(TRow& row) {
  byKey_[row.key] = &row;
  for (size_t i = 0; i < row.children.size(); ++i) {
    row.children[i]->row = static_cast<int>(i);
    row.children[i]->parent = &row;
    Index(*row.children[i]);
  }
}

void TRecordListModel::IndexTops() {
  byKey_.clear();
  for (size_t i = 0; i < top_.size(); ++i) {
    top_[i]->row = static_cast<int>(i);
    Index(*top_[i]);
  }
}

void TRecordListModel::Reload() {
  refreshPending_ = false;
  if (released_) return;
  {
    TAnnouncing announcing(announcing_);
    emit layoutAboutToBeChanged();
  }
  const QModelIndexList before = persistentIndexList();
  std::vector<std::pair<int64_t, int>> places;
  places.reserve(static_cast<size_t>(before.size()));
  for (const QModelIndex& i : before) places.emplace_back(KeyOf(i), i.column());

  // The tops of the rows the views hold (selection, current row, expanded
  // rows): new records before them may push them past the rows read so
  // far, and they must stay.
  std::vector<int64_t> heldTops;
  for (const auto& [key, column] : places) {
    auto it = byKey_.find(key);
    if (it == byKey_.end()) continue;
    const TRow* row = it->second;
    while (row->parent) row = row->parent;
    heldTops.push_back(row->key);
  }

  // As many tops as were read before (at least a page), read afresh.
  TRows rows = ReadTops(0, std::max(top_.size(), static_cast<size_t>(kPageSize)), more_);
  top_ = std::move(rows);
  IndexTops();
  ReadUntilHeld(heldTops);
  QModelIndexList after;
  after.reserve(before.size());
  for (const auto& [key, column] : places) after.append(IndexOfKey(key, column));
  changePersistentIndexList(before, after);
  TAnnouncing announcing(announcing_);
  emit layoutChanged();
}

void TRecordListModel::ReadUntilHeld(const std::vector<int64_t>& tops) {
  for (int64_t key : tops) {
    if (byKey_.count(key) || !more_ || top_.empty()) continue;
    // Only a key that is still a top of the folder is worth reading towards.
    if (!set_.LocateTop(key)) continue;
    set_.ReturnToTop();
    while (more_ && !byKey_.count(key)) {
      bool more = false;
      TRows rows = ReadTops(top_.back()->key, kPageSize, more);
      more_ = more;
      if (rows.empty()) break;
      for (auto& row : rows) {
        row->row = static_cast<int>(top_.size());
        Index(*row);
        top_.push_back(std::move(row));
      }
    }
  }
}

void TRecordListModel::DataNotify(const TMDNotifyRec& rec) {
  if (switching_ || released_) return;
  switch (rec.kind) {
    case TMDNotifyKind::mnkUnread:
    case TMDNotifyKind::mnkViewAdded:
    case TMDNotifyKind::mnkViewRemoved:
      return;
    case TMDNotifyKind::mnkChanged: {
      Forget(rec.recKey);
      const QModelIndex i = IndexOfKey(rec.recKey);
      if (i.isValid()) emit dataChanged(i, i.siblingAtColumn(columns_ - 1));
      // A change may move the record in a sorted folder.
      ScheduleRefresh();
      return;
    }
    case TMDNotifyKind::mnkReload:
      // Records were written past the record sets: every text is stale.
      ForgetAll();
      ScheduleRefresh();
      return;
    default:
      Forget(rec.recKey);
      ScheduleRefresh();
  }
}

void TRecordListModel::ScheduleRefresh() {
  if (refreshPending_) return;
  refreshPending_ = true;
  // Notifications already queued run before this, so a burst is applied once.
  QTimer::singleShot(0, this, [this] {
    if (refreshPending_) Reload();
  });
}

int64_t TRecordListModel::KeyOf(const QModelIndex& index) const {
  return index.isValid() ? RowOf(index)->key : 0;
}

QModelIndex TRecordListModel::IndexOfKey(int64_t key, int column) const {
  auto it = byKey_.find(key);
  if (it == byKey_.end()) return {};
  return createIndex(it->second->row, column, it->second);
}

void TRecordListModel::Select(QItemSelectionModel& selection, const std::vector<int64_t>& keys) {
  selection.clearSelection();
  for (int64_t key : keys) {
    const QModelIndex i = Reveal(key);
    if (!i.isValid()) continue;
    selection.select(i, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection.setCurrentIndex(i, QItemSelectionModel::NoUpdate);
  }
}

std::vector<int64_t> TRecordListModel::KeysOf(const QModelIndexList& indexes) {
  std::vector<int64_t> keys;
  std::unordered_set<int64_t> seen;
  for (const QModelIndex& i : indexes) {
    const int64_t key = i.data(KeyRole).toLongLong();
    if (key != 0 && seen.insert(key).second) keys.push_back(key);
  }
  return keys;
}

const TRecordListModel::TRows& TRecordListModel::ChildrenOf(const QModelIndex& parent) const {
  return parent.isValid() ? RowOf(parent)->children : top_;
}

QModelIndex TRecordListModel::index(int row, int column, const QModelIndex& parent) const {
  if (column < 0 || column >= columns_ || (parent.isValid() && parent.column() != 0)) return {};
  const TRows& rows = ChildrenOf(parent);
  if (row < 0 || row >= static_cast<int>(rows.size())) return {};
  return createIndex(row, column, rows[static_cast<size_t>(row)].get());
}

QModelIndex TRecordListModel::parent(const QModelIndex& child) const {
  if (!child.isValid()) return {};
  TRow* p = RowOf(child)->parent;
  return p ? createIndex(p->row, 0, p) : QModelIndex();
}

int TRecordListModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() && parent.column() != 0) return 0;
  return static_cast<int>(ChildrenOf(parent).size());
}

int TRecordListModel::columnCount(const QModelIndex&) const { return columns_; }

bool TRecordListModel::hasChildren(const QModelIndex& parent) const { return rowCount(parent) > 0; }

bool TRecordListModel::canFetchMore(const QModelIndex& parent) const { return !parent.isValid() && more_; }

void TRecordListModel::fetchMore(const QModelIndex& parent) {
  if (!parent.isValid() && !holdFetch_) ReadMore(kPageSize);
}

QModelIndex TRecordListModel::Reveal(int64_t key) {
  if (byKey_.count(key) || !more_) return IndexOfKey(key);
  const int64_t top = set_.Locate(key) ? set_.GetRootKey() : 0;
  const bool isTop = top != 0 && set_.LocateTop(top);
  set_.ReturnToTop();
  if (!isTop) return {};
  while (more_ && !byKey_.count(key)) {
    const size_t before = top_.size();
    ReadMore(kPageSize);
    if (top_.size() == before) break;
  }
  return IndexOfKey(key);
}

void TRecordListModel::FetchAll() { ReadMore(std::numeric_limits<size_t>::max()); }

void TRecordListModel::ReadMore(size_t count) {
  // Listeners of a reset or a layout change may ask for more while it is
  // being announced; rows inserted then would nest two changes, so the
  // request waits for the view's next one.
  if (!more_ || top_.empty() || announcing_) return;
  bool more = false;
  TRows rows = ReadTops(top_.back()->key, count, more);
  more_ = more;
  if (rows.empty()) return;
  const int first = static_cast<int>(top_.size());
  beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
  for (auto& row : rows) {
    row->row = static_cast<int>(top_.size());
    Index(*row);
    top_.push_back(std::move(row));
  }
  endInsertRows();
}

Qt::ItemFlags TRecordListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList TRecordListModel::mimeTypes() const { return {QString::fromLatin1(keysMime_)}; }

QMimeData* TRecordListModel::mimeData(const QModelIndexList& indexes) const {
  QByteArray lines;
  for (int64_t key : KeysOf(indexes)) lines += QByteArray::number(static_cast<qlonglong>(key)) + '\n';
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(keysMime_), lines);
  return data;
}

QList<qint64> TRecordListModel::DecodeKeys(const QMimeData* data, const char* mime) {
  QList<qint64> keys;
  if (!data) return keys;
  for (const QByteArray& line : data->data(QString::fromLatin1(mime)).split('\n')) {
    bool ok = false;
    const qint64 key = line.trimmed().toLongLong(&ok);
    if (ok && key > 0) keys.append(key);
  }
  return keys;
}

}  // namespace velmor::ui::lists
