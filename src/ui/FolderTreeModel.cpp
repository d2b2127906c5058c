/*
 * Builds a three-column Qt tree model of the store's folders and keeps it in step with the store.
 * Reload reads every folder record into a flat list, then places the four system folders at the
 * top and recursively adds each mail folder's sub-folders and support folders below it. Nodes live
 * in one flat vector; each node stores its parent's node index and its row among its siblings, and
 * every QModelIndex carries its node index as internalId. Counter notifications re-read counters
 * along the ancestor chain, and storeClosing empties the tree until storeReopened reloads it.
 * Drops are checked, then announced through signals, while renames are stored directly.
 */
#include "ui/FolderTreeModel.h"

#include "message/FolderCommands.h"
#include "store/DBI.h"
#include "store/FieldNames.h"
#include "store/RecordFields.h"
#include "store/StoreSchema.h"
#include "ui/Icons.h"
#include "ui/MailListModel.h"
#include "ui/StoreSignals.h"

#include <QFont>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <exception>
#include <functional>
#include <map>
#include <set>

namespace velmor::ui {

namespace {

// Any key up to kMainRules counts as a system node (node.system), so these keys also decide which
// nodes are marked system.
constexpr int64_t kRootFolder = 1, kMainBin = 2, kMainContacts = 3, kMainRules = 4;

// Every record type other than the three support types, including rtMailFolder, maps to Mail.
TFolderKind KindOfRecType(int64_t recType) {
  switch (recType) {
    case rtBinFolder: return TFolderKind::Bin;
    case rtContactsFolder: return TFolderKind::Contacts;
    case rtRulesFolder: return TFolderKind::Rules;
    default: return TFolderKind::Mail;
  }
}

// A null column reads as 0, so missing parents, sort orders or counters behave as zero.
int64_t Raw(const TMTable& t, const char* column) {
  const TValue& v = t.Value(t.ColumnIndex(column));
  return v.IsNull() ? 0 : v.AsInt();
}

}  // namespace

TFolderTreeModel::TFolderTreeModel(TStoreSignals& store, QObject* parent) : QAbstractItemModel(parent), store_(store) {
  // The count argument is ignored: the counters are re-read from the store rather than applied
  // from the signal.
  connect(&store_, &TStoreSignals::folderCountersChanged, this, [this](qint64 folder, int) { CountersChanged(folder); });
  // The folder table belongs to the connection: the tree empties before the
  // store closes and is read again from the reopened store.
  connect(&store_, &TStoreSignals::storeClosing, this, [this] {
    // The reset brackets the clearing so that views drop their indexes before the nodes vanish,
    // and releasing folders_ lets Reload make a fresh table on the reopened connection.
    beginResetModel();
    nodes_.clear();
    top_.clear();
    folders_.reset();
    endResetModel();
  });
  connect(&store_, &TStoreSignals::storeReopened, this, [this] { Reload(); });
  Reload();
}

TFolderTreeModel::~TFolderTreeModel() = default;

void TFolderTreeModel::Reload() {
  // Made with the connection of the moment; none while the store is closed.
  if (!folders_ && store_.Dbi().IsOpen() && !store_.Released()) {
    folders_ = std::make_unique<TMTable>(store_.Dbi().DTMain.Db(), TStoreFile::Support, rtMailFolder, rtContactsFolder);
    DeclareFolderFields(*folders_, TFolderFieldSet::MailFolders);
    folders_->Open();
  }
  struct TRec {
    int64_t key, recType, folder, parentKey, sortOrder, flags;
  };
  std::vector<TRec> recs;
  std::map<int64_t, QString> names;
  if (folders_)
    for (folders_->First(); !folders_->Eof(); folders_->Next()) {
      const TMTable& t = *folders_;
      recs.push_back({t.RecKey(), Raw(t, fld::RecType), Raw(t, fld::Folder), Raw(t, fld::ParentKey),
                      Raw(t, fld::SortOrder), Raw(t, fld::Flags)});
      names[t.RecKey()] = QString::fromStdString(t.FieldByName(fld::FolderName).AsString());
    }
  // Sub-folders of a mail folder, largest SortOrder first; then its own
  // bins, contacts and rules folders.
  auto childrenOf = [&recs](int64_t key) {
    std::vector<TRec> mail, support;
    for (const TRec& r : recs) {
      // The node itself and the three main support folders are never anyone's children, because
      // the top-level loop places them; the root is also never a mail child.
      if (r.key == key || r.key == kMainBin || r.key == kMainContacts || r.key == kMainRules) continue;
      if (r.recType == rtMailFolder && r.parentKey == key && r.key != kRootFolder) mail.push_back(r);
      // Mail sub-folders hang off their ParentKey, while bins, contacts and rules folders belong
      // to the mail folder named in their Folder column.
      if (r.recType != rtMailFolder && r.folder == key) support.push_back(r);
    }
    // Ties are broken by key, so the order is the same at every reload; for example, (sortOrder 5,
    // key 9), (5, 7) and (8, 12) come out as 12, 7, 9.
    std::stable_sort(mail.begin(), mail.end(), [](const TRec& a, const TRec& b) {
      return a.sortOrder != b.sortOrder ? a.sortOrder > b.sortOrder : a.key < b.key;
    });
    // Support folders are grouped by record type value, then ordered by key within each group.
    std::stable_sort(support.begin(), support.end(),
                     [](const TRec& a, const TRec& b) { return a.recType != b.recType ? a.recType < b.recType : a.key < b.key; });
    mail.insert(mail.end(), support.begin(), support.end());
    return mail;
  };

  beginResetModel();
  nodes_.clear();
  top_.clear();
  std::set<int64_t> placed;
  // Adds rec below node parent (or at the top) and, for mail folders, its
  // subtree; a folder reached twice (a damaged parent loop) is shown once.
  std::function<void(const TRec&, int)> add = [&](const TRec& rec, int parent) {
    if (!placed.insert(rec.key).second) return;
    TNode node;
    node.key = rec.key;
    node.kind = KindOfRecType(rec.recType);
    node.system = rec.key <= kMainRules;
    node.expanded = flagbit::IsSet(rec.flags, flagbit::FolderExpanded);
    node.name = names[rec.key];
    node.parent = parent;
    // The row is the number of siblings already placed, so it equals the position the node gets in
    // the siblings vector.
    std::vector<int>& siblings = parent < 0 ? top_ : nodes_[static_cast<size_t>(parent)].children;
    node.row = static_cast<int>(siblings.size());
    ReadCounters(node);
    // The node index is taken before push_back; after the push, the siblings reference is fetched
    // again because growing nodes_ can move the parent node's children vector.
    const int self = static_cast<int>(nodes_.size());
    nodes_.push_back(std::move(node));
    (parent < 0 ? top_ : nodes_[static_cast<size_t>(parent)].children).push_back(self);
    // Only mail folders get children, and recursion is depth-first, so every parent precedes its
    // subtree in nodes_ (the order Keys returns).
    if (rec.recType == rtMailFolder)
      for (const TRec& child : childrenOf(rec.key)) add(child, self);
  };
  // The top level is root, contacts, rules, then bin; any of them missing from the store is
  // skipped, and a record not reachable from these four is never shown.
  for (int64_t key : {kRootFolder, kMainContacts, kMainRules, kMainBin}) {
    auto it = std::find_if(recs.begin(), recs.end(), [key](const TRec& r) { return r.key == key; });
    if (it != recs.end()) add(*it, -1);
  }
  endResetModel();
}

void TFolderTreeModel::ReadCounters(TNode& node) {
  // If the key is not found, the counters keep their last values; Locate moves the table's current
  // record, and Raw reads from that record.
  if (!folders_ || !folders_->Locate(node.key)) return;
  node.own = Raw(*folders_, fld::Integer0);
  // Only mail folders show a below count; other kinds always keep 0.
  node.below = node.kind == TFolderKind::Mail ? Raw(*folders_, fld::Integer1) : 0;
}

void TFolderTreeModel::CountersChanged(int64_t folder) {
  // The folder's own counter and the "below" counters of its ancestors moved.
  auto it = std::find_if(nodes_.begin(), nodes_.end(), [folder](const TNode& n) { return n.key == folder; });
  if (it == nodes_.end()) return;
  // Walks from the changed node up through parent indexes until -1; for a folder directly under
  // In, that is the folder and then In, each repainting all three columns.
  for (int i = static_cast<int>(it - nodes_.begin()); i >= 0; i = nodes_[static_cast<size_t>(i)].parent) {
    ReadCounters(nodes_[static_cast<size_t>(i)]);
    emit dataChanged(IndexOfNode(i, NameColumn), IndexOfNode(i, BelowColumn));
  }
}

QModelIndex TFolderTreeModel::IndexOfNode(int node, int column) const {
  if (node < 0) return {};
  return createIndex(nodes_[static_cast<size_t>(node)].row, column, static_cast<quintptr>(node));
}

QModelIndex TFolderTreeModel::IndexOfKey(int64_t key, int column) const {
  for (size_t i = 0; i < nodes_.size(); ++i)
    if (nodes_[i].key == key) return IndexOfNode(static_cast<int>(i), column);
  return {};
}

int64_t TFolderTreeModel::KeyOf(const QModelIndex& index) const {
  // An invalid index yields key 0.
  return index.isValid() ? nodes_[index.internalId()].key : 0;
}

TFolderKind TFolderTreeModel::KindOf(const QModelIndex& index) const {
  return index.isValid() ? nodes_[index.internalId()].kind : TFolderKind::Mail;
}

bool TFolderTreeModel::IsSystem(const QModelIndex& index) const {
  return index.isValid() && nodes_[index.internalId()].system;
}

bool TFolderTreeModel::IsWithin(const QModelIndex& index, const QModelIndex& ancestor) const {
  if (!index.isValid() || !ancestor.isValid()) return false;
  const int target = static_cast<int>(ancestor.internalId());
  // Climbs the parents of index, so an index counts as within itself.
  for (int i = static_cast<int>(index.internalId()); i >= 0; i = nodes_[static_cast<size_t>(i)].parent)
    if (i == target) return true;
  return false;
}

std::vector<int64_t> TFolderTreeModel::Keys() const {
  std::vector<int64_t> keys;
  for (const TNode& n : nodes_) keys.push_back(n.key);
  return keys;
}

bool TFolderTreeModel::TakesMail(const QModelIndex& index) const {
  return index.isValid() && (KindOf(index) == TFolderKind::Mail || KindOf(index) == TFolderKind::Bin);
}

const std::vector<int>& TFolderTreeModel::ChildrenOf(const QModelIndex& parent) const {
  return parent.isValid() ? nodes_[parent.internalId()].children : top_;
}

QModelIndex TFolderTreeModel::index(int row, int column, const QModelIndex& parent) const {
  // Only column-0 items have children; any other parent column gives no index.
  if (column < 0 || column >= ColumnCount || (parent.isValid() && parent.column() != 0)) return {};
  const std::vector<int>& children = ChildrenOf(parent);
  if (row < 0 || row >= static_cast<int>(children.size())) return {};
  return IndexOfNode(children[static_cast<size_t>(row)], column);
}

QModelIndex TFolderTreeModel::parent(const QModelIndex& child) const {
  if (!child.isValid()) return {};
  return IndexOfNode(nodes_[child.internalId()].parent, 0);
}

int TFolderTreeModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() && parent.column() != 0) return 0;
  return static_cast<int>(ChildrenOf(parent).size());
}

