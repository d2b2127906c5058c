/*
 * Keeps a "Window" menu in step with a set of tracked windows. Track registers a window, filters
 * its events and listens for its destruction, and each of these triggers asks RebuildLater for a
 * deferred Rebuild. Rebuild drops destroyed windows, clears the menu and adds one action per
 * listed window, grouped by kind, and each action brings its window forward. Non-progress windows
 * also get their own task-list entry, both when they are tracked while visible and on every Show.
 */
#include "ui/panels/WindowMenu.h"

#include <QEvent>
#include <QMenu>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace velmor::ui {

void BringForward(QWidget& window) {
  // Only the minimised bit is cleared, so a window that was maximised before being minimised comes
  // back maximised.
  if (window.isMinimized()) window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
  window.show();
  window.raise();
  window.activateWindow();
}

void GiveTaskbarEntry(QWidget& window) {
  // A child widget shares its parent's native window; windowHandle is null until the native window
  // exists, and in that case nothing changes.
  if (!window.isWindow()) return;
  if (QWindow* native = window.windowHandle()) native->setTransientParent(nullptr);
}

TWindowMenu::TWindowMenu(QMenu& menu, QObject* parent) : QObject(parent), menu_(menu) { Rebuild(); }

void TWindowMenu::Track(QWidget& window, TKind kind) {
  tracked_.push_back({&window, kind});
  window.installEventFilter(this);
  connect(&window, &QObject::destroyed, this, [this] { RebuildLater(); });
  // A window that is already visible has had its Show event, so it gets its entry here instead.
  if (kind != TKind::Progress && window.isVisible()) GiveTaskbarEntry(window);
  Rebuild();
}

bool TWindowMenu::Listed(const TTracked& t) const {
  if (!t.window) return false;
  switch (t.kind) {
    case TKind::Find: return true;  // while it exists
    case TKind::Progress:
    case TKind::Editor: return t.window->isVisible();
  }
  return false;
}

void TWindowMenu::Rebuild() {
  rebuildQueued_ = false;
  // A QPointer reads null once its window is destroyed; such entries are removed before the menu
  // is filled.
  tracked_.erase(std::remove_if(tracked_.begin(), tracked_.end(), [](const TTracked& t) { return !t.window; }),
                 tracked_.end());
  menu_.clear();
  auto add = [this](QWidget* w, const QString& caption) {
    // Captions come from mail subjects: no "&" shortcuts taken from them.
    QAction* a = menu_.addAction(QString(caption).replace(QLatin1Char('&'), QLatin1String("&&")));
    // The window is the connection's context object, so the connection ends when the window is
    // destroyed.
    connect(a, &QAction::triggered, w, [w] { BringForward(*w); });
  };
  // The outer loop over kinds sets the menu order: the find entry first, then progress, then
  // editors in the order they were tracked.
  for (TKind kind : {TKind::Find, TKind::Progress, TKind::Editor})
    for (const TTracked& t : tracked_) {
      if (t.kind != kind || !Listed(t)) continue;
      if (kind == TKind::Find)
        add(t.window, tr("Find EMail"));
      else if (kind == TKind::Progress)
        add(t.window, tr("Communication progress"));
      else
        add(t.window, t.window->windowTitle());
    }
  // With no entries, the menu's own item in the menu bar is greyed out.
  menu_.menuAction()->setEnabled(!menu_.isEmpty());
}

void TWindowMenu::RebuildLater() {
  if (rebuildQueued_) return;
  rebuildQueued_ = true;
  // Shows, hides, title changes and destruction can arrive in bursts; the flag makes a burst end
  // in one Rebuild from the event loop. The deferral also lets a destroyed window finish going
  // away before its entry is dropped.
  QTimer::singleShot(0, this, [this] { Rebuild(); });
}

bool TWindowMenu::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Show:
      // The native window exists now and is mapped right after this event.
      for (const TTracked& t : tracked_)
        if (t.window == watched && t.kind != TKind::Progress) GiveTaskbarEntry(*t.window);
      RebuildLater();
      break;
    case QEvent::Hide:
    case QEvent::Close:
    case QEvent::WindowTitleChange: RebuildLater(); break;
    default: break;
  }
  // The base call lets every event through; the filter only observes.
  return QObject::eventFilter(watched, event);
}

}  // namespace velmor::ui
