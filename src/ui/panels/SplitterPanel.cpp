/*
 * Splitter panels form a tree: each registers with a splitter-panel parent, and that parent writes
 * the child's position_, size_ and wanted_ whenever it lays the children out. The arrangement is
 * decided lazily from the first two children, Children() sorts them by position, and LayOut feeds
 * the visible ones to LayoutSplit and turns the spans into geometry. A drag runs press, moves,
 * release. The press picks the pane before the bar, and each move clamps the offset and then
 * either resizes at once (spContent) or moves a drawn TDragBar. The release commits the new size
 * and emits barDragged.
 */
#include "ui/panels/SplitterPanel.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace velmor::ui {

namespace {

// The bar that moves while a bar is dragged with spCheckered or spSolid; the
// panes are resized only when the mouse button is released.
class TDragBar final : public QWidget {
public:
  // Mouse events over the drawn bar go to the widgets beneath it, not to this bar.
  TDragBar(QWidget* parent, bool checkered) : QWidget(parent), checkered_(checkered) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

protected:
  // Fills with the palette's Shadow colour, in a dense pattern for spCheckered and solid
  // otherwise.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QBrush(palette().color(QPalette::Shadow), checkered_ ? Qt::Dense4Pattern : Qt::SolidPattern));
  }

private:
  bool checkered_;
};

// Both helpers keep the order of counted, so index i in the result is counted[i].
std::vector<TSplitPane> PanesOf(const std::vector<TSplitterPanel*>& counted) {
  std::vector<TSplitPane> panes;
  panes.reserve(counted.size());
  for (TSplitterPanel* c : counted) panes.push_back({c->WantedSize(), c->MinimumSize()});
  return panes;
}

std::vector<TSplitSpan> SpansOf(const std::vector<TSplitterPanel*>& counted) {
  std::vector<TSplitSpan> spans;
  spans.reserve(counted.size());
  for (TSplitterPanel* c : counted) spans.push_back({c->Position(), c->Size()});
  return spans;
}

}  // namespace

// Starts without an outer bevel; FollowParent registers the panel at once when it is created
// inside a splitter panel.
TSplitterPanel::TSplitterPanel(QWidget* parent) : TCustomAdvancedPanel(parent) {
  SetBevelOuter(TPanelBevel{});
  resize(145, 145);
  setMouseTracking(true);
  FollowParent();
}

TSplitterPanel::~TSplitterPanel() {
  // The children are destroyed after this part of the object: they must not
  // report back to it.
  destroying_ = true;
  for (TSplitterPanel* c : children_) c->registeredWith_ = nullptr;
  children_.clear();
  // Leaving its own parent makes that parent lay out its remaining children again.
  if (registeredWith_) registeredWith_->Unregister(this);
}

// Example: 300 becomes 255 and -1 becomes 0.
void TSplitterPanel::SetBarWidth(int width) {
  barWidth_ = std::clamp(width, 0, 255);
  LayOut();
}

// The minimum governs this panel as a child, so it is the parent that lays out again.
void TSplitterPanel::SetMinimumSize(int size) {
  minimumSize_ = std::max(0, size);
  LayOutParent();
}

void TSplitterPanel::SetWantedSize(int size) {
  wanted_ = size;
  LayOutParent();
}

// wanted_ below 0 means unset; the current size stands in until LayOut stores one.
int TSplitterPanel::WantedSize() const { return wanted_ >= 0 ? wanted_ : Size(); }

// Reads the parent's arrangement_ without deciding it, so an undetermined parent still gives -1.
int TSplitterPanel::Position() const {
  TSplitterPanel* parent = registeredWith_;
  if (!parent) return -1;
  const TArrangement a = parent->arrangement_;
  if (a != TArrangement::SideBySide && a != TArrangement::Stacked) return -1;
  // position_ is what the parent's last LayOut set; before any layout the geometry relative to the
  // content rectangle is used.
  if (position_ >= 0) return position_;
  const QRect content = parent->ContentRect();
  return a == TArrangement::SideBySide ? x() - content.left() : y() - content.top();
}

int TSplitterPanel::Size() const {
  TSplitterPanel* parent = registeredWith_;
  if (!parent) return -1;
  const TArrangement a = parent->arrangement_;
  if (a != TArrangement::SideBySide && a != TArrangement::Stacked) return -1;
  if (size_ >= 0) return size_;
  return a == TArrangement::SideBySide ? width() : height();
}

// A child registered twice is ignored. A new child unsorts the list, and the arrangement stays
// undetermined until a second child lets Arrangement() decide it.
void TSplitterPanel::Register(TSplitterPanel* child) {
  if (std::find(children_.begin(), children_.end(), child) != children_.end()) return;
  children_.push_back(child);
  child->registeredWith_ = this;
  sorted_ = false;
  if (arrangement_ == TArrangement::None) arrangement_ = TArrangement::Undetermined;
}