int TFolderTreeModel::columnCount(const QModelIndex&) const { return ColumnCount; }

QVariant TFolderTreeModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const TNode& n = nodes_[index.internalId()];
  switch (role) {
    case Qt::DisplayRole:
      if (index.column() == NameColumn) return n.name;
      // Counters of zero or less show an empty cell rather than 0.
      if (index.column() == UnreadColumn) return n.own > 0 ? QVariant(static_cast<qlonglong>(n.own)) : QVariant();
      return n.below > 0 ? QVariant(static_cast<qlonglong>(n.below)) : QVariant();
    case Qt::FontRole:
      // The name is bold only when the folder itself holds unread mail; unread mail below it does
      // not count.
      if (index.column() == NameColumn && n.own > 0) {
        QFont bold;
        bold.setBold(true);
        return bold;
      }
      return {};
    case Qt::TextAlignmentRole:
      return index.column() == NameColumn ? QVariant() : QVariant(int(Qt::AlignRight | Qt::AlignVCenter));
    case Qt::DecorationRole:
      if (index.column() != NameColumn) return {};
      switch (n.kind) {
        case TFolderKind::Bin: return ThemeIcon({"user-trash"}, QStyle::SP_TrashIcon);
        case TFolderKind::Contacts: return ThemeIcon({"x-office-address-book", "contact-new"}, QStyle::SP_DirIcon);
        case TFolderKind::Rules: return ThemeIcon({"view-filter", "preferences-system"}, QStyle::SP_FileDialogDetailedView);
        case TFolderKind::Mail:
          return n.key == kRootFolder ? ThemeIcon({"mail-inbox", "folder-mail", "folder"}, QStyle::SP_DirHomeIcon)
                                      : ThemeIcon({"folder-mail", "folder"}, QStyle::SP_DirIcon);
      }
      return {};
    case KeyRole: return static_cast<qlonglong>(n.key);
    case KindRole: return static_cast<int>(n.kind);
    case SystemRole: return n.system;
    case OwnUnreadRole: return static_cast<qlonglong>(n.own);
    case ExpandedRole: return n.expanded;
    default: return {};
  }
}

