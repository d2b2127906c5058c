/*
 * Builds the splitter tree: the main panel holds the folder pane and the list area, and the list
 * area holds the list pane (with the show hider), the preview pane (with the hide hider) and the
 * edit pane. Docking an editor hides the preview and records that in previewWanted_, and can also
 * hide the list; Undock restores both. An event filter on the preview pane, the list area and the
 * docked editor keeps the show hider, the list's size and the dock in step. bottomHeight_ holds
 * the height wanted below the list, bar included, and FitList derives the list pane's wanted size
 * from it.
 */
#include "ui/panels/MainPanels.h"

#include "ui/panels/Hider.h"
#include "ui/panels/SplitterPanel.h"

#include <QEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace velmor::ui {

namespace {

// No margins or spacing, so the pane's widget fills the pane.
QVBoxLayout* PaneLayout(QWidget& pane) {
  auto* layout = new QVBoxLayout(&pane);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  return layout;
}

}  // namespace

TMainPanels::TMainPanels(QWidget& folderView, QWidget& listView, QObject* parent) : QObject(parent) {
  main_ = new TSplitterPanel;
  main_->setObjectName(QStringLiteral("MainPanel"));
  // The first two children decide the arrangement by their edges: the
  // folder pane left of the list area, the list pane over the preview pane.
  folderPane_ = new TSplitterPanel(main_);
  folderPane_->setObjectName(QStringLiteral("FolderPane"));
  folderPane_->setGeometry(0, 0, 150, 145);
  folderPane_->SetMinimumSize(60);
  PaneLayout(*folderPane_)->addWidget(&folderView);

  listArea_ = new TSplitterPanel(main_);
  listArea_->setObjectName(QStringLiteral("ListArea"));
  listArea_->setGeometry(153, 0, 145, 145);
  listArea_->SetMinimumSize(120);

  listPane_ = new TSplitterPanel(listArea_);
  listPane_->setObjectName(QStringLiteral("ListPane"));
  listPane_->setGeometry(0, 0, 145, 100);
  listPane_->SetMinimumSize(40);
  QVBoxLayout* listLayout = PaneLayout(*listPane_);
  listLayout->addWidget(&listView);
  hiderShow_ = new THider;
  hiderShow_->setObjectName(QStringLiteral("HiderShow"));
  hiderShow_->setToolTip(tr("Show EMail Preview Panel"));
  // The preview starts hidden, so this hider's arrows point up.
  hiderShow_->SetIsHidden(true);
  listLayout->addWidget(hiderShow_);

  previewPane_ = new TSplitterPanel(listArea_);
  previewPane_->setObjectName(QStringLiteral("PreviewPane"));
  previewPane_->setGeometry(0, 103, 145, 42);
  previewPane_->SetMinimumSize(40);
  hiderHide_ = new THider;
  hiderHide_->setObjectName(QStringLiteral("HiderHide"));
  hiderHide_->setToolTip(tr("Hide EMail Preview Panel"));
  PaneLayout(*previewPane_)->addWidget(hiderHide_);
  previewPane_->hide();

  // Below the preview pane, so that in the split it comes after the list.
  editPane_ = new TSplitterPanel(listArea_);
  editPane_->setObjectName(QStringLiteral("EditPane"));
  editPane_->setGeometry(0, 148, 145, 42);
  // A docked editor is never lower than an editor window may be.
  editPane_->SetMinimumSize(kDockedMinimum);
  PaneLayout(*editPane_);
  editPane_->hide();

  previewPane_->installEventFilter(this);
  listArea_->installEventFilter(this);
  // The hide button sets the user flag and hides the pane. The show button clears the flag before
  // showing the pane, so the preview pane's ShowToParent filtering sees the new state.
  connect(hiderHide_, &THider::clicked, this, [this] { SetPreviewHiddenByUser(true); });
  connect(hiderShow_, &THider::clicked, this, [this] {
    SetPreviewHiddenByUser(false);
    previewPane_->show();
  });
  // A bar drag stores the bottom pane's size plus the bar width (for example 120 + 3 = 123) and
  // reports it. The drag is ignored while the list is hidden, because the editor then stands in
  // place of the list.
  connect(listArea_, &TSplitterPanel::barDragged, this, [this] {
    TSplitterPanel* bottom = editPane_->isVisibleTo(listArea_) ? editPane_ : previewPane_;
    if (!listPane_->isVisibleTo(listArea_)) return;
    bottomHeight_ = bottom->Size() + listArea_->BarWidth();
    emit bottomHeightChanged(bottomHeight_);
  });
}