void TSplitterPanel::Unregister(TSplitterPanel* child) {
  children_.erase(std::remove(children_.begin(), children_.end(), child), children_.end());
  child->registeredWith_ = nullptr;
  // The drag ends here when its pane leaves, so later mouse events do not act on a pane that is
  // gone.
  if (child == dragChild_) {
    dragging_ = false;
    dragChild_ = nullptr;
    if (dragBar_) dragBar_->hide();
  }
  // With no children left, the next children decide the arrangement afresh.
  if (children_.empty()) arrangement_ = TArrangement::None;
  if (!destroying_) LayOut();
}

// Runs at construction and on each ParentChange; qobject_cast gives nullptr for a parent of
// another type, which leaves the panel unregistered.
void TSplitterPanel::FollowParent() {
  auto* parent = qobject_cast<TSplitterPanel*>(parentWidget());
  if (parent == registeredWith_) return;
  if (registeredWith_) registeredWith_->Unregister(this);
  // Position and size are read from the geometry again under the new parent; the wanted size is
  // kept.
  position_ = size_ = -1;
  if (parent) parent->Register(this);
}

void TSplitterPanel::LayOutParent() {
  if (registeredWith_) registeredWith_->LayOut();
}

// Equal left and top edges leave the arrangement undetermined, and then Position, Size and LayOut
// do nothing. Once decided, it stays until all children are gone.
TSplitterPanel::TArrangement TSplitterPanel::Arrangement() {
  if (arrangement_ == TArrangement::Undetermined && children_.size() >= 2) {
    const QWidget* a = children_[0];
    const QWidget* b = children_[1];
    if (a->x() != b->x())
      arrangement_ = TArrangement::SideBySide;
    else if (a->y() != b->y())
      arrangement_ = TArrangement::Stacked;
  }
  return arrangement_;
}

// The order is sorted once and kept until Register adds a child, since LayOut gives spans in the
// same order it reads them.
const std::vector<TSplitterPanel*>& TSplitterPanel::Children() {
  Arrangement();
  if (!sorted_ && (arrangement_ == TArrangement::SideBySide || arrangement_ == TArrangement::Stacked)) {
    // Passes over neighbouring pairs until one swaps nothing.
    bool swapped = true;
    // Swaps only neighbours that are out of order, so children at equal positions keep their
    // registration order.
    while (swapped) {
      swapped = false;
      for (size_t i = 1; i < children_.size(); ++i)
        if (children_[i]->Position() < children_[i - 1]->Position()) {
          std::swap(children_[i], children_[i - 1]);
          swapped = true;
        }
    }
    sorted_ = true;
  }
  return children_;
}

// Hidden children take no space and get no bar; their position_ and size_ stay from the last
// layout.
std::vector<TSplitterPanel*> TSplitterPanel::Counted() {
  std::vector<TSplitterPanel*> counted;
  for (TSplitterPanel* c : Children())
    if (c->isVisibleTo(this)) counted.push_back(c);
  return counted;
}

int TSplitterPanel::SplitLength() {
  const QRect content = ContentRect();
  switch (Arrangement()) {
    case TArrangement::SideBySide: return content.width();
    case TArrangement::Stacked: return content.height();
    default: return 0;
  }
}

void TSplitterPanel::LayOut() {
  const TArrangement a = Arrangement();
  if (a != TArrangement::SideBySide && a != TArrangement::Stacked) return;
  const std::vector<TSplitterPanel*> counted = Counted();
  // A wanted size read from the first geometry is kept from then on, so that
  // squeezing the window and widening it again brings the panes back.
  for (TSplitterPanel* c : counted)
    if (c->wanted_ < 0) c->wanted_ = c->WantedSize();
  // Because spans come back in counted order, each span goes to the pane at the same index.
  const std::vector<TSplitSpan> spans = LayoutSplit(SplitLength(), barWidth_, PanesOf(counted));
  const QRect content = ContentRect();
  for (size_t i = 0; i < counted.size(); ++i) {
    TSplitterPanel* c = counted[i];
    c->position_ = spans[i].position;
    c->size_ = spans[i].size;
    if (a == TArrangement::SideBySide)
      c->setGeometry(content.left() + c->position_, content.top(), std::max(0, c->size_), content.height());
    else
      c->setGeometry(content.left(), content.top() + c->position_, content.width(), std::max(0, c->size_));
  }
  update();
}

// LayOut runs after the base class's realign, so the children's geometry it sets is the last one
// applied.
void TSplitterPanel::Realign() {
  TCustomAdvancedPanel::Realign();
  LayOut();
}

// On a resize the wanted sizes are kept, so the last visible pane takes up the change.
void TSplitterPanel::SizeChanged() { LayOut(); }

// Showing or hiding a pane lays its parent out again, so the other panes take up or give back its
// space. Every event still goes to the base class.
bool TSplitterPanel::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::ParentChange: FollowParent(); break;
    case QEvent::ShowToParent:
    case QEvent::HideToParent: LayOutParent(); break;
    default: break;
  }
  return TCustomAdvancedPanel::event(event);
}

