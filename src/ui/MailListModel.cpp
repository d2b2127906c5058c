#include "ui/MailListModel.h"

#include "mime/Addresses.h"
#include "platform/DateTime.h"
#include "store/FieldNames.h"
#include "store/FolderTree.h"
#include "store/PackedFields.h"
#include "ui/lists/ColLayout.h"

#include <QFont>
#include <QLocale>
#include <QMimeData>
#include <QTimer>

#include <functional>
#include <limits>
#include <unordered_set>

namespace velmor::ui {

namespace {
// Rows whose texts are kept; more are read again from the set when shown.
constexpr size_t kTextCacheLimit = 4096;
}  // namespace

TMailListModel::TMailListModel(TMFolderTree& set, QObject* parent) : QAbstractItemModel(parent), set_(set) {
  set_.AddLink(this);
  SetFolder(set_.GetFolder());
}

TMailListModel::~TMailListModel() { set_.RemoveLink(this); }

QString TMailListModel::DateFormat(int tag) { return QString::fromStdString(lists::DateFormatOfTag(tag)); }

void TMailListModel::SetDateFormat(int tag) {
  const QString format = DateFormat(tag);
  if (format == dateFormat_) return;
  dateFormat_ = format;
  AllRowsChanged(DateColumn, {Qt::DisplayRole});
}

void TMailListModel::SetBoldUnread(bool bold) {
  if (bold == boldUnread_) return;
  boldUnread_ = bold;
  AllRowsChanged(-1, {Qt::FontRole});
}

void TMailListModel::SetPreviewUnread(bool on) {
  if (on == previewUnread_) return;
  previewUnread_ = on;
  AllRowsChanged(-1, {PreviewRole, Qt::SizeHintRole});
}

void TMailListModel::AllRowsChanged(int column, const QList<int>& roles) {
  // Every level of rows shows anew.
  const int first = column < 0 ? 0 : column, last = column < 0 ? ColumnCount - 1 : column;
  std::function<void(const QModelIndex&)> changed = [&](const QModelIndex& parent) {
    const int rows = rowCount(parent);
    if (rows == 0) return;
    emit dataChanged(index(0, first, parent), index(rows - 1, last, parent), roles);
    for (int r = 0; r < rows; ++r)
      if (hasChildren(index(r, 0, parent))) changed(index(r, 0, parent));
  };
  changed({});
}

int64_t TMailListModel::Folder() const { return set_.GetFolder(); }

void TMailListModel::Release() {
  if (released_) return;
  refreshPending_ = false;
  beginResetModel();
  released_ = true;
  shown_ = false;
  top_.clear();
  byKey_.clear();
  texts_.clear();
  more_ = false;
  TAnnouncing announcing(announcing_);
  endResetModel();
}

void TMailListModel::Restore() {
  // A store that did not open again leaves the list empty.
  if (!released_ || !set_.GetActive()) return;
  released_ = false;
  SetFolder(set_.GetFolder());
}

void TMailListModel::SetFolder(int64_t folder) {
  // Nothing is read while the store is closed; Restore reads the folder.
  if (released_) return;
  // The folder shown already (the folder tree rebuilt and selected it
  // again): read afresh without a reset, so the views keep their selection,
  // expanded threads and current row.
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
  texts_.clear();
  previewTexts_.Clear();
  byKey_.clear();
  top_ = ReadTops(0, kPageSize, more_);
  IndexTops();
  shown_ = true;
  TAnnouncing announcing(announcing_);
  endResetModel();
}

TMailListModel::TRows TMailListModel::ReadTops(int64_t after, size_t count, bool& more) {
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
  for (auto& row : rows) ReadAnswers(*row);
  set_.ReturnToTop();
  return rows;
}

void TMailListModel::ReadAnswers(TRow& top) {
  // Depth first through the thread, without recursion: a damaged store may
  // hold very deep threads. A key seen twice (a parent loop) is left out.
  std::vector<TRow*> pending{&top};
  std::unordered_set<int64_t> seen{top.key};
  while (!pending.empty()) {
    TRow* row = pending.back();
    pending.pop_back();
    set_.ApplyChildRange(row->key);
    for (; !set_.IsEof(); set_.Next()) {
      const int64_t key = set_.GetRecKey();
      if (!seen.insert(key).second) continue;
      if (flagbit::IsSet(set_.FieldByName(fld::Flags).AsInteger(), flagbit::Unread)) ++top.unreadBelow;
      auto child = std::make_unique<TRow>();
      child->key = key;
      child->parent = row;
      row->children.push_back(std::move(child));
    }
    for (auto& child : row->children) pending.push_back(child.get());
  }
}

void TMailListModel::Index(TRow& row) {
  byKey_[row.key] = &row;
  for (size_t i = 0; i < row.children.size(); ++i) {
    row.children[i]->row = static_cast<int>(i);
    row.children[i]->parent = &row;
    Index(*row.children[i]);
  }
}

void TMailListModel::IndexTops() {
  byKey_.clear();
  for (size_t i = 0; i < top_.size(); ++i) {
    top_[i]->row = static_cast<int>(i);
    Index(*top_[i]);
  }
}

void TMailListModel::Reload() {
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

  // The thread tops of the rows the views hold (selection, current row,
  // expanded threads): new mail before them may push them past the rows
  // read so far, and they must stay.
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

void TMailListModel::ReadUntilHeld(const std::vector<int64_t>& tops) {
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

void TMailListModel::DataNotify(const TMDNotifyRec& rec) {
  if (switching_ || released_) return;
  switch (rec.kind) {
    case TMDNotifyKind::mnkUnread:
    case TMDNotifyKind::mnkViewAdded:
    case TMDNotifyKind::mnkViewRemoved:
      return;
    case TMDNotifyKind::mnkChanged: {
      texts_.erase(rec.recKey);
      previewTexts_.Erase(rec.recKey);
      const QModelIndex i = IndexOfKey(rec.recKey);
      if (i.isValid()) emit dataChanged(i, i.siblingAtColumn(ColumnCount - 1));
      // A change may move the record in a sorted folder.
      ScheduleRefresh();
      return;
    }
    default:
      texts_.erase(rec.recKey);
      previewTexts_.Erase(rec.recKey);
      ScheduleRefresh();
  }
}

void TMailListModel::ScheduleRefresh() {
  if (refreshPending_) return;
  refreshPending_ = true;
  // Notifications already queued run before this, so a burst is applied once.
  QTimer::singleShot(0, this, [this] {
    if (refreshPending_) Reload();
  });
}

int64_t TMailListModel::KeyOf(const QModelIndex& index) const {
  return index.isValid() ? RowOf(index)->key : 0;
}

QModelIndex TMailListModel::IndexOfKey(int64_t key, int column) const {
  auto it = byKey_.find(key);
  if (it == byKey_.end()) return {};
  return createIndex(it->second->row, column, it->second);
}

std::vector<int64_t> TMailListModel::KeysOf(const QModelIndexList& indexes) {
  std::vector<int64_t> keys;
  std::unordered_set<int64_t> seen;
  for (const QModelIndex& i : indexes) {
    const int64_t key = i.data(KeyRole).toLongLong();
    if (key != 0 && seen.insert(key).second) keys.push_back(key);
  }
  return keys;
}

const TMailListModel::TRows& TMailListModel::ChildrenOf(const QModelIndex& parent) const {
  return parent.isValid() ? RowOf(parent)->children : top_;
}

QModelIndex TMailListModel::index(int row, int column, const QModelIndex& parent) const {
  if (column < 0 || column >= ColumnCount || (parent.isValid() && parent.column() != 0)) return {};
  const TRows& rows = ChildrenOf(parent);
  if (row < 0 || row >= static_cast<int>(rows.size())) return {};
  return createIndex(row, column, rows[static_cast<size_t>(row)].get());
}

QModelIndex TMailListModel::parent(const QModelIndex& child) const {
  if (!child.isValid()) return {};
  TRow* p = RowOf(child)->parent;
  return p ? createIndex(p->row, 0, p) : QModelIndex();
}

int TMailListModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() && parent.column() != 0) return 0;
  return static_cast<int>(ChildrenOf(parent).size());
}

int TMailListModel::columnCount(const QModelIndex&) const { return ColumnCount; }

bool TMailListModel::hasChildren(const QModelIndex& parent) const { return rowCount(parent) > 0; }

bool TMailListModel::canFetchMore(const QModelIndex& parent) const { return !parent.isValid() && more_; }

void TMailListModel::fetchMore(const QModelIndex& parent) {
  if (!parent.isValid() && !holdFetch_) ReadMore(kPageSize);
}

QModelIndex TMailListModel::Reveal(int64_t key) {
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

void TMailListModel::FetchAll() { ReadMore(std::numeric_limits<size_t>::max()); }

void TMailListModel::ReadMore(size_t count) {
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

const TMailListModel::TRowText* TMailListModel::Text(int64_t key) const {
  auto it = texts_.find(key);
  if (it != texts_.end()) return &it->second;
  if (!set_.Locate(key)) return nullptr;
  if (texts_.size() >= kTextCacheLimit) texts_.clear();
  TRowText text;
  text.flags = set_.FieldByName(fld::Flags).AsInteger();
  text.subject = QString::fromStdString(set_.FieldByName(fld::Subject).AsString());
  // Addresses are shown by name when they have one, every entry of a list.
  auto names = [this](const char* field) {
    QStringList out;
    for (const TAddressEntry& e : ParseAddressList(set_.FieldByName(field).AsString()))
      out << QString::fromStdString(e.name.empty() ? e.address : e.name);
    return out.join(QStringLiteral(", "));
  };
  text.sender = names(fld::Sender);
  text.receiver = names(fld::Receiver);
  text.cc = names(fld::CC);
  text.bcc = names(fld::BCC);
  // The person corresponded with: the sender of received mail, else the
  // receiver.
  text.correspondent = flagbit::IsSet(text.flags, flagbit::Received) ? text.sender : text.receiver;
  const double sent = set_.FieldByName(fld::SendDateTime).AsFloat();
  if (sent > 0) text.date = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(LocalToUnix(sent)));
  return &texts_.emplace(key, std::move(text)).first->second;
}

QString TMailListModel::PreviewText(int64_t key) const {
  if (const std::string* kept = previewTexts_.Find(key)) return QString::fromStdString(*kept);
  if (!set_.Locate(key)) return {};
  // Only the start of the body is inflated; the limit is the field's, so it
  // is reset for every other reader.
  auto* body = dynamic_cast<TAHugeStringField*>(&set_.FieldByName(fld::Text));
  std::string text;
  if (body) {
    body->SetReadLimit(kPreviewReadLimit);
    try {
      text = body->AsString();
    } catch (...) {
      body->SetReadLimit(0);
      throw;
    }
    body->SetReadLimit(0);
  } else {
    text = set_.FieldByName(fld::Text).AsString().substr(0, kPreviewReadLimit);
  }
  // Kept like the rows' texts: a folder scrolled through from end to end
  // holds no more than the cache's bound.
  if (previewTexts_.Count() >= kTextCacheLimit) previewTexts_.Clear();
  previewTexts_.Store(key, text);
  return QString::fromStdString(previewTexts_.Lookup(key));
}

QVariant TMailListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const TRow& row = *RowOf(index);
  if (role == KeyRole) return static_cast<qlonglong>(row.key);
  if (role == ThreadUnreadRole) return row.parent ? 0 : row.unreadBelow;
  const TRowText* text = Text(row.key);
  if (!text) return {};
  const bool unread = flagbit::IsSet(text->flags, flagbit::Unread);
  switch (role) {
    case Qt::DisplayRole:
      switch (index.column()) {
        case SubjectColumn: return text->subject;
        case SenderColumn: return text->sender;
        case ReceiverColumn: return text->receiver;
        case CorrespondentColumn: return text->correspondent;
        case CCColumn: return text->cc;
        case BCCColumn: return text->bcc;
        case DateColumn:
          return text->date.isValid() ? QLocale::c().toString(text->date, dateFormat_) : QString();
      }
      return {};
    case Qt::FontRole: {
      const bool unsent = flagbit::IsSet(text->flags, flagbit::Unsend);
      const bool bold = unread && boldUnread_;
      if (!bold && !unsent) return {};
      QFont font;
      font.setBold(bold);
      font.setItalic(unsent);
      return font;
    }
    case RowIconRole: return lists::RowIconNumber(text->flags);
    case PreviewRole: return previewUnread_ && unread ? PreviewText(row.key) : QString();
    case FlagsRole: return static_cast<qlonglong>(text->flags);
    default: return {};
  }
}

QVariant TMailListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case SubjectColumn: return tr("Subject");
    case SenderColumn: return tr("Sender");
    case ReceiverColumn: return tr("Receiver");
    case CorrespondentColumn: return tr("Correspondent");
    case CCColumn: return tr("CC");
    case BCCColumn: return tr("BCC");
    case DateColumn: return tr("Date");
    default: return {};
  }
}

Qt::ItemFlags TMailListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList TMailListModel::mimeTypes() const { return {QString::fromLatin1(kMailKeysMime)}; }

QMimeData* TMailListModel::mimeData(const QModelIndexList& indexes) const {
  QByteArray lines;
  for (int64_t key : KeysOf(indexes)) lines += QByteArray::number(static_cast<qlonglong>(key)) + '\n';
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(kMailKeysMime), lines);
  return data;
}

QList<qint64> TMailListModel::DecodeKeys(const QMimeData* data) {
  QList<qint64> keys;
  if (!data) return keys;
  for (const QByteArray& line : data->data(QString::fromLatin1(kMailKeysMime)).split('\n')) {
    bool ok = false;
    const qint64 key = line.trimmed().toLongLong(&ok);
    if (ok && key > 0) keys.append(key);
  }
  return keys;
}

}  // namespace velmor::ui
