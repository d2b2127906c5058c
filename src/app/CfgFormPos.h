// Window position sections of Velmor.ini: "Width", "Height" and "Maximized"
// (plus "FolderWidth" for the main window). The kinds differ only in their
// default sizes.
#pragma once

#include "app/CfgObject.h"

namespace velmor {

// A window's position and size as the window layer reports it: for a
// maximised window, the normal (restored) rectangle.
struct TWindowGeometry {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool maximized = false;
  bool operator==(const TWindowGeometry&) const = default;
};

class TCfgFormPos : public TCfgObject {
public:
  TCfgFormPos(TIniFile& ini, std::string section) : TCfgObject(ini, std::move(section)) {
    TCfgFormPos::SetDefaults();
  }
  void SetDefaults() override;

  // The geometry to give the window: its current left and top with the
  // stored size as the normal rectangle, maximised if "Maximized" is set.
  TWindowGeometry RestoreWindow(const TWindowGeometry& current) const;
  // Takes the size of the normal rectangle and whether the window is maximised.
  void StoreWindow(const TWindowGeometry& window);

  int Width;
  int Height;
  bool Maximized;

protected:
  void Keys(TCfgKeys& keys) override;
};

class TCfgContSelFormPos final : public TCfgFormPos {
public:
  explicit TCfgContSelFormPos(TIniFile& ini) : TCfgFormPos(ini, "ContactSel") { TCfgContSelFormPos::SetDefaults(); }
  void SetDefaults() override;
};

class TCfgFindFormPos final : public TCfgFormPos {
public:
  explicit TCfgFindFormPos(TIniFile& ini) : TCfgFormPos(ini, "FindForm") { TCfgFindFormPos::SetDefaults(); }
  void SetDefaults() override;
};

class TCfgMainFormPos final : public TCfgFormPos {
public:
  explicit TCfgMainFormPos(TIniFile& ini) : TCfgFormPos(ini, "MainForm") { TCfgMainFormPos::SetDefaults(); }
  void SetDefaults() override;

  int FolderWidth;  // width of the folder pane

protected:
  void Keys(TCfgKeys& keys) override;
};

}  // namespace velmor