QVariant TFolderTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case NameColumn: return tr("Folder");
    case UnreadColumn: return tr("Unread");
    case BelowColumn: return tr("Below");
    default: return {};
  }
}

Qt::ItemFlags TFolderTreeModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  const TNode& n = nodes_[index.internalId()];
  // Mail is dropped onto mail folders and bins.
  if (n.kind == TFolderKind::Mail || n.kind == TFolderKind::Bin) f |= Qt::ItemIsDropEnabled;
  // Every name cell is editable, system nodes included; setData decides whether a rename is
  // stored.
  if (index.column() == NameColumn) f |= Qt::ItemIsEditable;
  // Only non-root mail folders are draggable, and only by their name cell.
  if (n.kind == TFolderKind::Mail && n.key != kRootFolder && index.column() == NameColumn) f |= Qt::ItemIsDragEnabled;
  return f;
}

QStringList TFolderTreeModel::mimeTypes() const {
  return {QString::fromLatin1(TMailListModel::kMailKeysMime), QString::fromLatin1(kFolderKeyMime),
          QStringLiteral("text/uri-list")};
}

QMimeData* TFolderTreeModel::mimeData(const QModelIndexList& indexes) const {
  for (const QModelIndex& i : indexes) {
    // Only the first draggable index is encoded; when none qualifies, the result is null, so no
    // drag data is produced.
    if (!(flags(i) & Qt::ItemIsDragEnabled)) continue;
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kFolderKeyMime), QByteArray::number(static_cast<qlonglong>(KeyOf(i))));
    data->setText(i.data().toString());
    return data;
  }
  return nullptr;
}