void TMainPanels::Dock(QWidget& editor, bool inPlaceOfList) {
  // Docking a different editor undocks the current one first; docking the same editor again keeps
  // its state.
  if (docked_ && docked_ != &editor) Undock();
  // A preview that is visible at the first dock is hidden and remembered, so Undock can bring it
  // back.
  if (!docked_ && !previewPane_->isHidden()) {
    previewWanted_ = true;
    previewPane_->hide();
  }
  docked_ = nullptr;  // the events of the move below are not the editor leaving
  inPlaceOfList_ = inPlaceOfList;
  if (editor.parentWidget() != editPane_) editor.setParent(editPane_);
  // The editor is added to the layout only once, however often it is docked.
  if (editPane_->layout()->indexOf(&editor) < 0) editPane_->layout()->addWidget(&editor);
  hiderShow_->hide();
  listPane_->setVisible(!inPlaceOfList);
  editPane_->show();
  editor.show();
  docked_ = &editor;
  FitList();
  editor.installEventFilter(this);
  // UniqueConnection keeps repeated docks of the same editor from stacking destroyed connections.
  connect(&editor, &QObject::destroyed, this, &TMainPanels::Undock, Qt::UniqueConnection);
}

void TMainPanels::Undock() {
  // An editor being destroyed has left its pointer already.
  if (!docked_ && editPane_->isHidden()) return;
  if (QWidget* editor = docked_) {
    docked_ = nullptr;
    editor->removeEventFilter(this);
    disconnect(editor, &QObject::destroyed, this, &TMainPanels::Undock);
    editPane_->layout()->removeWidget(editor);
  }
  editPane_->hide();
  listPane_->show();
  // The preview returns only if docking hid it and the user has not hidden it since.
  if (previewWanted_ && !hiddenByUser_) previewPane_->show();
  previewWanted_ = false;
  UpdateHiderShow();
  FitList();
  emit dockedClosed();
}

// The show hider is visible only while the preview is hidden and no editor is docked.
void TMainPanels::UpdateHiderShow() { hiderShow_->setVisible(previewPane_->isHidden() && !docked_); }

int TMainPanels::FolderWidth() const { return folderPane_->WantedSize(); }

void TMainPanels::SetFolderWidth(int width) { folderPane_->SetWantedSize(std::max(width, folderPane_->MinimumSize())); }

void TMainPanels::SetBottomHeight(int height) {
  // The height never drops below the preview's minimum plus the bar: with a minimum of 40 and a
  // bar of 3, a request of 10 stores 43.
  bottomHeight_ = std::max(height, previewPane_->MinimumSize() + listArea_->BarWidth());
  FitList();
}

void TMainPanels::SetPreviewHiddenByUser(bool hidden) {
  if (hidden) previewWanted_ = false;
  if (hiddenByUser_ != hidden) {
    hiddenByUser_ = hidden;
    emit previewHiddenByUserChanged(hidden);
  }
  if (hidden) previewPane_->hide();
}

void TMainPanels::FitList() {
  // The list keeps the list area's length less the preview's (or the docked
  // editor's) height.
  const int length = listArea_->SplitLength();
  int bottom = bottomHeight_;
  // An editor docked below the list needs at least its own minimum plus the bar.
  if (docked_ && !inPlaceOfList_) bottom = std::max(bottom, editPane_->MinimumSize() + listArea_->BarWidth());
  // A length of 0 (not yet laid out) leaves the list as it is. With a length of 400 and a bottom
  // of 123, the list wants 277; a bottom of 390 is clamped to the list's minimum.
  if (length > 0) listPane_->SetWantedSize(std::max(listPane_->MinimumSize(), length - bottom));
}

bool TMainPanels::eventFilter(QObject* watched, QEvent* event) {
  if (watched == previewPane_ && event->type() == QEvent::ShowToParent && docked_) {
    // The preview keeps following the list's focus, but stays out of sight
    // while an editor is docked.
    previewWanted_ = true;
    previewPane_->hide();
    // Returning true swallows the show event after the pane has been hidden again.
    return true;
  }
  if (docked_ && watched == docked_.data() && event->type() == QEvent::HideToParent) {
    Undock();
    // The editor being hidden undocks it, and the event still goes on to the default filter.
    return QObject::eventFilter(watched, event);
  }
  if (watched == previewPane_ && (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)) {
    UpdateHiderShow();
    // The list is refitted only when the preview becomes visible.
    if (!previewPane_->isHidden()) FitList();
  } else if (watched == listArea_ && event->type() == QEvent::Resize) {
    FitList();
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace velmor::ui
