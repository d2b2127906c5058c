#include "ui/panels/MainPanels.h"

#include "ui/panels/Hider.h"
#include "ui/panels/SplitterPanel.h"

#include <QEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace velmor::ui {

namespace {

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

  previewPane_->installEventFilter(this);
  listArea_->installEventFilter(this);
  connect(hiderHide_, &THider::clicked, this, [this] { SetPreviewHiddenByUser(true); });
  connect(hiderShow_, &THider::clicked, this, [this] {
    SetPreviewHiddenByUser(false);
    previewPane_->show();
  });
  connect(listArea_, &TSplitterPanel::barDragged, this,
          [this] { bottomHeight_ = previewPane_->Size() + listArea_->BarWidth(); });
}

int TMainPanels::FolderWidth() const { return folderPane_->WantedSize(); }

void TMainPanels::SetFolderWidth(int width) { folderPane_->SetWantedSize(std::max(width, folderPane_->MinimumSize())); }

void TMainPanels::SetBottomHeight(int height) {
  bottomHeight_ = std::max(height, previewPane_->MinimumSize() + listArea_->BarWidth());
  FitList();
}

void TMainPanels::SetPreviewHiddenByUser(bool hidden) {
  if (hiddenByUser_ != hidden) {
    hiddenByUser_ = hidden;
    emit previewHiddenByUserChanged(hidden);
  }
  if (hidden) previewPane_->hide();
}

void TMainPanels::FitList() {
  // The list keeps the list area's length less the preview's height.
  const int length = listArea_->SplitLength();
  if (length > 0) listPane_->SetWantedSize(std::max(listPane_->MinimumSize(), length - bottomHeight_));
}

bool TMainPanels::eventFilter(QObject* watched, QEvent* event) {
  if (watched == previewPane_ && (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)) {
    hiderShow_->setVisible(previewPane_->isHidden());
    if (!previewPane_->isHidden()) FitList();
  } else if (watched == listArea_ && event->type() == QEvent::Resize) {
    FitList();
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace velmor::ui
