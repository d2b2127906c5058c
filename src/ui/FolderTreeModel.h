// The folder tree as a Qt item model: the root mail folder "In", then the
// main contacts folder, rules folder and bin as system nodes; below every
// mail folder its sub-folders (largest SortOrder first) and its own bin,
// contacts and rules folders. Columns: the name, the unread mail of the
// folder itself (Integer0) and of the folders below it (Integer1).
//
// The counters follow the store's unread notifications (re-read from the
// store, where the change that moved them has stored them). Names are plain
// text, never markup.
//
// Threads: GUI thread only.
#pragma once

#include <QAbstractItemModel>

#include <cstdint>
#include <memory>
#include <vector>

namespace velmor {
class TMTable;
}

namespace velmor::ui {

class TStoreSignals;

enum class TFolderKind { Mail = 0, Bin = 1, Contacts = 2, Rules = 3 };

class TFolderTreeModel final : public QAbstractItemModel {
  Q_OBJECT
public:
  enum Role { KeyRole = Qt::UserRole, KindRole, SystemRole, OwnUnreadRole };
  enum Column { NameColumn = 0, UnreadColumn = 1, BelowColumn = 2, ColumnCount = 3 };

  explicit TFolderTreeModel(TStoreSignals& store, QObject* parent = nullptr);
  ~TFolderTreeModel() override;

  // Reads the folders again (a reset: views restore their selection by key).
  void Reload();
  QModelIndex IndexOfKey(int64_t key, int column = 0) const;
  int64_t KeyOf(const QModelIndex& index) const;
  TFolderKind KindOf(const QModelIndex& index) const;

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // Mail dragged from a mail list may be dropped onto a mail folder or a
  // bin; the drop is announced (mailDropped), the window moves the mail.
  QStringList mimeTypes() const override;
  Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
  bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                       const QModelIndex& parent) const override;
  bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                    const QModelIndex& parent) override;

signals:
  void mailDropped(const QList<qint64>& keys, qint64 folder);

private:
  struct TNode {
    int64_t key = 0;
    TFolderKind kind = TFolderKind::Mail;
    bool system = false;
    QString name;
    int64_t own = 0, below = 0;
    int parent = -1;  // node index, -1 for the top level
    int row = 0;
    std::vector<int> children;
  };
  void CountersChanged(int64_t folder);
  void ReadCounters(TNode& node);
  QModelIndex IndexOfNode(int node, int column) const;
  const std::vector<int>& ChildrenOf(const QModelIndex& parent) const;

  TStoreSignals& store_;
  std::unique_ptr<TMTable> folders_;
  std::vector<TNode> nodes_;
  std::vector<int> top_;
};

}  // namespace velmor::ui
