/*
 * Defaults and key lists of the plain sections; each Keys lists the keys in the order they are
 * written, and the defaults set here are what missing keys keep after Load.
 */
#include "app/CfgSections.h"

namespace velmor {

void TCfgGUI::SetDefaults() {
  ShowGlobe = true;
  ThreadDetectLevel = 0;
  DontVerifyDefClient = false;
  DirImp.clear();
  WarnOnExt = "exe,com,bat,cmd,pif,reg,lnk,xls,doc,vbs";
  ShowTips = true;
  TipDays = 3;
  HideEMailPreview = false;
  EMailPreviewMarkRead = true;
  PreviewUseCompactedFormat = true;
  PreviewUseFullEMail = false;
  MSecInPreview = 200;
  MSecAsRead = 5000;
}

void TCfgGUI::Keys(TCfgKeys& keys) {
  keys.Bool("ShowGlobe", ShowGlobe);
  // Clamped: a stored 300 loads as 255, and a negative value loads as 0.
  keys.Int("ThreadDetectLevel", ThreadDetectLevel, 0, 255);
  keys.Bool("DontVerifyDefClient", DontVerifyDefClient);
  keys.String("DirImp", DirImp);
  // Read-only: changes made in memory are not saved, and the value already in the file stays as it
  // is.
  keys.String("WarnOnExt", WarnOnExt, /*readOnly=*/true);
  keys.Bool("ShowTips", ShowTips);
  keys.Int("TipDays", TipDays);
  keys.Bool("HideEMailPreview", HideEMailPreview);
  keys.Bool("EMailPreviewMarkRead", EMailPreviewMarkRead);
  keys.Bool("PreviewUseCompactedFormat", PreviewUseCompactedFormat);
  keys.Bool("PreviewUseFullEMail", PreviewUseFullEMail);
  // MSecInPreview and MSecAsRead have no range, so any stored value, negative ones included, is
  // kept.
  keys.Int("MSecInPreview", MSecInPreview);
  keys.Int("MSecAsRead", MSecAsRead);
}

// The section is named "EmailGUI"; its ShowStyle and BottomHeight are separate from the keys of
// the same names in "ContactGUI".
void TCfgEMailGUI::SetDefaults() {
  ShowStyle = 0;
  ShowHeader = false;
  ShowBCC = false;
  ShowBasicFonts = true;
  ColorizeQuotes = true;
  AttsOnTab = false;
  AttBtmLargeIcons = false;
  AttFullLargeIcons = false;
  VCardIsAtt = false;
  AttOnlyOnDisk = false;
  BottomHeight = 150;
  DefFontSize = 10;
  DefFontType = "Arial";
  DefFormat = 0;
  DefAccount.clear();
  DirInsAtt.clear();
  DirLaunchAtt.clear();
  UseCompactedFormat = true;
  UseFullEMail = true;
  ToolFonts = true;
  ToolTables = false;
}

void TCfgEMailGUI::Keys(TCfgKeys& keys) {
  keys.Int("ShowStyle", ShowStyle);
  keys.Bool("ShowHeader", ShowHeader);
  keys.Bool("ShowBCC", ShowBCC);
  keys.Bool("ShowBasicFonts", ShowBasicFonts);
  keys.Bool("ColorizeQuotes", ColorizeQuotes);
  keys.Bool("AttsOnTab", AttsOnTab);
  keys.Bool("AttBtmLargeIcons", AttBtmLargeIcons);
  keys.Bool("AttFullLargeIcons", AttFullLargeIcons);
  keys.Bool("VCardIsAtt", VCardIsAtt);
  keys.Bool("AttOnlyOnDisk", AttOnlyOnDisk);
  keys.Int("BottomHeight", BottomHeight);
  keys.Int("DefFontSize", DefFontSize);
  keys.String("DefFontType", DefFontType);
  keys.Int("DefFormat", DefFormat);
  keys.String("DefAccount", DefAccount);
  keys.String("DirInsAtt", DirInsAtt);
  keys.String("DirLaunchAtt", DirLaunchAtt);
  keys.Bool("UseCompactedFormat", UseCompactedFormat);
  keys.Bool("UseFullEMail", UseFullEMail);
  keys.Bool("ToolFonts", ToolFonts);
  keys.Bool("ToolTables", ToolTables);
}

void TCfgContactGUI::SetDefaults() {
  ShowStyle = 2;
  BottomHeight = 145;
}

void TCfgContactGUI::Keys(TCfgKeys& keys) {
  keys.Int("ShowStyle", ShowStyle);
  keys.Int("BottomHeight", BottomHeight);
}

// TCfgRR declares no fields of its own; these come from its second base TRRSettings and are loaded
// and saved through this section.
void TCfgRR::SetDefaults() {
  RememberAll = false;
  OpenOnSelect = false;
  RemoveAfterRead = true;
  RemoveAfterDays = true;
  Days = 30;
  RowCount = 10;
}

void TCfgRR::Keys(TCfgKeys& keys) {
  keys.Bool("RememberAll", RememberAll);
  keys.Bool("OpenOnSelect", OpenOnSelect);
  keys.Bool("RemoveAfterRead", RemoveAfterRead);
  keys.Bool("RemoveAfterDays", RemoveAfterDays);
  // Kept in range on load and on save: a stored Days of 0 becomes 1 and 5000 becomes 999; a
  // RowCount of 0 becomes 1 and 80 becomes 50.
  keys.Int("Days", Days, kMinDays, kMaxDays);
  keys.Int("RowCount", RowCount, kMinRowCount, kMaxRowCount);
}

void TCfgDeskTop::SetDefaults() {
  UseAnimation = true;
  MinimizeToTray = false;
  PlaySound = false;
  SoundFile.clear();
  // An empty addition leaves the caption as plain "Velmor".
  AppTitle.clear();
}

void TCfgDeskTop::Keys(TCfgKeys& keys) {
  keys.Bool("UseAnimation", UseAnimation);
  keys.Bool("MinimizeToTray", MinimizeToTray);
  keys.Bool("PlaySound", PlaySound);
  keys.String("SoundFile", SoundFile);
  keys.String("AppTitle", AppTitle);
}

std::string ApplicationTitle(const std::string& addition) {
  // Empty gives "Velmor"; "Home" gives "Velmor Home", with exactly one blank between the two.
  return addition.empty() ? std::string("Velmor") : "Velmor " + addition;
}

}  // namespace velmor
