/*
 * Keeps the mail's attachment list (items_) and mirrors it into a preview::TAttachmentSet that the
 * TAttachmentView shows. Every change to items_ goes through Rebuild, which refills the set and
 * listed_ (set index to items_ index), then through Place, which moves the view to the text or
 * list page, sizes it and refreshes the actions. Place does nothing until Pages has built the
 * tabs. The commands act on the view's selection; launching, saving, moving and view-mode deleting
 * go to the set, and its exceptions are reported through ShowError.
 */
#include "ui/editor/EditAttachments.h"

#include "app/Cfg.h"
#include "message/AttachmentItems.h"
#include "mime/FileNames.h"
#include "store/RecordFields.h"
#include "ui/Icons.h"
#include "ui/preview/AttachmentSet.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <map>

namespace velmor::ui::editor {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Zero margins so the page's widget fills the tab; the layout belongs to the page, and the caller
// adds widgets through the returned pointer.
QVBoxLayout* PageLayout(QWidget& page) {
  auto* layout = new QVBoxLayout(&page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  return layout;
}

}  // namespace

// The object is a child of owner, so Qt deletes it with the editor; set_ and the actions are
// children of this object.
TEditAttachments::TEditAttachments(TMTable& table, TCfg& cfg, const std::string& dataDir, QWidget& owner)
    : QObject(&owner), table_(table), cfg_(cfg), owner_(owner) {
  set_ = new preview::TAttachmentSet(this);
  set_->SetAttachmentsTable(&table_);
  set_->SetWarnOnExt(cfg_.GUI.WarnOnExt);
  set_->SetLaunchDirectory(cfg_.EMailGUI.DirLaunchAtt, dataDir);
  // Forwards to this object's Confirm when asked, so a Confirm assigned after construction still
  // applies; with none assigned the answer is false.
  set_->Confirm = [this](const QString& question) { return Confirm && Confirm(question); };

  // Created without a parent and hidden; Place later adds it to the layout of a page, which
  // reparents it.
  view_ = new preview::TAttachmentView;
  view_->setObjectName(QStringLiteral("AttachmentList"));
  view_->SetAttachmentSet(set_);
  view_->setContextMenuPolicy(Qt::ActionsContextMenu);
  view_->hide();
  // Activating an item launches the first selected item (Launch uses the selection's front).
  connect(view_, &QTreeWidget::itemActivated, this, [this] { Launch(); });

  // Each action goes both into actions_, whose order is the menu's, and onto the view, whose
  // ActionsContextMenu policy shows the same list as its own menu.
  auto make = [this](const QString& text, QIcon icon, const char* name, auto slot) {
    auto* a = new QAction(icon, text, this);
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, slot);
    actions_.push_back(a);
    view_->addAction(a);
    return a;
  };
  insert_ = make(tr("Insert attachment"), ThemeIcon({"mail-attachment", "list-add"}, QStyle::SP_FileIcon),
                 "InsertAttachment", [this] { Insert(false); });
  // The file stays where it is; the mail keeps its path and reads it when sent.
  insertRef_ = make(tr("Insert by reference"), ThemeIcon({"insert-link", "mail-attachment"}, QStyle::SP_FileLinkIcon),
                    "InsertByReference", [this] { Insert(true); });
  launch_ = make(tr("Launch attachment"), ThemeIcon({"document-open"}, QStyle::SP_DialogOpenButton),
                 "LaunchAttachment", [this] { Launch(); });
  save_ = make(tr("Save attachment as..."), ThemeIcon({"document-save-as"}, QStyle::SP_DialogSaveButton),
               "SaveAttachment", [this] { SaveAs(); });
  move_ = make(tr("Move attachment to..."), ThemeIcon({"go-next", "document-save-as"}, QStyle::SP_ArrowRight),
               "MoveAttachment", [this] { MoveTo(); });
  delete_ = make(tr("Delete attachment"), ThemeIcon({"edit-delete"}, QStyle::SP_TrashIcon), "DeleteAttachment",
                 [this] { Delete(); });
  // The separator is added to both lists as well, so the menu and the view's menu stay alike.
  auto* separator = new QAction(this);
  separator->setSeparator(true);
  actions_.push_back(separator);
  view_->addAction(separator);
  // The slot receives triggered's checked state; making the action checkable after connecting is
  // enough, since the state is read only when it is triggered.
  large_ = make(tr("&Large icons"), QIcon(), "LargeIcons", [this](bool on) { SetLargeIcons(on); });
  large_->setCheckable(true);
  onTab_ = make(tr("&Use separate tabs"), QIcon(), "SeparateTabs", [this](bool on) { SetOnTab(on); });
  onTab_->setCheckable(true);

