/*
 * Serves the Recently Received view as a flat table. Reload copies each entry the view can locate
 * into a TRow snapshot, and data, headerData and flags answer Qt's queries from that snapshot
 * without reading the view again. Writes go the other way: setData and ToggleMarker both end in
 * SetMarker, which locates the record, writes its LockInRR or DelRR field through Edit and Post,
 * then updates the cached row and signals that one cell. The date column's format comes from the
 * mail list's formats and can change through SetDateFormat without a reload.
 */
#include "ui/folders/RecentlyReceivedModel.h"

#include "mime/Addresses.h"
#include "platform/DateTime.h"
#include "store/FieldNames.h"
#include "store/MemTree.h"
#include "store/RecordFields.h"
#include "ui/MailListModel.h"

#include <QLocale>

namespace velmor::ui::folders {

// Starts with format tag 0 and reads the entries at once, so a new model over an active view
// already has its rows.
TRecentlyReceivedModel::TRecentlyReceivedModel(TMMemTree& view, QObject* parent)
    : QAbstractTableModel(parent), view_(view), dateFormat_(TMailListModel::DateFormat(0)) {
  Reload();
}

void TRecentlyReceivedModel::SetDateFormat(int tag) {
  dateFormat_ = TMailListModel::DateFormat(tag);
  // Only the date cells change, so only that column is signalled; the empty check is needed
  // because with no rows index(rowCount() - 1, ...) would be an invalid index.
  if (!rows_.empty()) emit dataChanged(index(0, DateColumn), index(rowCount() - 1, DateColumn), {Qt::DisplayRole});
}

void TRecentlyReceivedModel::Reload() {
  // The reset brackets the whole rebuild so attached views drop their old indexes; rows_ is
  // cleared even when the view is inactive, which leaves an empty table.
  beginResetModel();
  rows_.clear();
  auto text = [this](const char* field) { return QString::fromStdString(view_.FieldByName(field).AsString()); };
  if (view_.GetActive()) {
    for (const TMViewRow& entry : view_.Entries()) {
      // Entries whose record can no longer be located are skipped, so the row count can be smaller
      // than the number of entries.
      if (!view_.Locate(entry.recKey)) continue;
      TRow r;
      r.key = entry.recKey;
      r.locked = entry.lockInRR;
      r.remove = entry.delRR;
      r.folder = view_.FieldByName(fld::Folder).AsInteger();
      r.subject = text(fld::Subject);
      r.sender = QString::fromStdString(NameOrAddress(view_.FieldByName(fld::Sender).AsString()));
      r.receiver = QString::fromStdString(NameOrAddress(view_.FieldByName(fld::Receiver).AsString()));
      const bool received = flagbit::IsSet(view_.FieldByName(fld::Flags).AsInteger(), flagbit::Received);
      // The correspondent is the other party: the sender for received mail, the receiver for any
      // other.
      r.correspondent = received ? r.sender : r.receiver;
      r.cc = text(fld::CC);
      r.bcc = text(fld::BCC);
      const double sent = view_.FieldByName(fld::SendDateTime).AsFloat();
      // A send time of zero or less leaves date invalid, which data shows as an empty cell.
      if (sent > 0) r.date = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(LocalToUnix(sent)));
      rows_.push_back(std::move(r));
    }
  }
  endResetModel();
}

int64_t TRecentlyReceivedModel::KeyOf(int row) const {
  // Out-of-range rows give 0, e.g. KeyOf(-1) or KeyOf(rowCount()).
  return row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[static_cast<size_t>(row)].key : 0;
}

bool TRecentlyReceivedModel::VisibleByDefault(int column) {
  return column != SenderColumn && column != ReceiverColumn && column != CCColumn && column != BCCColumn;
}

int TRecentlyReceivedModel::rowCount(const QModelIndex& parent) const {
  // A flat table: only the invisible root has children.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TRecentlyReceivedModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant TRecentlyReceivedModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
  const TRow& r = rows_[static_cast<size_t>(index.row())];
  // Key and folder go out as qlonglong so the QVariant keeps all 64 bits; the popup reads them
  // back with toLongLong on a double click.
  if (role == KeyRole) return static_cast<qlonglong>(r.key);
  if (role == FolderRole) return static_cast<qlonglong>(r.folder);
  // Only the two marker columns have a check state; every other column returns an empty value for
  // this role.
  if (role == Qt::CheckStateRole) {
    if (index.column() == LockedColumn) return r.locked ? Qt::Checked : Qt::Unchecked;
    if (index.column() == RemoveColumn) return r.remove ? Qt::Checked : Qt::Unchecked;
    return {};
  }
  if (role == Qt::ToolTipRole) {
    if (index.column() == LockedColumn)
      return tr("When an EMail is locked, it will not be removed from Recently Received.");
    if (index.column() == RemoveColumn) return tr("Click on this column to remove EMail from Recently Received.");
    return {};
  }
  if (role != Qt::DisplayRole) return {};
  switch (index.column()) {
    case SubjectColumn: return r.subject;
    case SenderColumn: return r.sender;
    case ReceiverColumn: return r.receiver;
    case CorrespondentColumn: return r.correspondent;
    case CCColumn: return r.cc;
    case BCCColumn: return r.bcc;
    case DateColumn:
      // The C locale is used, so the format's day and month names do not follow the user's locale.
      return r.date.isValid() ? QLocale::c().toString(r.date, dateFormat_) : QString();
    default: return {};
  }
}

QVariant TRecentlyReceivedModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case LockedColumn: return tr("Locked");
    case RemoveColumn: return tr("Remove");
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

Qt::ItemFlags TRecentlyReceivedModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // The marker columns toggle on a click in their cell (ToggleMarker), not
  // through the check box of the item delegate.
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

bool TRecentlyReceivedModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::CheckStateRole) return false;
  // Any value other than Qt::Checked clears the marker.
  return SetMarker(index.row(), index.column(), value.toInt() == Qt::Checked);
}

bool TRecentlyReceivedModel::ToggleMarker(const QModelIndex& index) {
  if (!index.isValid() || (index.column() != LockedColumn && index.column() != RemoveColumn)) return false;
  const TRow& r = rows_[static_cast<size_t>(index.row())];
  // Writes the opposite of the cached state, e.g. a row shown unlocked becomes locked.
  return SetMarker(index.row(), index.column(), !(index.column() == LockedColumn ? r.locked : r.remove));
}

bool TRecentlyReceivedModel::SetMarker(int row, int column, bool value) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return false;
  if (column != LockedColumn && column != RemoveColumn) return false;
  TRow& r = rows_[static_cast<size_t>(row)];
  // When the record is gone nothing is written and the cached row keeps its old value.
  if (!view_.Locate(r.key)) return false;
  view_.Edit();
  view_.FieldByName(column == LockedColumn ? fld::LockInRR : fld::DelRR).SetAsBoolean(value);
  view_.Post();
  (column == LockedColumn ? r.locked : r.remove) = value;
  emit dataChanged(index(row, column), index(row, column), {Qt::CheckStateRole});
  return true;
}

}  // namespace velmor::ui::folders
