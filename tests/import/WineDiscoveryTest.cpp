// Registry hives in Wine's text format, Windows paths through a prefix's
// drives, the prefix's own environment, and the four importers finding their
// mailboxes in a prefix.
#include "import/Discovery.h"
#include "import/MbxImporters.h"
#include "import/WinePrefix.h"

#include "platform/Files.h"
#include "platform/Registry.h"
#include "support/TestSupport.h"

#include <unistd.h>

namespace velmor::test {
namespace {

// Keys are compared without regard to case, and leading or trailing backslashes are ignored. Each
// value type is read as shown below, and the fallback comes back wherever a value is missing,
// unreadable or not text.
TEST(WineHive, ReadsKeysValuesAndEscapesIgnoringCase) {
  TWineHive hive;
  // Key lines double their backslashes and end in a number, and a "#time" line sits between
  // values. The "Bin" value continues on the next line after a trailing backslash, so the indented
  // "03" must not be taken as a key or a value.
  hive.SetText(
      "WINE REGISTRY Version 2\n"
      "[Software\\\\Vendor\\\\App] 123\n"
      "#time=1\n"
      "\"Path\"=\"C:\\\\Dir \\\"quoted\\\"\"\n"
      "\"Count\"=dword:0000001f\n"
      "\"Expand\"=str(2):\"%WINDIR%\\\\x\"\n"
      "\"Multi\"=str(7):\"first\\0second\\0\"\n"
      "\"Name\"=\"Gr\\x00fc\\x00dfe \\xd83d\\xde00\"\n"
      "\"Bin\"=hex:01,02,\\\n  03\n"
      "@=\"default\"\n"
      "\"Broken\"=\"never closed\n"
      "[Software\\\\Vendor\\\\Other] 123\n");
  EXPECT_TRUE(hive.KeyExists("\\software\\VENDOR\\app\\"));
  EXPECT_TRUE(hive.KeyExists("Software"));  // ancestors are keys too
  // Subkeys come back with the capitalisation stored in the hive, although the parent was asked
  // for in lower case.
  EXPECT_EQ(hive.SubKeys("software\\vendor"), (std::vector<std::string>{"App", "Other"}));
  EXPECT_EQ(hive.ReadString("Software\\Vendor\\App", "path"), "C:\\Dir \"quoted\"");
  // The dword is hexadecimal text and is returned in decimal: 0x1f is 31.
  EXPECT_EQ(hive.ReadString("Software\\Vendor\\App", "Count"), "31");
  // A str(2) value comes back as written, with %WINDIR% left unexpanded.
  EXPECT_EQ(hive.ReadString("Software\\Vendor\\App", "Expand"), "%WINDIR%\\x");
  // From a str(7) multi-string, only the text before the first \0 separator is returned.
  EXPECT_EQ(hive.ReadString("Software\\Vendor\\App", "Multi"), "first");
  // The \x escapes hold UTF-16 code units, one of them a surrogate pair, and come back as UTF-8.
  EXPECT_EQ(hive.ReadString("Software\\Vendor\\App", "Name"), "Grüße 😀");
  // An empty value name reads the "@" default value.
  EXPECT_EQ(hive.ReadString("Software\\Vendor\\App", ""), "default");
  // A hex value is not read as a string, so the third argument comes back.
  EXPECT_EQ(hive.ReadString("Software\\Vendor\\App", "Bin", "none"), "none");
  EXPECT_EQ(hive.ReadString("Software\\Vendor\\App", "Broken", "none"), "none");
  EXPECT_EQ(hive.ReadString("Software\\Missing", "Path", "none"), "none");
}

// The program's own registry stand-in answers the same interface.
TEST(WineHive, ProgramRegistryListsSubkeysToo) {
  TTempDir tmp;
  TRegistry reg(tmp.File("registry.ini"));
  reg.WriteString("Software\\Velmor\\Directories", "UsersDir", "/x");
  reg.WriteString("Software\\Velmor\\Other\\Deep", "A", "1");
  const IRegistryReader& reader = reg;
  // "Other" is listed although only "Other\Deep" was written: intermediate keys count as subkeys,
  // and the backslashes around the path are ignored.
  EXPECT_EQ(reader.SubKeys("\\Software\\Velmor\\"), (std::vector<std::string>{"Directories", "Other"}));
  EXPECT_EQ(reader.ReadString("Software\\Velmor\\Directories", "UsersDir"), "/x");
}

// A prefix with the hives of tests/data/import/wine and a mailbox of each
// program on its C: drive.
class WinePrefixTest : public ::testing::Test {
protected:
  void SetUp() override {
    prefix = tmp.File("home/.wine");
    c = prefix + "/drive_c";
    MakeDirectories(prefix + "/dosdevices", 0700);
    for (const char* hive : {"user.reg", "system.reg"})
      WriteFile(prefix + "/" + hive, ReadFile(std::string(VELMOR_SOURCE_DIR) + "/tests/data/import/wine/" + hive));
    ASSERT_EQ(::symlink("../drive_c", (prefix + "/dosdevices/c:").c_str()), 0);
    oeRoot = c + "/users/tester/Application Data/Identities/{AAAA}/Microsoft/Outlook Express";
    MakeDirectories(oeRoot, 0700);
    MakeDirectories(c + "/OE/Second", 0700);
    MakeDirectories(c + "/Program Files/Eudora", 0700);
    WriteFile(c + "/Program Files/Eudora/EUDORA.INI", "[Settings]\r\nRealName=Eve\r\nPOPAccount=eve@pop.example\r\n");
    MakeDirectories(c + "/Program Files/Netscape/Users/default/Mail", 0700);
    WriteFile(c + "/Program Files/Netscape/Users/default/prefs.js",
              "// prefs\nuser_pref(\"mail.identity.username\", \"Nick\");\n"
              "  USER_PREF ( \"mail.identity.useremail\" , \"nick@example.org\");\n"
              "user_pref(\"network.hosts.pop_server\", \"pop.nick.example\");\n"
              "user_pref(\"network.hosts.smtp_server\", \"smtp.nick.example\");\n"
              "user_pref(\"mail.pop_name\", \"nick\");\n");
    MakeDirectories(c + "/Program Files/PocoMail/Users/anna/Mail", 0700);
    WriteFile(c + "/Program Files/PocoMail/poco.ini", "[Program]\r\nVersion=3\r\n");
    WriteFile(c + "/Program Files/PocoMail/accounts.ini", "[My Account]\r\nName=Owner\r\n");
    WriteFile(c + "/Program Files/PocoMail/Users/anna/accounts.ini",
              "[My Account]\r\nName=Anna\r\nEmail=anna@example.net\r\n");
  }
  TTempDir tmp;
  std::string prefix, c, oeRoot;
};

TEST_F(WinePrefixTest, MapsDrivesIgnoringCaseAndExpandsOnlyItsOwnEnvironment) {
  TWinePrefix p(prefix);
  // Each component is matched case-insensitively against existing directories and replaced by the
  // spelling on disk, so "USERS" becomes "users" and "application data" becomes "Application
  // Data".
  EXPECT_EQ(p.MapPath("c:\\USERS\\tester\\application data"), prefix + "/dosdevices/c:/users/tester/Application Data");
  // Components with no directory on disk are kept as given, so paths that do not exist yet can
  // still be mapped.
  EXPECT_EQ(p.MapPath("C:\\New\\Dir"), prefix + "/dosdevices/c:/New/Dir");
  // ".." steps that would climb above the drive root make the mapping fail instead of leaving the
  // prefix.
  EXPECT_EQ(p.MapPath("C:\\users\\..\\..\\etc"), std::nullopt);
  // A drive letter with no dosdevices entry cannot be mapped, and neither can a path without a
  // drive.
  EXPECT_EQ(p.MapPath("Q:\\x"), std::nullopt);
  EXPECT_EQ(p.MapPath("relative\\x"), std::nullopt);
  // The variable name matches without regard to case. The user name "Tester" comes from the
  // prefix's hives, not from the drive directory "tester".
  EXPECT_EQ(p.ExpandEnvironment("%appdata%\\x"), "C:\\users\\Tester\\Application Data\\x");
  EXPECT_EQ(p.ExpandEnvironment("%WINDIR%|%TEMP%"), "C:\\windows|C:\\users\\Tester\\Temp");
  ::setenv("VELMOR_TEST_ONLY_IN_PROCESS", "leak", 1);
  // A variable set only in this process, HOME and a lone trailing % are all left as written,
  // because expansion reads only the prefix's environment.
  EXPECT_EQ(p.ExpandEnvironment("%VELMOR_TEST_ONLY_IN_PROCESS%%HOME%100%"),
            "%VELMOR_TEST_ONLY_IN_PROCESS%%HOME%100%");
}

TEST_F(WinePrefixTest, EachProgramFindsItsMailboxes) {
  TWinePrefix p(prefix);
  // Builds the named importer over the prefix and lists each mailbox it finds as "drive-relative
  // path | name | account".
  auto found = [&](const std::string& program) {
    std::unique_ptr<TMailImporter> importer = MakeImporter(program, &p);
    importer->FindMailboxes();
    std::vector<std::string> out;
    for (size_t i = 0; i < importer->Count(); ++i) {
      const TMailImportDb& db = importer->Item(i);
      // The path is cut after "drive_c" when present and otherwise after "/c:", so both forms
      // compare equal. For example, ".../dosdevices/c:/Program Files/Eudora" becomes "/Program
      // Files/Eudora".
      out.push_back(db.path.substr(db.path.find("drive_c") == std::string::npos ? db.path.find("/c:") + 3
                                                                                 : db.path.find("drive_c") + 7) +
                    " | " + db.name + " | " + db.account);
    }
    return out;
  };
  // Both Outlook Express identities, their names and their accounts come from the copied hives.
  // Nothing written in SetUp holds them.
  EXPECT_EQ(found("oe"),
            (std::vector<std::string>{
                "/users/tester/Application Data/Identities/{AAAA}/Microsoft/Outlook Express | Main Identity | "
                "ann@work.example",
                "/OE/Second | Büro | Home account"}));
  EXPECT_EQ(found("eudora"), (std::vector<std::string>{"/Program Files/Eudora | Eve | eve@pop.example"}));
  EXPECT_EQ(found("netscape"),
            (std::vector<std::string>{"/Program Files/Netscape/Users/default/Mail | Nick | nick@example.org"}));
  // ProgramFilesDir has no trailing backslash: "PocoMail" must still be its
  // own path component.
  EXPECT_EQ(found("pocomail"), (std::vector<std::string>{"/Program Files/PocoMail/Mail | Owner | [None]",
                                                         "/Program Files/PocoMail/Users/anna/Mail | Anna | "
                                                         "anna@example.net"}));
}

// The account settings each program keeps, and the one the first-run wizard
// proposes: Eudora's first, read as one line of plain text each.
TEST_F(WinePrefixTest, AccountSettingsOfEachProgramAndTheProposal) {
  const std::string home = tmp.File("home");
  // Joins the five account settings of each mailbox found under home, where the prefix lies as
  // .wine.
  auto settingsOf = [&](const std::string& program) {
    std::vector<std::string> out;
    for (const TDiscoveredMailbox& m : DiscoverMailboxes(home, "", program)) {
      const TMailImportAccount& a = m.db.settings;
      out.push_back(a.realName + "|" + a.email + "|" + a.pop3Server + "|" + a.smtpServer + "|" + a.userName);
    }
    return out;
  };
  EXPECT_EQ(settingsOf("oe"), (std::vector<std::string>{
                                  "Ann Worker|ann@work.example|pop.work.example|smtp.work.example|ann.w", "||||"}));
  EXPECT_EQ(settingsOf("netscape"),
            (std::vector<std::string>{"Nick|nick@example.org|pop.nick.example|smtp.nick.example|nick"}));

  // Eudora names only an address: it is still the program proposed first.
  std::optional<TDiscoveredAccount> found = DiscoverAccount(home, "");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->program, "eudora");
  EXPECT_EQ(found->settings.email, "eve@pop.example");
  EXPECT_EQ(found->settings.pop3Server, "");

