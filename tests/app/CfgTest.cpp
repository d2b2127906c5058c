/*
 * Tests TCfg, which loads and saves the settings file Velmor.ini and the Reply.txt and Forward.txt
 * header templates in one data directory. A fresh configuration must save every default byte for
 * byte, and a configuration with every key changed must reload and save again to the same text.
 * Further cases cover clamped and unparseable values, missing sections, a key that is read but
 * never written, the start-up communication mode and its profile hook, template line endings and
 * size limit, and window geometry. TIniFile is used on its own to inspect what TCfg wrote.
 */
#include "app/Cfg.h"
#include "platform/Files.h"
#include "support/TestSupport.h"

#include <climits>

using namespace velmor;
using velmor::test::ReadFile;
using velmor::test::TTempDir;
using velmor::test::WriteFile;

namespace {

class CfgTest : public ::testing::Test {
protected:
  // TCfg is given the directory with a trailing slash; Ini() is the settings file it reads and
  // writes there.
  std::string Dir() const { return tmp.Path() + "/"; }
  std::string Ini() const { return tmp.File("Velmor.ini"); }
  TTempDir tmp;
};

// Velmor.ini as a fresh configuration saves it: every key with its default,
// in load order ("WarnOnExt" is never written).
const char* const kDefaults =
    "[Conf]\nCurrentComm=1\nCommAtStartup=0\n"
    "[Comm: Online]\nCheckForMail=1\nMinsToCheck=10\nShowProgress=0\nShowInStatusBar=1\nSendAfterSave=1\n"
    "ShowErrorDialog=1\nAutoServerImages=0\n"
    "[Comm: Offline]\nCheckForMail=0\nMinsToCheck=0\nShowProgress=1\nShowInStatusBar=1\nSendAfterSave=0\n"
    "ShowErrorDialog=1\nAutoServerImages=0\n"
    "[Reply]\nUseIndent=1\nIndent=>\nMaxLen=73\nUseHeader=1\n"
    "[Forward]\nUseIndent=1\nIndent=>\nMaxLen=73\nUseHeader=1\n"
    "[EmailGUI]\nShowStyle=0\nShowHeader=0\nShowBCC=0\nShowBasicFonts=1\nColorizeQuotes=1\nAttsOnTab=0\n"
    "AttBtmLargeIcons=0\nAttFullLargeIcons=0\nVCardIsAtt=0\nAttOnlyOnDisk=0\nBottomHeight=150\nDefFontSize=10\n"
    "DefFontType=Arial\nDefFormat=0\nDefAccount=\nDirInsAtt=\nDirLaunchAtt=\nUseCompactedFormat=1\nUseFullEMail=1\n"
    "ToolFonts=1\nToolTables=0\n"
    "[ContactGUI]\nShowStyle=2\nBottomHeight=145\n"
    "[GUI]\nShowGlobe=1\nThreadDetectLevel=0\nDontVerifyDefClient=0\nDirImp=\nShowTips=1\nTipDays=3\n"
    "HideEMailPreview=0\nEMailPreviewMarkRead=1\nPreviewUseCompactedFormat=1\nPreviewUseFullEMail=0\n"
    "MSecInPreview=200\nMSecAsRead=5000\n"
    "[DeskTop]\nUseAnimation=1\nMinimizeToTray=0\nPlaySound=0\nSoundFile=\nAppTitle=\n"
    "[RecentlyReceived]\nRememberAll=0\nOpenOnSelect=0\nRemoveAfterRead=1\nRemoveAfterDays=1\nDays=30\nRowCount=10\n"
    "[MainForm]\nWidth=700\nHeight=460\nMaximized=0\nFolderWidth=150\n"
    "[ContactForm]\nWidth=550\nHeight=400\nMaximized=0\n"
    "[EMailForm]\nWidth=550\nHeight=400\nMaximized=0\n"
    "[ContactSel]\nWidth=400\nHeight=400\nMaximized=0\n"
    "[FindForm]\nWidth=500\nHeight=375\nMaximized=0\n";

// Every key changed away from its default.
void ChangeEveryKey(TCfg& c) {
  // The round-trip test relies on each value here differing from its default in kDefaults.
  c.CurrentComm = 0;
  c.CommAtStartup = 1;
  // The cast gives the braced list a single pointer type so both profiles share one loop.
  for (TCfgCommunication* p : {static_cast<TCfgCommunication*>(&c.Online), &c.Offline}) {
    // The flag picks values opposite to each profile's defaults: CheckForMail 1/0 becomes
    // false/true and MinsToCheck 10/0 becomes 7/3.
    bool online = p == &c.Online;
    p->SetCheckForMail(!online);
    p->SetMinsToCheck(online ? 7 : 3);
    p->ShowProgress = online;
    p->ShowInStatusBar = false;
    p->SendAfterSave = !online;
    p->ShowErrorDialog = false;
    p->AutoServerImages = true;
  }
  for (TCfgReply* r : {&c.Reply, static_cast<TCfgReply*>(&c.Forward)}) {
    r->UseIndent = false;
    r->Indent = "|";
    r->MaxLen = 60;
    r->UseHeader = false;
    // Header is saved to the template file, not the ini; Section() yields "Reply" or "Forward", as
    // the reload checks show.
    r->Header = r->Section() + " header\r\nline 2";
  }
  auto& e = c.EMailGUI;
  e.ShowStyle = 3; e.ShowHeader = true; e.ShowBCC = true; e.ShowBasicFonts = false; e.ColorizeQuotes = false;
  e.AttsOnTab = true; e.AttBtmLargeIcons = true; e.AttFullLargeIcons = true; e.VCardIsAtt = true;
  e.AttOnlyOnDisk = true; e.BottomHeight = 99; e.DefFontSize = 12; e.DefFontType = "Liberation Serif";
  e.DefFormat = 2; e.DefAccount = "Work"; e.DirInsAtt = "/ins"; e.DirLaunchAtt = "/launch";
  e.UseCompactedFormat = false; e.UseFullEMail = false; e.ToolFonts = false; e.ToolTables = true;
  c.ContactGUI.ShowStyle = 1;
  c.ContactGUI.BottomHeight = 77;
  auto& g = c.GUI;
  g.ShowGlobe = false; g.ThreadDetectLevel = 2; g.DontVerifyDefClient = true; g.DirImp = "/imp";
  g.ShowTips = false; g.TipDays = 9; g.HideEMailPreview = true; g.EMailPreviewMarkRead = false;
  g.PreviewUseCompactedFormat = false; g.PreviewUseFullEMail = true; g.MSecInPreview = 300; g.MSecAsRead = 1234;
  auto& d = c.DeskTop;
  d.UseAnimation = false; d.MinimizeToTray = true; d.PlaySound = true; d.SoundFile = "/s.wav"; d.AppTitle = "Home";
  auto& rr = c.RR;
  rr.RememberAll = true; rr.OpenOnSelect = true; rr.RemoveAfterRead = false; rr.RemoveAfterDays = false;
  rr.Days = 5; rr.RowCount = 20;
  // n gives each form a distinct size: MainForm 101x201, ContactForm 102x202 and so on up to
  // FindForm 105x205, all away from the defaults.
  int n = 1;
  for (TCfgFormPos* f : {static_cast<TCfgFormPos*>(&c.MainForm), &c.ContactForm, &c.EMailForm,
                         static_cast<TCfgFormPos*>(&c.ContactSel), static_cast<TCfgFormPos*>(&c.FindForm)}) {
    f->Width = 100 + n;
    f->Height = 200 + n++;
    f->Maximized = true;
  }
  c.MainForm.FolderWidth = 222;
}

}  // namespace