  button_ = new QToolButton;
  button_->setObjectName(QStringLiteral("BtnAtts"));
  button_->setToolTip(tr("This EMail has attachments"));
  button_->setIcon(ThemeIcon({"mail-attachment", "document-open"}, QStyle::SP_FileIcon));
  button_->setText(tr("Attachments"));
  button_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button_->setAutoRaise(true);
  button_->setPopupMode(QToolButton::InstantPopup);
  buttonMenu_ = new QMenu(button_);
  button_->setMenu(buttonMenu_);
  button_->hide();
  // The menu is emptied and refilled each time it opens, so it lists the set as it is now;
  // choosing entry i selects set index i and launches it.
  connect(buttonMenu_, &QMenu::aboutToShow, this, [this] {
    buttonMenu_->clear();
    preview::FillAttachmentMenu(*buttonMenu_, *set_, [this](int i) {
      Select({i});
      Launch();
    });
  });
}

TEditAttachments::~TEditAttachments() = default;

// Tab 0 holds body, tab 1 (the list page) starts empty; Place relies on tab 1 being the list page.
QWidget* TEditAttachments::Pages(QWidget& body) {
  tabs_ = new QTabWidget;
  tabs_->setObjectName(QStringLiteral("AttachmentTabs"));
  tabs_->setDocumentMode(true);
  textPage_ = new QWidget;
  PageLayout(*textPage_)->addWidget(&body, 1);
  listPage_ = new QWidget;
  PageLayout(*listPage_);
  tabs_->addTab(textPage_, tr("Text"));
  tabs_->addTab(listPage_, ThemeIcon({"mail-attachment"}, QStyle::SP_FileIcon), tr("Attachments"));
  Place();
  return tabs_;
}

// Only rebuilds with the current items_; loading the stored records is LoadStored's job.
void TEditAttachments::SetMail(int64_t mailKey, bool editMode) {
  mailKey_ = mailKey;
  editMode_ = editMode;
  Rebuild();
}

void TEditAttachments::Clear() {
  items_.clear();
  Rebuild();
}

// The shown name is the path's last component. Being a user's change, it emits edited (AddTaken
// does not).
void TEditAttachments::AddFile(const std::string& path, bool byReference) {
  TEditAttachment a;
  a.fileName = QFileInfo(Q(path)).fileName().toStdString();
  a.fullPath = path;
  a.byReference = byReference;
  items_.push_back(a);
  Rebuild();
  emit edited();
}

void TEditAttachments::AddTaken(const TEditAttachment& item) {
  items_.push_back(item);
  Rebuild();
}

// A key of 0 or less leaves the list empty.
void TEditAttachments::LoadStored() {
  items_.clear();
  if (mailKey_ > 0)
    for (const TAttachmentItem& item : LoadAttachmentItems(table_, mailKey_, true)) {
      TEditAttachment a;
      a.fileName = item.fileName;
      a.contentId = item.contentId;
      a.storedKey = item.attachKey;
      items_.push_back(a);
    }
  Rebuild();
}

void TEditAttachments::SetItems(std::vector<TEditAttachment> items) {
  items_ = std::move(items);
  Rebuild();
}

