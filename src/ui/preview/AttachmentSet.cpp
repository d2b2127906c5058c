/*
 * Keeps the attachments of one mail in two parallel vectors, items_ and icons_, which share the
 * same index. It remembers the table passed to the last Load, and the launch, save, move and
 * delete actions go through that table to the filing and launch-safety functions. The changed
 * signal follows each modification, and BeginUpdate/EndUpdate fold a batch into a single signal
 * through updateLock_. TAttachmentView shows the set sorted by file name and stores each set index
 * in its items, so its selection maps back to set indexes. FillAttachmentMenu offers the same
 * items as menu entries.
 */
#include "ui/preview/AttachmentSet.h"

#include "filing/AttachmentFiles.h"
#include "message/LaunchSafety.h"
#include "platform/Files.h"
#include "store/RecordFields.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QStyle>
#include <QUrl>

#include <algorithm>

namespace velmor::ui::preview {

namespace {

QIcon IconOf(const QString& fileName) {
  // The type is found from the file name's extension only, without reading the file. The theme's
  // specific icon is tried first, then the generic one, then the style's plain file icon.
  const QMimeType type = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
  QIcon icon = QIcon::fromTheme(type.iconName());
  if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
  if (icon.isNull()) icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
  return icon;
}

}  // namespace

TAttachmentSet::TAttachmentSet(QObject* parent) : QObject(parent) {
  // The default question box has no parent and shows plain text, since the question contains names
  // taken from the mail.
  Confirm = [](const QString& question) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Velmor"), question, QMessageBox::Yes | QMessageBox::No);
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Yes;
  };
  Opener = [](const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
}

// Returns the new item's index. The signal is held back while an update is open.
int TAttachmentSet::Add(const QString& fileName, int64_t size, const QString& contentId, int64_t attachKey,
                        int64_t mailKey, const QString& path, int status) {
  TAttachmentItem item;
  item.fileName = fileName.toStdString();
  item.size = size;
  item.contentId = contentId.toStdString();
  item.attachKey = attachKey;
  item.msgKey = mailKey;
  item.fullPath = path.toStdString();
  item.status = status;
  items_.push_back(std::move(item));
  icons_.push_back(IconOf(fileName));
  if (updateLock_ == 0) emit changed();
  return Count() - 1;
}

void TAttachmentSet::Clear() {
  items_.clear();
  icons_.clear();
  if (updateLock_ == 0) emit changed();
}

// Both sizes return the same icon; the view picks the drawn size through setIconSize.
QIcon TAttachmentSet::LargeIcon(int i) const { return icons_.at(static_cast<size_t>(i)); }
QIcon TAttachmentSet::SmallIcon(int i) const { return icons_.at(static_cast<size_t>(i)); }

void TAttachmentSet::EndUpdate() {
  // Only the call that brings the lock count to zero emits; a call with no open update does
  // nothing.
  if (updateLock_ > 0 && --updateLock_ == 0) emit changed();
}

void TAttachmentSet::Load(TMTable& attachments, int64_t mailKey, bool vcardIsAtt) {
  // Clear and all the additions happen inside one update, so listeners see a single changed
  // signal. The table is not owned; it is only pointed to, and later actions use it.
  BeginUpdate();
  Clear();
  table_ = &attachments;
  for (TAttachmentItem& item : LoadAttachmentItems(attachments, mailKey, vcardIsAtt)) {
    icons_.push_back(IconOf(QString::fromStdString(item.fileName)));
    items_.push_back(std::move(item));
  }
  EndUpdate();
}

void TAttachmentSet::SetLaunchDirectory(const std::string& configured, const std::string& dataDir) {
  std::string data = dataDir;
  // An empty data directory falls back to the application's local data location.
  if (data.empty())
    data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation).toStdString();
  try {
    launchDir_ = AttachmentDirectory(configured, data);
  } catch (const std::exception&) {
    launchDir_.clear();  // opening then fails with the error of the missing directory
  }
}

TAttachmentQuestions TAttachmentSet::Questions() {
  TAttachmentQuestions q;
  q.replaceFile = [this](const std::string& name) {
    // With Confirm unset, an existing file is never replaced.
    return Confirm && Confirm(tr("%1 already exists. Replace this file ?").arg(QString::fromStdString(name)));
  };
  return q;
}

bool TAttachmentSet::NeedsWarning(int i) const {
  const TAttachmentItem& item = items_.at(static_cast<size_t>(i));
  // A name that matches warnOnExt_ decides the case. Otherwise the first kExecutableSniffBytes
  // bytes of the stored data are checked as well; with no table or no stored bytes, only the name
  // is judged.
  if (NeedsLaunchWarning(item.fileName, warnOnExt_)) return true;
  std::string head;
  if (table_)
    if (auto bytes = AttachmentBytes(*table_, item.msgKey, item.attachKey)) head = bytes->substr(0, kExecutableSniffBytes);
  return IsExecutableAttachment(item.fileName, head);
}