TEST_F(CfgTest, FreshConfigurationSavesEveryDefault) {
  TCfg cfg(Dir());
  cfg.Load();
  cfg.Save();
  // With no ini present, Load leaves the defaults and Save writes every key in load order.
  EXPECT_EQ(ReadFile(Ini()), kDefaults);
  // WarnOnExt has a default in memory although kDefaults has no such key.
  EXPECT_EQ(cfg.GUI.WarnOnExt, "exe,com,bat,cmd,pif,reg,lnk,xls,doc,vbs");
  // Save also writes both templates; the Forward default uses CRLF line breaks.
  EXPECT_EQ(ReadFile(tmp.File("Reply.txt")), "At [senddate], you wrote:");
  EXPECT_EQ(ReadFile(tmp.File("Forward.txt")),
            "At [senddate], the following EMail was send:\r\nFrom: [From]\r\nTo: [To]\r\nCC: [CC]\r\n"
            "Subject: [Subject]\r\n");
}

TEST_F(CfgTest, EveryKeySurvivesSaveAndLoad) {
  {
    TCfg cfg(Dir());
    cfg.Load();
    ChangeEveryKey(cfg);
    cfg.Save();
  }
  const std::string written = ReadFile(Ini());
  // Every key was written with a value other than its default...
  TIniFile defaults("");
  defaults.SetText(kDefaults);
  TIniFile changed("");
  changed.SetText(written);
  // kDefaults holds every written key, so walking it checks that each key exists in the saved file
  // and differs from its default.
  for (const std::string& section : defaults.ReadSections()) {
    for (const std::string& key : defaults.ReadSection(section)) {
      SCOPED_TRACE(section + "/" + key);
      ASSERT_TRUE(changed.ValueExists(section, key));
      EXPECT_NE(changed.ReadString(section, key, ""), defaults.ReadString(section, key, ""));
    }
  }
  // ...and a new configuration reads back exactly what was written.
  TCfg again(Dir());
  again.Load();
  EXPECT_EQ(again.CurrentComm, 0);
  EXPECT_EQ(again.Online.MinsToCheck(), 7);
  EXPECT_FALSE(again.Online.CheckForMail());
  EXPECT_EQ(again.Reply.Header, "Reply header\r\nline 2");
  EXPECT_EQ(again.Forward.Header, "Forward header\r\nline 2");
  // Caption joins the program name and the AppTitle "Home".
  EXPECT_EQ(again.Caption(), "Velmor Home");
  again.Save();
  // A second save of the reloaded values gives identical text, so Load and Save are stable.
  EXPECT_EQ(ReadFile(Ini()), written);
}