  const std::string longName(kMaxProposedSetting + 1, 'a');
  // The name has surrounding spaces and one 8-bit byte, PopServer contains a control byte,
  // SMTPServer is one character over the limit, and LoginName is exactly at the limit.
  WriteFile(c + "/Program Files/Eudora/EUDORA.INI",
            "[Settings]\r\nRealName= J\xfcrgen \r\nPOPAccount=j@example.org\r\nPopServer=pop\x01.example\r\n"
            "SMTPServer=" + longName + "\r\nLoginName=" + std::string(kMaxProposedSetting, 'b') + "\r\n");
  found = DiscoverAccount(home, "");
  ASSERT_TRUE(found);
  // Each setting is rejected on its own while the others are kept. The length limit is inclusive:
  // kMaxProposedSetting characters pass and one more fails.
  EXPECT_EQ(found->settings.realName, "J\u00fcrgen") << "8-bit text read as Windows-1252, trimmed";
  EXPECT_EQ(found->settings.pop3Server, "") << "a control character";
  EXPECT_EQ(found->settings.smtpServer, "") << "too long";
  EXPECT_EQ(found->settings.userName, std::string(kMaxProposedSetting, 'b'));

  // Without an address or a server, the next program is proposed.
  WriteFile(c + "/Program Files/Eudora/EUDORA.INI", "[Settings]\r\nRealName=Eve\r\n");
  found = DiscoverAccount(home, "");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->program, "netscape");
  EXPECT_EQ(found->settings.smtpServer, "smtp.nick.example");