std::optional<std::string> TAttachmentSet::LaunchAttachment(int i) {
  TAttachmentItem& item = items_.at(static_cast<size_t>(i));
  if (!table_) return std::nullopt;
  // Asked once here, for the configured types and this system's programs
  // alike; the core then checks no list of its own.
  if (item.status != asNowhere && NeedsWarning(i) &&
      !(Confirm && Confirm(QString::fromLatin1(kLaunchWarningText).replace(QStringLiteral("\r\n"), QStringLiteral("\n")))))
    return std::nullopt;
  // The launch directory is worked out on first use from the defaults.
  if (launchDir_.empty()) SetLaunchDirectory({}, {});
  const std::optional<std::string> path = PrepareAttachmentLaunch(*table_, item, launchDir_, {}, Questions());
  if (path && Opener) Opener(QString::fromStdString(*path));
  // The item is passed to the core by reference, and changed is emitted whatever the outcome, so
  // the view reads it again.
  emit changed();
  return path;
}

std::optional<std::string> TAttachmentSet::SaveAttachmentTo(int i, const std::string& directory, const std::string& name) {
  if (!table_) return std::nullopt;
  // The namespace qualification calls the filing function rather than this member of the same
  // name.
  auto path = velmor::SaveAttachmentTo(*table_, items_.at(static_cast<size_t>(i)), directory, name, Questions());
  emit changed();
  return path;
}

std::optional<std::string> TAttachmentSet::MoveAttachmentTo(int i, const std::string& directory,
                                                            const std::string& name) {
  std::optional<std::string> path = SaveAttachmentTo(i, directory, name);
  // The stored data is removed only after the save returned a path.
  if (path) DeleteAttachmentData(i);
  return path;
}

bool TAttachmentSet::DeleteAttachmentData(int i) {
  if (!table_) return false;
  const bool done = RemoveAttachmentData(*table_, items_.at(static_cast<size_t>(i)));
  emit changed();
  return done;
}

void FillAttachmentMenu(QMenu& menu, const TAttachmentSet& set, const std::function<void(int)>& chosen) {
  for (int i = 0; i < set.Count(); ++i) {
    QString caption = QString::fromStdString(set.Items(i).fileName);
    // Doubling '&' keeps file names from turning letters into menu mnemonics.
    caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
    QAction* entry = menu.addAction(set.SmallIcon(i), caption);
    // The index is captured by value, and the menu is the connection context, so the connection
    // ends with the menu.
    QObject::connect(entry, &QAction::triggered, &menu, [chosen, i] { chosen(i); });
  }
}

TAttachmentView::TAttachmentView(QWidget* parent) : QTreeWidget(parent) {
  setColumnCount(3);
  setHeaderLabels({tr("Filename"), tr("Size"), tr("Details")});
  setRootIsDecorated(false);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Sorting stays off because Refresh orders the rows itself.
  setSortingEnabled(false);
  header()->setSectionsClickable(false);
  header()->setStretchLastSection(true);
  headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
  setIconSize(QSize(16, 16));
}

void TAttachmentView::SetAttachmentSet(TAttachmentSet* set) {
  // Drops every connection from the previous set to this view before the new one is attached.
  if (set_) set_->disconnect(this);
  set_ = set;
  if (set_) connect(set_, &TAttachmentSet::changed, this, [this] { Refresh(); });
  Refresh();
}

void TAttachmentView::SetLargeIcons(bool large) {
  large_ = large;
  setIconSize(large ? QSize(32, 32) : QSize(16, 16));
}

std::vector<int> TAttachmentView::SelectedItems() const {
  std::vector<int> result;
  for (int row = 0; row < topLevelItemCount(); ++row)
    if (topLevelItem(row)->isSelected()) result.push_back(topLevelItem(row)->data(0, Qt::UserRole).toInt());
  return result;
}

void TAttachmentView::Refresh() {
  clear();
  if (!set_) return;
  std::vector<int> order(static_cast<size_t>(set_->Count()));
  for (int i = 0; i < set_->Count(); ++i) order[static_cast<size_t>(i)] = i;
  // Sorts by name, ignoring case, and keeps set order for equal names. For example, set ["b.txt",
  // "A.pdf"] shows A.pdf first with UserRole 1.
  std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
    return QString::fromStdString(set_->Items(a).fileName).compare(QString::fromStdString(set_->Items(b).fileName),
                                                                   Qt::CaseInsensitive) < 0;
  });
  for (int i : order) {
    const TAttachmentItem& item = set_->Items(i);
    // Texts from the mail: QTreeWidget items show plain text.
    auto* row = new QTreeWidgetItem(this, {QString::fromStdString(item.fileName),
                                           QString::fromStdString(AttachmentSizeText(item.size)),
                                           QString::fromStdString(AttachmentDetails(item))});
    row->setIcon(0, large_ ? set_->LargeIcon(i) : set_->SmallIcon(i));
    row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    row->setData(0, Qt::UserRole, i);
  }
  FitColumns();
}

void TAttachmentView::FitColumns() {
  int widest = 0;
  const QFontMetrics fm(font());
  for (int row = 0; row < topLevelItemCount(); ++row)
    widest = std::max(widest, fm.horizontalAdvance(topLevelItem(row)->text(0)));
  // The width is the widest name plus 30 plus the icon width, at least 30. For example, a 100 px
  // name with 16 px icons gives 146.
  setColumnWidth(0, std::max(30, widest + 30 + iconSize().width()));
  setColumnWidth(1, 70);
}

void TAttachmentView::resizeEvent(QResizeEvent* event) {
  QTreeWidget::resizeEvent(event);
  // The base class handles the resize first; the name column is then refitted.
  FitColumns();
}

}  // namespace velmor::ui::preview