// Ranges implied by the cases: Days 1..999 with default 30, RowCount 1..50, ThreadDetectLevel
// 0..255. Text that is not a number, or a number beyond int, gives the default instead; e.g.
// "5000" becomes 999 and "abc" becomes 30.
TEST_F(CfgTest, ClampedKeys) {
  struct Case {
    const char* section;
    const char* key;
    const char* value;
    int expected;
  } cases[] = {
      {"RecentlyReceived", "Days", "0", 1},      {"RecentlyReceived", "Days", "5000", 999},
      {"RecentlyReceived", "Days", "-7", 1},     {"RecentlyReceived", "Days", "abc", 30},
      {"RecentlyReceived", "RowCount", "80", 50}, {"RecentlyReceived", "RowCount", "0", 1},
      {"GUI", "ThreadDetectLevel", "300", 255},  {"GUI", "ThreadDetectLevel", "-1", 0},
      {"GUI", "ThreadDetectLevel", "99999999999", 0},  // out of int range: the default
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    // Each case rewrites the ini with just one key, so all other keys stay at their defaults.
    WriteFile(Ini(), std::string("[") + c.section + "]\n" + c.key + "=" + c.value + "\n");
    TCfg cfg(Dir());
    cfg.Load();
    int got = std::string(c.key) == "Days" ? cfg.RR.Days
              : std::string(c.key) == "RowCount" ? cfg.RR.RowCount
                                                 : cfg.GUI.ThreadDetectLevel;
    EXPECT_EQ(got, c.expected);
  }
  // Out-of-range values set in memory are saved clamped.
  TCfg cfg(Dir());
  cfg.RR.Days = 0;
  cfg.RR.RowCount = 1000;
  cfg.Save();
  TIniFile ini(Ini());
  EXPECT_EQ(ini.ReadInteger("RecentlyReceived", "Days", -1), 1);
  EXPECT_EQ(ini.ReadInteger("RecentlyReceived", "RowCount", -1), 50);
}