// The stored records are read again on every rebuild.
void TEditAttachments::Rebuild() {
  // The records of the stored mail give the state of its items.
  std::map<int64_t, TAttachmentItem> stored;
  if (mailKey_ > 0)
    for (TAttachmentItem& item : LoadAttachmentItems(table_, mailKey_, true)) stored[item.attachKey] = item;
  set_->BeginUpdate();
  set_->Clear();
  listed_.clear();
  for (size_t i = 0; i < items_.size(); ++i) {
    const TEditAttachment& a = items_[i];
    // A hidden vCard stays in items_ and is saved, but gets no set index. Example: items_ [a.txt,
    // card.vcf, b.pdf] with vCards hidden gives listed_ [0, 2], so set index 1 is items_[2].
    if (!cfg_.EMailGUI.VCardIsAtt && IsVCardFileName(a.fileName)) continue;  // kept, not listed
    // A negative storedKey means not stored; a key whose record is missing also takes the unstored
    // branch.
    const auto record = a.storedKey >= 0 ? stored.find(a.storedKey) : stored.end();
    if (record != stored.end()) {
      const TAttachmentItem& r = record->second;
      set_->Add(Q(r.fileName), r.size, Q(r.contentId), r.attachKey, mailKey_, Q(r.fullPath), r.status);
    } else {
      // Not stored yet: a file of the user's, or bytes still in another mail
      // (no path: "Will load from other EMail").
      const int64_t size = a.fullPath.empty() ? 0 : QFileInfo(Q(a.fullPath)).size();
      // Unstored items get keys of -1 and the status asFileReference; without a path the size
      // shown is 0.
      set_->Add(Q(a.fileName), size, Q(a.contentId), -1, -1, Q(a.fullPath), asFileReference);
    }
    listed_.push_back(i);
  }
  set_->EndUpdate();
  Place();
}

void TEditAttachments::Place() {
  if (!tabs_) return;
  const bool onTab = cfg_.EMailGUI.AttsOnTab;
  const bool any = set_->Count() > 0;
  QWidget* page = onTab ? listPage_ : textPage_;
  // Adding to the other page's layout reparents the view; nothing happens when it is already on
  // the right page.
  if (view_->parentWidget() != page) page->layout()->addWidget(view_);
  view_->SetLargeIcons(onTab ? cfg_.EMailGUI.AttFullLargeIcons : cfg_.EMailGUI.AttBtmLargeIcons);
  view_->setVisible(any);
  tabs_->setTabVisible(1, onTab && any);
  tabs_->tabBar()->setVisible(onTab && any);
  // Back to the text tab, so a hidden list tab is never left current.
  if (!(onTab && any)) tabs_->setCurrentIndex(0);
  // The button is for view mode only.
  button_->setVisible(!editMode_ && any);
  FitHeight();
  UpdateActions();
}

// On its own tab the view's size limits are lifted so it fills the page; under the body the height
// is fixed.
void TEditAttachments::FitHeight() {
  if (cfg_.EMailGUI.AttsOnTab) {
    view_->setMinimumHeight(0);
    view_->setMaximumHeight(QWIDGETSIZE_MAX);
    return;
  }
  // 18 pixels per attachment, counting at most four, plus 26; with large
  // icons the height of all rows plus 4, and 90 when that exceeds 60.
  int height = 18 * std::min(set_->Count(), 4) + 26;
  if (view_->LargeIcons()) {
    int rows = view_->header()->sizeHint().height() + 2 * view_->frameWidth();
    for (int row = 0; row < view_->topLevelItemCount(); ++row)
      rows += std::max(view_->sizeHintForRow(row), view_->iconSize().height() + 2);
    height = rows + 4;
    // Example: a header of 20 plus a frame of 2 plus one row of 34 is 56, plus 4 is 60 and stays
    // 60; a second row makes it 94, which becomes 90.
    if (height > 60) height = 90;
  }
  view_->setFixedHeight(height);
}

void TEditAttachments::UpdateActions() {
  // Inserting exists only in edit mode, saving and moving only in view mode; launch and delete
  // show in both modes and, like save and move, are enabled only while the set has items.
  insert_->setVisible(editMode_);
  insertRef_->setVisible(editMode_);
  save_->setVisible(!editMode_);
  move_->setVisible(!editMode_);
  const bool any = set_->Count() > 0;
  for (QAction* a : {launch_, save_, move_, delete_}) a->setEnabled(any);
  // Read back from the view, which Place has just set from the setting for the current placement.
  large_->setChecked(view_->LargeIcons());
  onTab_->setChecked(cfg_.EMailGUI.AttsOnTab);
}

