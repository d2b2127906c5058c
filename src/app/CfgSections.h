// The plain section objects of Velmor.ini: "GUI", "EmailGUI", "ContactGUI",
// "RecentlyReceived" and "DeskTop". Members are named as their keys; other
// parts of the program read them directly. Clamped keys: "ThreadDetectLevel"
// 0..255, "Days" 1..999, "RowCount" 1..50 (on load and on save).
#pragma once

#include "app/CfgObject.h"
#include "store/RRSettings.h"

namespace velmor {

class TCfgGUI final : public TCfgObject {
public:
  explicit TCfgGUI(TIniFile& ini) : TCfgObject(ini, "GUI") { TCfgGUI::SetDefaults(); }
  void SetDefaults() override;

  bool ShowGlobe;
  int ThreadDetectLevel;  // 0 full, 1 medium (folder only), 2 none
  bool DontVerifyDefClient;
  std::string DirImp;
  std::string WarnOnExt;  // read, never written back
  bool ShowTips;
  int TipDays;
  bool HideEMailPreview;
  bool EMailPreviewMarkRead;
  bool PreviewUseCompactedFormat;
  bool PreviewUseFullEMail;
  int MSecInPreview;
  int MSecAsRead;

protected:
  void Keys(TCfgKeys& keys) override;
};

class TCfgEMailGUI final : public TCfgObject {
public:
  explicit TCfgEMailGUI(TIniFile& ini) : TCfgObject(ini, "EmailGUI") { TCfgEMailGUI::SetDefaults(); }
  void SetDefaults() override;

  int ShowStyle;  // 0 multiple windows, 1 one window, 2 at bottom, 3 full screen
  bool ShowHeader;
  bool ShowBCC;
  bool ShowBasicFonts;
  bool ColorizeQuotes;
  bool AttsOnTab;
  bool AttBtmLargeIcons;
  bool AttFullLargeIcons;
  bool VCardIsAtt;
  bool AttOnlyOnDisk;
  int BottomHeight;
  int DefFontSize;
  std::string DefFontType;
  int DefFormat;  // 0 text, 1 enriched, 2 HTML
  std::string DefAccount;
  std::string DirInsAtt;
  std::string DirLaunchAtt;
  bool UseCompactedFormat;
  bool UseFullEMail;
  bool ToolFonts;
  bool ToolTables;

protected:
  void Keys(TCfgKeys& keys) override;
};

class TCfgContactGUI final : public TCfgObject {
public:
  explicit TCfgContactGUI(TIniFile& ini) : TCfgObject(ini, "ContactGUI") { TCfgContactGUI::SetDefaults(); }
  void SetDefaults() override;

  int ShowStyle;
  int BottomHeight;

protected:
  void Keys(TCfgKeys& keys) override;
};

class TCfgRR final : public TCfgObject, public TRRSettings {
public:
  explicit TCfgRR(TIniFile& ini) : TCfgObject(ini, "RecentlyReceived") { TCfgRR::SetDefaults(); }
  void SetDefaults() override;

  static constexpr int kMinDays = 1, kMaxDays = 999;
  static constexpr int kMinRowCount = 1, kMaxRowCount = 50;

protected:
  void Keys(TCfgKeys& keys) override;
};

class TCfgDeskTop final : public TCfgObject {
public:
  explicit TCfgDeskTop(TIniFile& ini) : TCfgObject(ini, "DeskTop") { TCfgDeskTop::SetDefaults(); }
  void SetDefaults() override;

  bool UseAnimation;
  bool MinimizeToTray;
  bool PlaySound;
  std::string SoundFile;
  std::string AppTitle;  // addition to the application title

protected:
  void Keys(TCfgKeys& keys) override;
};

// The main window caption and application title: "Velmor", followed by a
// blank and the addition when it is not empty.
std::string ApplicationTitle(const std::string& addition);

}  // namespace velmor
