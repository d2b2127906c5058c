/*
 * Restores a window's stored size and maximised state and stores them back, reading the normal
 * rectangle even while the window is maximised. TMainWindowPositions restores the main window and
 * its pane sizes when it is constructed. It writes pane changes into the settings as soon as the
 * panes signal them, and it stores everything again when the window's Close event passes its
 * filter.
 */
#include "ui/panels/WindowPositions.h"

#include "app/Cfg.h"
#include "ui/panels/MainPanels.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace velmor::ui {

namespace {

TWindowGeometry GeometryOf(const QWidget& window) {
  const bool maximized = window.isMaximized();
  QRect normal = maximized ? window.normalGeometry() : window.geometry();
  // A window maximised before it was ever shown in its normal state can report an empty normal
  // rectangle; its current geometry is used then.
  if (normal.isEmpty()) normal = window.geometry();
  return {normal.x(), normal.y(), normal.width(), normal.height(), maximized};
}

}  // namespace

void RestoreWindow(QWidget& window, const TCfgFormPos& pos) {
  // The current geometry goes in as the starting point; only the returned width, height and
  // maximised flag are used, so the window keeps its current position.
  const TWindowGeometry g = pos.RestoreWindow(GeometryOf(window));
  QSize size(g.width, g.height);
  const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
  // Example: a stored 2000x1500 on a screen whose free area is 1920x1040 becomes 1920x1040; the
  // window's minimum size is applied afterwards, so it wins over the screen bound.
  if (screen) size = size.boundedTo(screen->availableGeometry().size());
  window.resize(size.expandedTo(window.minimumSize()));
  if (g.maximized)
    window.setWindowState(window.windowState() | Qt::WindowMaximized);
  else
    window.setWindowState(window.windowState() & ~Qt::WindowMaximized);
}

void StoreWindow(const QWidget& window, TCfgFormPos& pos) { pos.StoreWindow(GeometryOf(window)); }

TMainWindowPositions::TMainWindowPositions(QWidget& window, TMainPanels& panels, TCfg& cfg)
    : QObject(&window), window_(window), panels_(panels), cfg_(cfg) {
  // The object is the window's child, so it lives exactly as long as the window it watches.
  window_.installEventFilter(this);
  // Both pane signals update the settings at once, so they are current even before Store runs on
  // close.
  connect(&panels_, &TMainPanels::previewHiddenByUserChanged, this,
          [this](bool hidden) { cfg_.GUI.HideEMailPreview = hidden; });
  connect(&panels_, &TMainPanels::bottomHeightChanged, this, [this](int height) { cfg_.EMailGUI.BottomHeight = height; });
  Restore();
}

void TMainWindowPositions::Restore() {
  RestoreWindow(window_, cfg_.MainForm);
  panels_.SetFolderWidth(cfg_.MainForm.FolderWidth);
  panels_.SetBottomHeight(cfg_.EMailGUI.BottomHeight);
  panels_.SetPreviewHiddenByUser(cfg_.GUI.HideEMailPreview);
}

void TMainWindowPositions::Store() {
  StoreWindow(window_, cfg_.MainForm);
  cfg_.MainForm.FolderWidth = panels_.FolderWidth();
  cfg_.EMailGUI.BottomHeight = panels_.BottomHeight();
  cfg_.GUI.HideEMailPreview = panels_.PreviewHiddenByUser();
}

bool TMainWindowPositions::eventFilter(QObject* watched, QEvent* event) {
  // The Close event is only observed and passes through unchanged.
  if (watched == &window_ && event->type() == QEvent::Close) Store();
  return QObject::eventFilter(watched, event);
}

}  // namespace velmor::ui