bool TFolderTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || index.column() != NameColumn || role != Qt::EditRole) return false;
  const QString name = value.toString().trimmed();
  TNode& n = nodes_[index.internalId()];
  // An empty or unchanged name is refused without touching the store.
  if (name.isEmpty() || name == n.name) return false;
  try {
    // The store is written first; the node keeps its old name if RenameFolder throws, and the
    // message goes out through commandFailed.
    RenameFolder(store_.Dbi().DTMain.Db(), n.key, name.toStdString());
  } catch (const std::exception& e) {
    emit commandFailed(QString::fromStdString(e.what()));
    return false;
  }
  n.name = name;
  emit dataChanged(index, index);
  return true;
}

QStringList TFolderTreeModel::LocalFiles(const QMimeData* data) {
  QStringList paths;
  if (!data || !data->hasUrls()) return paths;
  // URLs that are not local files are left out silently.
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) paths << url.toLocalFile();
  return paths;
}

std::optional<TFolderTreeModel::TFolderDrop> TFolderTreeModel::FolderDrop(const QMimeData* data, int row,
                                                                         const QModelIndex& parent) const {
  const QString mime = QString::fromLatin1(kFolderKeyMime);
  // A folder drop needs a valid target node; dropping at the top level is refused.
  if (!data || !data->hasFormat(mime) || !parent.isValid()) return std::nullopt;
  bool ok = false;
  const int64_t folder = data->data(mime).toLongLong(&ok);
  const QModelIndex dragged = IndexOfKey(folder);
  // The payload must parse as a number and name a draggable node of this tree.
  if (!ok || !dragged.isValid() || !(flags(dragged) & Qt::ItemIsDragEnabled)) return std::nullopt;
  // Refuses non-mail targets, and refuses dropping a folder onto itself or into its own subtree,
  // which would form a parent loop.
  if (KindOf(parent) != TFolderKind::Mail || IsWithin(parent, dragged)) return std::nullopt;
  // Onto the node: its last sub-folder; between two rows: the mail
  // sub-folders above the row, the dragged one left out, give the position.
  int position = -1;
  // row -1 means a drop onto the node; for example, with children [A, B (dragged), C, bin], a drop
  // at row 3 counts A and C, so the position is 2.
  if (row >= 0) {
    position = 0;
    const std::vector<int>& children = ChildrenOf(parent);
    for (int r = 0; r < row && r < static_cast<int>(children.size()); ++r) {
      const TNode& c = nodes_[static_cast<size_t>(children[static_cast<size_t>(r)])];
      if (c.kind == TFolderKind::Mail && c.key != folder) ++position;
    }
  }
  return TFolderDrop{folder, KeyOf(parent), position};
}

bool TFolderTreeModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int,
                                       const QModelIndex& parent) const {
  if (!data) return false;
  // The folder format is checked first, then URLs, then mail keys; folder and mail drops need
  // MoveAction, while files are accepted with any action.
  if (data->hasFormat(QString::fromLatin1(kFolderKeyMime)))
    return action == Qt::MoveAction && FolderDrop(data, row, parent).has_value();
  if (data->hasUrls()) return TakesMail(parent) && !LocalFiles(data).isEmpty();
  return action == Qt::MoveAction && TakesMail(parent) && !TMailListModel::DecodeKeys(data).isEmpty();
}

bool TFolderTreeModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                    const QModelIndex& parent) {
  if (!canDropMimeData(data, action, row, column, parent)) return false;
  // The same precedence as canDropMimeData decides which signal is sent.
  if (const auto drop = FolderDrop(data, row, parent))
    emit folderDropped(drop->folder, drop->parent, drop->position);
  else if (data->hasUrls())
    emit filesDropped(LocalFiles(data), KeyOf(parent));
  else
    emit mailDropped(TMailListModel::DecodeKeys(data), KeyOf(parent));
  // The commands are run by the window; the view removes nothing itself.
  return false;
}

}  // namespace velmor::ui