TEST_F(CfgTest, MissingSectionsAndKeysKeepDefaults) {
  // Only two sections are present; every other key must keep its default.
  WriteFile(Ini(), "[GUI]\nShowTips=0\n[RecentlyReceived]\nDays=12\n");
  TCfg cfg(Dir());
  cfg.Load();
  EXPECT_TRUE(cfg.DeskTop.UseAnimation);  // no "DeskTop" section
  EXPECT_FALSE(cfg.GUI.ShowTips);
  EXPECT_EQ(cfg.GUI.TipDays, 3);
  EXPECT_EQ(cfg.RR.Days, 12);
  EXPECT_EQ(cfg.RR.RowCount, 10);
  // An empty AppTitle leaves the caption as the bare program name.
  EXPECT_EQ(cfg.Caption(), "Velmor");
}

TEST_F(CfgTest, WarnOnExtIsReadButNeverWrittenBack) {
  WriteFile(Ini(), "[GUI]\nWarnOnExt=exe,scr\n");
  TCfg cfg(Dir());
  cfg.Load();
  EXPECT_EQ(cfg.GUI.WarnOnExt, "exe,scr");
  cfg.GUI.WarnOnExt = "none";
  cfg.Save();
  // The file still holds the loaded "exe,scr"; the value changed in memory was not written.
  EXPECT_EQ(TIniFile(Ini()).ReadString("GUI", "WarnOnExt", ""), "exe,scr");
}

TEST_F(CfgTest, CommAtStartupForcesTheModeAndLoadAppliesIt) {
  struct Case {
    int currentComm, commAtStartup, expected;
  } cases[] = {{0, 0, 0}, {1, 0, 1}, {1, 1, 0}, {0, 2, 1}, {0, 7, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.currentComm) + "/" + std::to_string(c.commAtStartup));
    WriteFile(Ini(), "[Conf]\nCurrentComm=" + std::to_string(c.currentComm) +
                         "\nCommAtStartup=" + std::to_string(c.commAtStartup) + "\n");
    TCfg cfg(Dir());
    std::vector<bool> applied;
    // The hook must run exactly once during Load, for the current profile, with online true when
    // CurrentComm is 0.
    cfg.OnApplyProfile = [&](const TCfgCommunication& profile, bool online) {
      EXPECT_EQ(&profile, &cfg.CurrentCommProfile());
      applied.push_back(online);
    };
    cfg.Load();
    EXPECT_EQ(cfg.CurrentComm, c.expected);
    EXPECT_EQ(applied, std::vector<bool>{c.expected == 0});
  }
}

