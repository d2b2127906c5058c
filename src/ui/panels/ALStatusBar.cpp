/*
 * Status bar that names itself "StatusBar" and emits doubleClicked on a left-button double click,
 * then lets QStatusBar handle the event as usual.
 */
#include "ui/panels/ALStatusBar.h"

#include <QMouseEvent>

namespace velmor::ui {

TALStatusBar::TALStatusBar(QWidget* parent) : QStatusBar(parent) { setObjectName(QStringLiteral("StatusBar")); }

void TALStatusBar::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit doubleClicked();
  QStatusBar::mouseDoubleClickEvent(event);
}

}  // namespace velmor::ui
