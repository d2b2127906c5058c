// The Recently Received list as a Qt table model over the list's view (the
// data module's TblRREMail): one row per entry in the view's order, columns
// "Locked" and "Remove" (check boxes that toggle the entry's LockInRR and
// DelRR), then the mail columns. Texts are plain text.
//
// The model re-reads the entries when asked (Reload) and after the entries it
// toggles; the drop-down reloads it each time it opens.
//
// Threads: GUI thread only.
#pragma once

#include <QAbstractTableModel>
#include <QDateTime>

#include <cstdint>
#include <vector>

namespace velmor {
class TMMemTree;
class TRecentlyReceived;
}  // namespace velmor

namespace velmor::ui::folders {

class TRecentlyReceivedModel final : public QAbstractTableModel {
  Q_OBJECT
public:
  enum Column {
    LockedColumn = 0,
    RemoveColumn,
    SubjectColumn,
    SenderColumn,
    ReceiverColumn,
    CorrespondentColumn,
    CCColumn,
    BCCColumn,
    DateColumn,
    ColumnCount
  };
  enum Role { KeyRole = Qt::UserRole, FolderRole };

  TRecentlyReceivedModel(TMMemTree& view, QObject* parent = nullptr);

  void Reload();
  int64_t KeyOf(int row) const;
  // The date column's format (a tag of the column layout, 0..23).
  void SetDateFormat(int tag);
  // Whether the column is shown by default (Sender, Receiver, CC and BCC
  // are not).
  static bool VisibleByDefault(int column);
  // A click on a marker column toggles the entry's field; false elsewhere.
  bool ToggleMarker(const QModelIndex& index);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
  struct TRow {
    int64_t key = 0, folder = 0;
    bool locked = false, remove = false;
    QString subject, sender, receiver, correspondent, cc, bcc;
    QDateTime date;
  };
  bool SetMarker(int row, int column, bool value);

  TMMemTree& view_;
  std::vector<TRow> rows_;
  QString dateFormat_;
};

}  // namespace velmor::ui::folders