  // A home without any prefix proposes nothing.
  EXPECT_FALSE(DiscoverAccount(tmp.File("nobody"), ""));
}

TEST_F(WinePrefixTest, FrontEndFoldersAndTheCommandLineFindPrefixes) {
  std::string home = tmp.File("home");
  MakeDirectories(home + "/.local/share/wineprefixes/office", 0700);
  // A folder counts as a prefix because it holds a system.reg. The sibling folder without one is
  // skipped.
  WriteFile(home + "/.local/share/wineprefixes/office/system.reg", "WINE REGISTRY Version 2\n");
  MakeDirectories(home + "/.local/share/wineprefixes/not-a-prefix", 0700);
  // The prefix is also found as home/.wine, yet it is listed once, without the trailing slash
  // given here, and ahead of the front-end folders.
  EXPECT_EQ(FindWinePrefixes(home, prefix + "/"),
            (std::vector<std::string>{prefix, home + "/.local/share/wineprefixes/office"}));

  // An empty WINEPREFIX is passed, so only HOME leads velmorctl to the prefixes.
  TRunResult r = RunProgram({VELMORCTL_PATH, "import", "discover", "--json"}, "",
                            {"HOME=" + home, "WINEPREFIX="});
  ASSERT_EQ(r.status, 0) << r.err;
  // The JSON path is given through dosdevices/c:, as MapPath returns it.
  EXPECT_NE(r.out.find("{\"program\": \"eudora\", \"prefix\": \"" + prefix + "\", \"path\": \"" + prefix +
                       "/dosdevices/c:/Program Files/Eudora\", \"name\": \"Eve\", \"account\": \"eve@pop.example\"}"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\"name\": \"Anna\""), std::string::npos) << r.out;
}

TEST(PocoMailImporter, ProgramDirectoryIsJoinedWithOneSeparator) {
  TPocoMailImporter none(nullptr);
  // Without a prefix, the default Windows directory is returned.
  EXPECT_EQ(none.ProgramDirectory(), "C:\\Program Files\\PocoMail");
  EXPECT_EQ(JoinWindowsPath("D:\\Apps", "PocoMail"), "D:\\Apps\\PocoMail");
  // A backslash is added only when the first part does not already end in one.
  EXPECT_EQ(JoinWindowsPath("D:\\Apps\\", "PocoMail"), "D:\\Apps\\PocoMail");
}

}  // namespace
}  // namespace velmor::test