// Matches each row's set index (column 0, Qt::UserRole) against the list; earlier selections are
// cleared and indexes with no row are ignored.
void TEditAttachments::Select(const std::vector<int>& listed) {
  view_->clearSelection();
  for (int row = 0; row < view_->topLevelItemCount(); ++row) {
    QTreeWidgetItem* item = view_->topLevelItem(row);
    const int i = item->data(0, Qt::UserRole).toInt();
    if (std::find(listed.begin(), listed.end(), i) != listed.end()) item->setSelected(true);
  }
}

// Delete treats these as set indexes and maps them through listed_.
std::vector<int> TEditAttachments::Selected() const { return view_->SelectedItems(); }

void TEditAttachments::Insert(bool byReference) {
  if (!editMode_ || !ChooseFiles) return;
  // Each chosen file is added, rebuilt and reported as an edit on its own.
  for (const QString& f : ChooseFiles()) AddFile(f.toStdString(), byReference);
}

// Only the first selected item is launched.
void TEditAttachments::Launch() {
  const std::vector<int> sel = Selected();
  if (sel.empty()) return;
  try {
    set_->LaunchAttachment(sel.front());
  } catch (const std::exception& e) {
    if (ShowError) ShowError(QString::fromUtf8(e.what()));
  }
}

void TEditAttachments::SaveAs() { SaveSelected(false); }
void TEditAttachments::MoveTo() { SaveSelected(true); }

void TEditAttachments::SaveSelected(bool move) {
  const std::vector<int> sel = Selected();
  // View mode only, and only the first selected item is saved or moved.
  if (sel.empty() || editMode_ || !ChooseSaveFile) return;
  const int i = sel.front();
  const TAttachmentItem& item = set_->Items(i);
  // The dialog starts where the attachment was saved before, else in "DirLaunchAtt".
  const QFileInfo before(Q(item.fullPath));
  const QDir start(!item.fullPath.empty() && before.absoluteDir().exists() ? before.absolutePath()
                                                                           : Q(cfg_.EMailGUI.DirLaunchAtt));
  // Suggests the start directory joined with the attachment's file name.
  const QString target = ChooseSaveFile(start.filePath(Q(item.fileName)));
  // An empty path means the dialog was cancelled.
  if (target.isEmpty()) return;
  const QFileInfo chosen(target);
  try {
    // Split into directory and name, so the user may rename the file.
    const std::string dir = chosen.absolutePath().toStdString(), name = chosen.fileName().toStdString();
    if (move)
      set_->MoveAttachmentTo(i, dir, name);
    else
      set_->SaveAttachmentTo(i, dir, name);
  } catch (const std::exception& e) {
    if (ShowError) ShowError(QString::fromUtf8(e.what()));
  }
}

void TEditAttachments::Delete() {
  const std::vector<int> sel = Selected();
  if (sel.empty()) return;
  // Nothing is deleted without a Confirm that answers yes.
  if (!Confirm || !Confirm(tr("Are you sure you want to remove %1 from your system ?").arg(tr("the selected attachments"))))
    return;
  if (!editMode_) {
    // View mode: the store's bytes go; the records stay.
    try {
      // Stops at the first failure; the items before it are already cleared. The list is not
      // rebuilt.
      for (int i : sel) set_->DeleteAttachmentData(i);
    } catch (const std::exception& e) {
      if (ShowError) ShowError(QString::fromUtf8(e.what()));
    }
    return;
  }
  std::vector<size_t> rows;
  for (int i : sel) rows.push_back(listed_.at(static_cast<size_t>(i)));
  // Erasing from the highest index down keeps the lower indexes valid. Example: listed_ [0, 2]
  // with set indexes 0 and 1 selected gives rows [2, 0], erased in that order.
  std::sort(rows.rbegin(), rows.rend());
  for (size_t r : rows) items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(r));
  Rebuild();
  emit edited();
}

void TEditAttachments::SetLargeIcons(bool large) {
  (cfg_.EMailGUI.AttsOnTab ? cfg_.EMailGUI.AttFullLargeIcons : cfg_.EMailGUI.AttBtmLargeIcons) = large;
  Place();
}

void TEditAttachments::SetOnTab(bool onTab) {
  // Writes the configuration; Place then moves the view to the matching page.
  cfg_.EMailGUI.AttsOnTab = onTab;
  Place();
}

}  // namespace velmor::ui::editor