TEST_F(CfgTest, SwitchingModesAndProfileSettersApplyTheProfile) {
  TCfg cfg(Dir());
  // Load with no hook set must not fail.
  cfg.Load();  // no hook yet: nothing to apply, nothing fails
  std::vector<std::pair<const TCfgCommunication*, bool>> applied;
  cfg.OnApplyProfile = [&](const TCfgCommunication& p, bool online) { applied.push_back({&p, online}); };

  // false selects the Online profile, so the argument reads as "offline".
  cfg.SetCommMode(false);
  EXPECT_EQ(&cfg.CurrentCommProfile(), &cfg.Online);
  EXPECT_TRUE(cfg.CurrentCommProfile().IsAutoCheckOn());
  // The Online default of 10 minutes comes back as a std::chrono duration.
  EXPECT_EQ(cfg.CurrentCommProfile().CheckInterval(), std::chrono::minutes(10));
  cfg.Offline.SetMinsToCheck(5);
  cfg.SetCommMode(true);
  EXPECT_EQ(&cfg.CurrentCommProfile(), &cfg.Offline);
  // Automatic checking needs both CheckForMail and a positive interval.
  EXPECT_FALSE(cfg.Offline.IsAutoCheckOn());  // minutes set, checking off
  cfg.Offline.SetCheckForMail(true);
  EXPECT_TRUE(cfg.Offline.IsAutoCheckOn());
  // Four hook calls: the two mode switches and the two Offline setters, so a profile setter
  // reports even when that profile is not current.
  ASSERT_EQ(applied.size(), 4u);
  EXPECT_EQ(applied[0], std::make_pair(static_cast<const TCfgCommunication*>(&cfg.Online), true));
  EXPECT_EQ(applied[3], std::make_pair(static_cast<const TCfgCommunication*>(&cfg.Offline), false));

  cfg.Online.SetMinsToCheck(0);
  EXPECT_FALSE(cfg.Online.IsAutoCheckOn());
  cfg.Online.SetMinsToCheck(-5);
  EXPECT_FALSE(cfg.Online.IsAutoCheckOn());
  // A negative setting gives a zero interval, not a negative one.
  EXPECT_EQ(cfg.Online.CheckInterval().count(), 0);
  cfg.Online.SetMinsToCheck(INT_MAX);  // no overflow in the timer interval
  // Computed in 64 bits: 2147483647 * 60000 = 128849018820000 ms.
  EXPECT_EQ(cfg.Online.CheckInterval().count(), static_cast<long long>(INT_MAX) * 60000);
}

TEST_F(CfgTest, TemplatesAreReadWholeAndStoredWithCrLf) {
  // LF endings are read as CRLF; a lone CR in Forward.txt also becomes CRLF.
  WriteFile(tmp.File("Reply.txt"), "On [senddate]\nyou wrote:\n\n");
  WriteFile(tmp.File("Forward.txt"), "old\rmac\r\n");
  TCfg cfg(Dir());
  cfg.Load();
  EXPECT_EQ(cfg.Reply.Header, "On [senddate]\r\nyou wrote:\r\n\r\n");
  EXPECT_EQ(cfg.Forward.Header, "old\r\nmac\r\n");
  cfg.Reply.Header = "a\nb";
  cfg.Save();
  // The changed header is written with CRLF; the unchanged Forward.txt comes out identical.
  EXPECT_EQ(ReadFile(tmp.File("Reply.txt")), "a\r\nb");
  EXPECT_EQ(ReadFile(tmp.File("Forward.txt")), "old\r\nmac\r\n");
}

TEST_F(CfgTest, OversizedTemplateIsNeitherReadNorOverwritten) {
  // 2 MiB is over the size limit: Load keeps the default header, records a TemplateError, and Save
  // leaves the file as it was.
  std::string big(2 * 1024 * 1024, 'x');
  WriteFile(tmp.File("Reply.txt"), big);
  TCfg cfg(Dir());
  cfg.Load();
  EXPECT_EQ(cfg.Reply.Header, "At [senddate], you wrote:");
  EXPECT_FALSE(cfg.Reply.TemplateError().empty());
  cfg.Save();
  EXPECT_EQ(ReadFile(tmp.File("Reply.txt")).size(), big.size());
}

TEST_F(CfgTest, WindowPositions) {
  TCfg cfg(Dir());
  cfg.Load();
  // Position comes from the argument and size from the stored defaults, so the 1x1 size passed in
  // becomes 500x375.
  EXPECT_EQ(cfg.FindForm.RestoreWindow({10, 20, 1, 1, false}), (TWindowGeometry{10, 20, 500, 375, false}));
  cfg.ContactSel.StoreWindow({5, 6, 640, 480, true});
  // StoreWindow kept size and maximized state, yet restore returns the argument's position 0,0,
  // not the stored 5,6.
  EXPECT_EQ(cfg.ContactSel.RestoreWindow({0, 0, 0, 0, false}), (TWindowGeometry{0, 0, 640, 480, true}));
}

TEST(CfgCaption, AppTitleAddition) {
  // The title is the program name, a space and the addition; an empty addition adds nothing.
  EXPECT_EQ(ApplicationTitle("Home"), "Velmor Home");
  EXPECT_EQ(ApplicationTitle(""), "Velmor");
}
