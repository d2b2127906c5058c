/*
 * Strip of fixed 8-pixel height whose button rectangle comes from HiderButtonLeft and
 * kHiderButtonWidth. Mouse tracking keeps over_ current for the hover face. A press on the button
 * sets pressed_, and clicked is emitted only when the release also lands on the button. Tooltips
 * are shown only over the button. Painting draws the grooves either side of the button, then the
 * button's bevel, then two arrows whose direction follows isHidden_.
 */
#include "ui/panels/Hider.h"

#include "ui/panels/PanelGeometry.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QToolTip>

namespace velmor::ui {

namespace {
constexpr int kStripHeight = 8;
}

THider::THider(QWidget* parent) : QWidget(parent) {
  // Tracking delivers move events without a button held, which SetOver needs for the hover state.
  setMouseTracking(true);
  setFixedHeight(kStripHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize THider::sizeHint() const { return {kHiderButtonWidth + 20, kStripHeight}; }

void THider::SetIsHidden(bool hidden) {
  // An unchanged value causes no repaint.
  if (isHidden_ == hidden) return;
  isHidden_ = hidden;
  update();
}

QRect THider::ButtonRect() const { return {HiderButtonLeft(width()), 0, kHiderButtonWidth, height()}; }

void THider::SetOver(bool over) {
  if (over_ == over) return;
  over_ = over;
  // Hover changes affect only the button, so only its rectangle is repainted.
  update(ButtonRect());
}

bool THider::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    if (ButtonRect().contains(help->pos()))
      QToolTip::showText(help->globalPos(), toolTip(), this, ButtonRect());
    else
      QToolTip::hideText();
    // The tooltip event is always consumed. Passing the button's rectangle makes Qt hide the tip
    // once the pointer leaves it.
    return true;
  }
  return QWidget::event(event);
}

void THider::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPalette& pal = palette();
  p.fillRect(rect(), pal.color(QPalette::Button));
  const QRect button = ButtonRect();
  // The groove left and right of the button.
  for (const QRect& part : {QRect(0, 0, button.left(), height()), QRect(button.right() + 1, 0, width(), height())}) {
    // A side with no room, such as when the button touches an edge, gets no groove; the groove
    // itself is a dark row at y 2 over a light row at y 3.
    if (part.width() <= 0) continue;
    p.fillRect(QRect(part.left(), 2, part.width(), 1), pal.color(QPalette::Dark));
    p.fillRect(QRect(part.left(), 3, part.width(), 1), pal.color(QPalette::Light));
  }
  // The button: raised, sunken while held; shadow face while the mouse is over it.
  p.fillRect(button, over_ ? pal.color(QPalette::Dark) : pal.color(QPalette::Button));
  const QColor topLeft = pressed_ ? pal.color(QPalette::Shadow) : pal.color(QPalette::Light);
  const QColor bottomRight = pressed_ ? pal.color(QPalette::Light) : pal.color(QPalette::Shadow);
  // The top and left edges take topLeft and the bottom and right take bottomRight, so swapping the
  // colours while pressed_ makes the button look sunken.
  p.fillRect(QRect(button.left(), 0, button.width(), 1), topLeft);
  p.fillRect(QRect(button.left(), 0, 1, height()), topLeft);
  p.fillRect(QRect(button.left(), height() - 1, button.width(), 1), bottomRight);
  p.fillRect(QRect(button.right(), 0, 1, height()), bottomRight);
  // Two three-pixel arrows at 8 and 110 pixels from the button's left edge.
  p.setPen(pal.color(QPalette::ButtonText));
  const int mid = height() / 2;
  for (int at : {8, 110}) {
    const int x = button.left() + at;
    for (int row = 0; row < 3; ++row) {
      // Up: the tip on top; down: the tip at the bottom.
      const int y = isHidden_ ? mid - 1 + row : mid + 1 - row;
      // Row 0 is one pixel at x + 2 and row 2 spans x to x + 4, giving a five-pixel base.
      p.drawLine(x + 2 - row, y, x + 2 + row, y);
    }
  }
}

void THider::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && ButtonRect().contains(event->position().toPoint())) {
    pressed_ = true;
    update(ButtonRect());
  }
}

void THider::mouseReleaseEvent(QMouseEvent* event) {
  // A release acts only after a press on the button; releasing off the button clears the pressed
  // face without a click.
  if (event->button() != Qt::LeftButton || !pressed_) return;
  pressed_ = false;
  update(ButtonRect());
  if (ButtonRect().contains(event->position().toPoint())) emit clicked();
}

void THider::mouseMoveEvent(QMouseEvent* event) { SetOver(ButtonRect().contains(event->position().toPoint())); }

// Leaving the strip always clears the hover face, even without a last move event.
void THider::leaveEvent(QEvent*) { SetOver(false); }

}  // namespace velmor::ui
