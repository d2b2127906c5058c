// The folder tree as a Qt item model: the root mail folder "In", then the
// main contacts folder, rules folder and bin as system nodes; below every
// mail folder its sub-folders (largest SortOrder first) and its own bin,
// contacts and rules folders. Columns: the name, the unread mail of the
// folder itself (Integer0) and of the folders below it (Integer1).
//
// The counters follow the store's unread notifications (re-read from the
// store, where the change that moved them has stored them). Names are plain
// text, never markup; editing a name stores it (RenameFolder).
//
// The folder table belongs to the store's connection: the tree is empty
// from storeClosing and read again at storeReopened (TStoreSignals).
//
// Drops: mail keys onto mail folders and bins (mailDropped); a dragged mail
// folder (not the root) onto another mail folder that is not itself or below
// it, as its last sub-folder, or between two sub-folders (folderDropped with
// the position among the new parent's mail sub-folders); local files onto
// mail folders and bins only (filesDropped). The model announces drops; the
// commands run elsewhere.
//
// Threads: GUI thread only.
#pragma once

#include <QAbstractItemModel>

#include <cstdint>
#include <memory>
#include <optional>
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
  // ExpandedRole: the expanded state stored with the folder (as read at the
  // last Reload).
  enum Role { KeyRole = Qt::UserRole, KindRole, SystemRole, OwnUnreadRole, ExpandedRole };
  enum Column { NameColumn = 0, UnreadColumn = 1, BelowColumn = 2, ColumnCount = 3 };

  explicit TFolderTreeModel(TStoreSignals& store, QObject* parent = nullptr);
  ~TFolderTreeModel() override;

  // Reads the folders again (a reset: views restore their selection by key);
  // empty while the store is closed.
  void Reload();
  QModelIndex IndexOfKey(int64_t key, int column = 0) const;
  int64_t KeyOf(const QModelIndex& index) const;
  TFolderKind KindOf(const QModelIndex& index) const;
  bool IsSystem(const QModelIndex& index) const;
  // Whether node index lies below (or is) the node ancestor.
  bool IsWithin(const QModelIndex& index, const QModelIndex& ancestor) const;
  // Every folder key in tree order (parents before children).
  std::vector<int64_t> Keys() const;

  static constexpr const char* kFolderKeyMime = "application/x-velmor-folder";
  // The local files among the URLs of dragged data.
  static QStringList LocalFiles(const QMimeData* data);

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
  Qt::DropActions supportedDropActions() const override { return Qt::MoveAction | Qt::CopyAction; }
  // A folder is moved within the tree and copied onto the folder bar.
  Qt::DropActions supportedDragActions() const override { return Qt::MoveAction | Qt::CopyAction; }
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                       const QModelIndex& parent) const override;
  bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                    const QModelIndex& parent) override;

signals:
  void mailDropped(const QList<qint64>& keys, qint64 folder);
  // position: among newParent's mail sub-folders without the folder itself;
  // -1 for the last place.
  void folderDropped(qint64 folder, qint64 newParent, int position);
  void filesDropped(const QStringList& paths, qint64 folder);
  // A rename failed; the text is the reason.
  void commandFailed(const QString& text);

private:
  struct TNode {
    int64_t key = 0;
    TFolderKind kind = TFolderKind::Mail;
    bool system = false;
    bool expanded = false;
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
  // The folder drop's target and position, when the drop is allowed.
  struct TFolderDrop {
    int64_t folder, parent;
    int position;
  };
  std::optional<TFolderDrop> FolderDrop(const QMimeData* data, int row, const QModelIndex& parent) const;
  bool TakesMail(const QModelIndex& index) const;

  TStoreSignals& store_;
  std::unique_ptr<TMTable> folders_;
  std::vector<TNode> nodes_;
  std::vector<int> top_;
};

}  // namespace velmor::ui
