// The window's menu bar menu with this title, made at the end of the bar
// when there is none yet (commands added by several parts of the program
// share one menu).
#pragma once

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace velmor::ui {

inline QMenu& MenuNamed(QMainWindow& window, const QString& title) {
  for (QAction* a : window.menuBar()->actions())
    if (QMenu* m = a->menu(); m && m->title() == title) return *m;
  return *window.menuBar()->addMenu(title);
}

}  // namespace velmor::ui
