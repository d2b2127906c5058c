/*
 * Tool button that is auto-raised from the start. After the normal painting, it adds a one-pixel
 * shadow line along its bottom edge and up its right edge whenever DrawsEdge holds.
 */
#include "ui/panels/ExtSpeedButton.h"

#include <QPainter>

namespace velmor::ui {

TExtSpeedButton::TExtSpeedButton(QWidget* parent) : QToolButton(parent) { setAutoRaise(true); }

void TExtSpeedButton::SetAlwaysBordered(bool on) {
  alwaysBordered_ = on;
  update();
}

bool TExtSpeedButton::DrawsEdge() const {
  const bool up = !isDown() && !isChecked();
  // The edge appears only on an auto-raised button with the flag on, and then while it is neither
  // pressed nor checked, or at any time while it is disabled.
  return autoRaise() && alwaysBordered_ && (up || !isEnabled());
}

void TExtSpeedButton::paintEvent(QPaintEvent* event) {
  QToolButton::paintEvent(event);
  if (!DrawsEdge()) return;
  QPainter p(this);
  const QColor shadow = palette().color(QPalette::Dark);
  p.fillRect(QRect(0, height() - 1, width(), 1), shadow);
  p.fillRect(QRect(width() - 1, 0, 1, height()), shadow);
}

}  // namespace velmor::ui
