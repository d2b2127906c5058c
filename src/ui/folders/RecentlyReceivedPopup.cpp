#include "ui/folders/RecentlyReceivedPopup.h"

#include "store/RecentlyReceived.h"
#include "ui/Icons.h"
#include "ui/folders/RecentlyReceivedModel.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace velmor::ui::folders {

QString TRecentlyReceivedPopup::KeepAllText(bool down) {
  return down ? tr("Remember all items after closing Velmor; click here to change")
              : tr("Clean up after closing Velmor; click here to change");
}

TRecentlyReceivedPopup::TRecentlyReceivedPopup(TRecentlyReceived& list, TMMemTree& view, TRRSettings& settings,
                                               std::function<void()> saved, QWidget* parent)
    : QFrame(parent, Qt::Popup), list_(list), settings_(settings), saved_(std::move(saved)) {
  setObjectName(QStringLiteral("RecentlyReceivedPopup"));
  setFrameShape(QFrame::StyledPanel);
  // A click outside (also on the toolbar button) only closes the popup.
  setAttribute(Qt::WA_NoMouseReplay);
  model_ = new TRecentlyReceivedModel(view, this);
  view_ = new QTreeView;
  view_->setModel(model_);
  view_->setRootIsDecorated(false);
  view_->setUniformRowHeights(true);
  view_->setAlternatingRowColors(true);
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->setTextElideMode(Qt::ElideRight);
  QHeaderView* header = view_->header();
  header->setStretchLastSection(false);
  for (int c = 0; c < TRecentlyReceivedModel::ColumnCount; ++c)
    view_->setColumnHidden(c, !TRecentlyReceivedModel::VisibleByDefault(c));
  header->setSectionResizeMode(TRecentlyReceivedModel::LockedColumn, QHeaderView::ResizeToContents);
  header->setSectionResizeMode(TRecentlyReceivedModel::RemoveColumn, QHeaderView::ResizeToContents);
  // The text columns share the popup's width; nothing scrolls sideways.
  for (int c = TRecentlyReceivedModel::SubjectColumn; c < TRecentlyReceivedModel::DateColumn; ++c)
    header->setSectionResizeMode(c, QHeaderView::Stretch);
  header->setSectionResizeMode(TRecentlyReceivedModel::DateColumn, QHeaderView::ResizeToContents);
  view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  keepAll_ = new QToolButton;
  keepAll_->setCheckable(true);
  keepAll_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  keepAll_->setIcon(ThemeIcon({"document-save", "emblem-important"}, QStyle::SP_DialogSaveButton));
  keepAll_->setAutoRaise(true);
  connect(keepAll_, &QToolButton::toggled, this, [this](bool down) { keepAll_->setText(KeepAllText(down)); });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(2);
  layout->addWidget(view_);
  layout->addWidget(keepAll_, 0, Qt::AlignLeft);

  // A click anywhere in a marker column's cell toggles it.
  connect(view_, &QTreeView::clicked, this, [this](const QModelIndex& index) { model_->ToggleMarker(index); });
  connect(view_, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
    if (index.column() == TRecentlyReceivedModel::LockedColumn || index.column() == TRecentlyReceivedModel::RemoveColumn)
      return;
    const qint64 folder = index.data(TRecentlyReceivedModel::FolderRole).toLongLong();
    const qint64 key = index.data(TRecentlyReceivedModel::KeyRole).toLongLong();
    hide();
    emit mailChosen(folder, key);
  });
}

void TRecentlyReceivedPopup::Open(QWidget& button, int listWidth) {
  // A button pushed into the toolbar's overflow menu is not shown: the
  // popup then hangs under the toolbar's right end.
  QWidget& anchor = button.isVisible() || !button.parentWidget() ? button : *button.parentWidget();
  model_->Reload();
  keepAll_->setChecked(settings_.RememberAll);
  keepAll_->setText(KeepAllText(settings_.RememberAll));
  const int rows = settings_.RowCount > 0 ? settings_.RowCount : 10;
  const int rowHeight = std::max(view_->sizeHintForRow(0), view_->fontMetrics().height() + 4);
  const int width = std::max(200, listWidth - 120);
  const int height = rowHeight * rows + 45 + keepAll_->sizeHint().height();
  resize(width, height);
  QPoint topRight = anchor.mapToGlobal(QPoint(anchor.width(), anchor.height()));
  QPoint pos(topRight.x() - width, topRight.y());
  if (const QScreen* screen = anchor.screen()) {
    const QRect area = screen->availableGeometry();
    pos.setX(std::clamp(pos.x(), area.left(), std::max(area.left(), area.right() - width)));
  }
  move(pos);
  show();
  view_->setFocus();
  if (model_->rowCount() > 0) view_->setCurrentIndex(model_->index(0, TRecentlyReceivedModel::SubjectColumn));
}

void TRecentlyReceivedPopup::hideEvent(QHideEvent* event) {
  QFrame::hideEvent(event);
  if (settings_.RememberAll != keepAll_->isChecked()) {
    settings_.RememberAll = keepAll_->isChecked();
    if (saved_) saved_();
  }
  list_.RemoveMarked();
  emit closed();
}

}  // namespace velmor::ui::folders
