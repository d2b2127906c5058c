/*
 * Default sizes per window kind, and the mapping between a stored section and a window's geometry;
 * the derived kinds reset the base defaults first and then change only the size.
 */
#include "app/CfgFormPos.h"

namespace velmor {

void TCfgFormPos::SetDefaults() {
  Width = 550;
  Height = 400;
  Maximized = false;
}

void TCfgFormPos::Keys(TCfgKeys& keys) {
  keys.Int("Width", Width);
  keys.Int("Height", Height);
  keys.Bool("Maximized", Maximized);
}

TWindowGeometry TCfgFormPos::RestoreWindow(const TWindowGeometry& current) const {
  // Only the size and the maximised state are stored; left and top come from current, so the
  // window keeps its placement.
  return TWindowGeometry{current.left, current.top, Width, Height, Maximized};
}

void TCfgFormPos::StoreWindow(const TWindowGeometry& window) {
  Width = window.width;
  Height = window.height;
  Maximized = window.maximized;
}

void TCfgContSelFormPos::SetDefaults() {
  TCfgFormPos::SetDefaults();
  Width = 400;
  Height = 400;
}

void TCfgFindFormPos::SetDefaults() {
  TCfgFormPos::SetDefaults();
  Width = 500;
  Height = 375;
}

void TCfgMainFormPos::SetDefaults() {
  TCfgFormPos::SetDefaults();
  Width = 700;
  Height = 460;
  FolderWidth = 150;
}

void TCfgMainFormPos::Keys(TCfgKeys& keys) {
  TCfgFormPos::Keys(keys);
  keys.Int("FolderWidth", FolderWidth);
}

}  // namespace velmor
