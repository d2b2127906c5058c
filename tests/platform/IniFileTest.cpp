/*
 * Covers reading ini text, rewriting a file in place, the modes of new and existing files, and the
 * registry whose backslash key paths become sections.
 */
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "support/TestSupport.h"

#include <sys/stat.h>

using namespace velmor;
using velmor::test::TTempDir;

TEST(IniFile, ReadsWindowsStyleText) {
  TIniFile ini("/nonexistent/x.ini");
  // Line ends mix CR LF and LF, key 0 repeats as 0=Late and the Users section repeats at the end,
  // so each lookup shows which copy is read.
  ini.SetText("; comment\r\n[Users]\r\n0 = Ann \r\n1=Bob\r\n0=Late\r\n[users : 0]\r\nDataDir=/d/ann\r\n"
              "CanEditUser=0\r\n[GUI]\nTipDays=x3\nMSecAsRead=+40\nShowTips=7\n[Users]\n2=Hidden\n");
  EXPECT_EQ(ini.ReadString("USERS", "0", ""), "Ann");  // any case, trimmed, first match wins
  EXPECT_EQ(ini.ReadString("Users : 0", "datadir", ""), "/d/ann");
  EXPECT_FALSE(ini.ReadBool("Users : 0", "CanEditUser", true));
  EXPECT_TRUE(ini.ReadBool("Users : 0", "CanEditEMail", true));  // missing: default
  EXPECT_EQ(ini.ReadInteger("GUI", "TipDays", 3), 3);             // not a number: default
  EXPECT_EQ(ini.ReadInteger("GUI", "MSecAsRead", 0), 40);
  EXPECT_TRUE(ini.ReadBool("GUI", "ShowTips", false));            // any non-zero is true
  EXPECT_EQ(ini.ReadString("Users", "2", "none"), "none");        // second section ignored
  // Keys come from the first Users section only, and the repeated key 0 appears once.
  EXPECT_EQ(ini.ReadSection("users"), (std::vector<std::string>{"0", "1"}));
}

TEST(IniFile, RewriteKeepsOrderAndComments) {
  TTempDir dir;
  std::string file = dir.File("a.ini");
  // The file gets mode 0640, unlike the default, so the check at the end shows the rewrite keeps
  // it.
  velmor::test::WriteFile(file, "[B]\nz=1\n; keep me\ny=2\n\n[A]\nx=3\n");
  ::chmod(file.c_str(), 0640);
  TIniFile ini(file);
  ini.WriteString("b", "Y", "changed");
  ini.WriteBool("A", "w", true);
  ini.WriteInteger("C", "n", -5);
  ini.UpdateFile();
  // Comments, blank lines and key order stay, a changed value is replaced in place, a new key ends
  // its section, a new section ends the file, and true is written as 1.
  EXPECT_EQ(velmor::test::ReadFile(file), "[B]\nz=1\n; keep me\ny=changed\n\n[A]\nx=3\nw=1\n[C]\nn=-5\n");
  ini.EraseSection("B");
  ini.DeleteKey("A", "X");
  ini.UpdateFile();
  // The erased section goes together with its comment and the blank line after it, and DeleteKey
  // finds x although X was given.
  EXPECT_EQ(velmor::test::ReadFile(file), "[A]\nw=1\n[C]\nn=-5\n");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // an existing file keeps its mode
}

TEST(IniFile, NewFilesArePrivateAndValuesStayOneLine) {
  TTempDir dir;
  TIniFile ini(dir.File("n.ini"));
  ini.WriteString("S", "k", "one\r\n[Evil]\r\nx=1");
  ini.UpdateFile();
  TIniFile again(dir.File("n.ini"));
  // CR and LF are dropped from the value when written, so it cannot start a section of its own.
  EXPECT_EQ(again.ReadString("S", "k", ""), "one[Evil]x=1");
  EXPECT_FALSE(again.SectionExists("Evil"));
  struct stat st {};
  ASSERT_EQ(::stat(dir.File("n.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Registry, KeyPathsAreSections) {
  TTempDir dir;
  std::string file = dir.File("sub/registry.ini");
  {
    TRegistry reg(file);
    // Leading and trailing backslashes are ignored, and key paths and value names match in any
    // case.
    reg.WriteString("\\Software\\Velmor\\Directories\\", "UsersDir", "/home/u/mail");
    reg.WriteString("Software\\Velmor", "DefaultUser", "Bob");
  }
  // A second object on the same file reads what the first one stored before it was destroyed.
  TRegistry reg(file);
  EXPECT_EQ(reg.ReadString("Software\\Velmor\\Directories", "usersdir"), "/home/u/mail");
  EXPECT_TRUE(reg.KeyExists("software\\velmor"));
  reg.DeleteValue("Software\\Velmor", "DefaultUser");
  EXPECT_FALSE(reg.ValueExists("Software\\Velmor", "DefaultUser"));
}