// Any point in the content rectangle counts; which bar it is comes from PaneBeforeBar afterwards.
bool TSplitterPanel::OverBar(const QPoint& p) {
  return Arrangement() != TArrangement::None && ContentRect().contains(p, true);
}

int TSplitterPanel::OffsetOf(const QPoint& p) {
  const QRect content = ContentRect();
  return arrangement_ == TArrangement::SideBySide ? p.x() - content.left() : p.y() - content.top();
}

// end is the content offset where the bar starts, that is, the end of the dragged pane.
void TSplitterPanel::ShowDragBar(int end) {
  // The bar is created on first use, and checkered or solid is chosen at that moment.
  if (!dragBar_) dragBar_ = new TDragBar(this, barStyle_ == TSplittBarStyle::spCheckered);
  const QRect content = ContentRect();
  if (arrangement_ == TArrangement::SideBySide)
    dragBar_->setGeometry(content.left() + end, content.top(), barWidth_, content.height());
  else
    dragBar_->setGeometry(content.left(), content.top() + end, content.width(), barWidth_);
  // Raised so that it is drawn above the children it crosses.
  dragBar_->raise();
  dragBar_->show();
}

void TSplitterPanel::mousePressEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  const TArrangement a = Arrangement();
  if (event->button() != Qt::LeftButton || !OverBar(p) ||
      (a != TArrangement::SideBySide && a != TArrangement::Stacked)) {
    TCustomAdvancedPanel::mousePressEvent(event);
    return;
  }
  const std::vector<TSplitterPanel*> counted = Counted();
  const int offset = OffsetOf(p);
  const int index = PaneBeforeBar(SpansOf(counted), offset);
  // An offset before the first pane's start finds no pane, and the press is then dropped.
  if (index < 0) return;
  dragging_ = true;
  startOffset_ = currentOffset_ = offset;
  dragChild_ = counted[static_cast<size_t>(index)];
  // The pane's end is where its bar begins; the drawn bar moves from there.
  dragChildEnd_ = dragChild_->Position() + dragChild_->Size();
  // With spContent no bar is drawn and the panes follow the mouse directly.
  if (barStyle_ != TSplittBarStyle::spContent) ShowDragBar(dragChildEnd_);
  // Qt keeps the mouse with this panel until the button is released; the
  // offsets are confined to the content rectangle by the clamping.
}

// Outside a drag only the cursor changes. A side-by-side split uses cursorVert_, because the bar
// between the panes stands vertically.
void TSplitterPanel::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if (!dragging_) {
    if (OverBar(p) && (arrangement_ == TArrangement::SideBySide || arrangement_ == TArrangement::Stacked))
      setCursor(arrangement_ == TArrangement::SideBySide ? cursorVert_ : cursorHorz_);
    else
      unsetCursor();
    return;
  }
  const std::vector<TSplitterPanel*> counted = Counted();
  const auto it = std::find(counted.begin(), counted.end(), dragChild_);
  // A move is ignored while the dragged pane is hidden.
  if (it == counted.end()) return;
  const int index = static_cast<int>(it - counted.begin());
  const int offset =
      ClampDragOffset(OffsetOf(p), startOffset_, index, SplitLength(), barWidth_, SpansOf(counted), PanesOf(counted));
  if (offset == currentOffset_) return;
  // The clamp is computed from the current spans, so with spContent each live layout moves its
  // limits along.
  if (barStyle_ == TSplittBarStyle::spContent) {
    dragChild_->wanted_ = dragChild_->Size() + (offset - startOffset_);
    LayOut();
    // With startOffset_ moved up, each move adds only its own step. Example: size 40, start 43,
    // offset 50 gives wanted 47, then the next move starts from 50.
    startOffset_ = offset;
  } else {
    // The drawn bar moves by the whole distance from the press, because startOffset_ stays put.
    ShowDragBar(dragChildEnd_ + (offset - startOffset_));
  }
  currentOffset_ = offset;
}

void TSplitterPanel::mouseReleaseEvent(QMouseEvent* event) {
  if (!dragging_ || event->button() != Qt::LeftButton) {
    TCustomAdvancedPanel::mouseReleaseEvent(event);
    return;
  }
  // With spContent the panes already have their sizes, so only the drawn styles commit here. They
  // use the total distance, because the pane's size did not change during the drag.
  if (barStyle_ != TSplittBarStyle::spContent) {
    if (dragBar_) dragBar_->hide();
    // Checked against all children, not only visible ones, so a pane hidden during the drag still
    // keeps its new wanted size.
    if (std::find(children_.begin(), children_.end(), dragChild_) != children_.end()) {
      dragChild_->wanted_ = dragChild_->Size() + (currentOffset_ - startOffset_);
      LayOut();
    }
  }
  dragging_ = false;
  dragChild_ = nullptr;
  // Emitted for every style, once the panes have their final sizes.
  emit barDragged();
}

}  // namespace velmor::ui
