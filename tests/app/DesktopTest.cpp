/*
 * Tests the desktop integration inside a temporary XDG sandbox: registering a velmor.desktop
 * entry, quoting the program path for its Exec line, making the program the default mail handler
 * in the mimeapps lists, placing launcher shortcuts and hiding and restoring them, and the start
 * switches that do this work and then exit. The fixture maps names onto the sandbox's config,
 * applications and home folders. Several checks hand the written files to desktop-file-validate
 * and xdg-mime, so outside tools judge the result rather than string matching alone. Values under
 * kInstallInfoKey in TRegistry carry the icon flag and the remembered shortcut places from one
 * call to the next.
 */
#include "app/AppCoreSandbox.h"
#include "app/Desktop.h"
#include "app/Startup.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace velmor;
using velmor::test::ReadFile;
using velmor::test::TXdgSandbox;
using velmor::test::WriteFile;

namespace {

// The space in this path forces the Exec line to quote it, as RegistrationIsAValidEntryWrittenOnce
// expects.
const std::string kExe = "/opt/My Velmor/bin/velmor";

class DesktopTest : public ::testing::Test {
protected:
  // Each helper joins a name onto one sandbox folder; Apps is the folder where registration writes
  // velmor.desktop and the menu launcher.
  std::string Config(const std::string& name) const { return xdg_.Path("config/" + name); }
  std::string Apps(const std::string& name) const { return xdg_.Path("data/applications/" + name); }
  std::string Home(const std::string& name) const { return xdg_.Path("home/" + name); }
  // Returns 0 when stat fails, so a missing file reads as inode 0; an unchanged inode across a
  // call is taken to mean the file was not written again.
  static ino_t Inode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  }
  static test::TRunResult Run(const std::vector<std::string>& argv) { return test::RunProgram(argv); }

  // gtest builds a new fixture for each test, so each test resolves its paths through its own
  // sandbox.
  TXdgSandbox xdg_;
};

}  // namespace

// A first registration writes the quoted Exec line with the %u field code and both mail MIME
// types, and stores IconsVisible as 0. Registering again from the same path leaves the file and a
// stored flag alone, while a different path rewrites the entry.
TEST_F(DesktopTest, RegistrationIsAValidEntryWrittenOnce) {
  TDesktopIntegration desktop(kExe);
  ASSERT_TRUE(desktop.RegisterClient());
  std::string entry = ReadFile(Apps("velmor.desktop"));
  EXPECT_NE(entry.find("Exec=\"/opt/My Velmor/bin/velmor\" %u\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("MimeType=x-scheme-handler/mailto;message/rfc822;\n"), std::string::npos);
  test::TRunResult v = Run({"/usr/bin/desktop-file-validate", Apps("velmor.desktop")});
  EXPECT_EQ(v.status, 0) << v.out << v.err;
  // The default of -1 makes a missing value distinguishable from a stored 0.
  EXPECT_EQ(TRegistry().ReadInteger(kInstallInfoKey, "IconsVisible", -1), 0);

  // Registered before: nothing is rewritten, and a stored flag is kept.
  TRegistry().WriteInteger(kInstallInfoKey, "IconsVisible", 1);
  // Taken before the second call so that an unchanged inode shows the entry was left as it was.
  ino_t before = Inode(Apps("velmor.desktop"));
  ASSERT_TRUE(desktop.RegisterClient());
  EXPECT_EQ(Inode(Apps("velmor.desktop")), before);
  EXPECT_EQ(TRegistry().ReadInteger(kInstallInfoKey, "IconsVisible", -1), 1);

  // A moved program is registered again.
  ASSERT_TRUE(TDesktopIntegration("/usr/bin/velmor").RegisterClient());
  // Nothing in /usr/bin/velmor needs quoting, so the rewritten Exec has no quotes.
  EXPECT_NE(ReadFile(Apps("velmor.desktop")).find("Exec=/usr/bin/velmor %u\n"), std::string::npos);
}

// Percent signs are always doubled; a space, apostrophe, tilde or semicolon triggers double
// quotes, and inside them $, ", ` and backslash get a backslash that the entry's string escaping
// doubles again. Example: "/opt/$x/100%/v" becomes "/opt/\\$x/100%%/v" with its surrounding
// quotes, and a single backslash becomes four.
TEST_F(DesktopTest, ExecArgumentsAreQuotedForTheLauncher) {
  struct Case {
    std::string arg, exec;
  } cases[] = {
      {"/usr/bin/velmor", "/usr/bin/velmor"},  // nothing reserved: no quotes
      {"/opt/v-1.0/x_y+z=w@v,v:v", "/opt/v-1.0/x_y+z=w@v,v:v"},
      {"/opt/100%/v", "/opt/100%%/v"},
      {"", "\"\""},
      {"/opt/it's/v", "\"/opt/it's/v\""},
      {"/opt/~v/a;b", "\"/opt/~v/a;b\""},
      {"/opt/a b/velmor", "\"/opt/a b/velmor\""},
      {"/opt/$x/100%/v", "\"/opt/\\\\$x/100%%/v\""},
      {"/opt/\"q\"/`v`", "\"/opt/\\\\\"q\\\\\"/\\\\`v\\\\`\""},
      {"/opt/back\\slash", "\"/opt/back\\\\\\\\slash\""},
  };
  for (const Case& c : cases) EXPECT_EQ(QuoteDesktopExecArg(c.arg), c.exec) << c.arg;
  // A newline cannot be written into an Exec line at all, so quoting rejects it with an exception.
  EXPECT_THROW(QuoteDesktopExecArg("/opt/new\nline"), std::invalid_argument);
  // Every such path still gives a valid entry.
  for (const Case& c : cases) {
    // An empty program path is checked only for its quoting, never registered.
    if (c.arg.empty()) continue;
    ASSERT_TRUE(TDesktopIntegration(c.arg).RegisterClient());
    test::TRunResult v = Run({"/usr/bin/desktop-file-validate", Apps("velmor.desktop")});
    EXPECT_EQ(v.status, 0) << c.arg << ": " << v.out << v.err;
  }
  // RegisterClient catches the quoting exception and turns it into a false result.
  EXPECT_FALSE(TDesktopIntegration("/opt/new\nline").RegisterClient());  // reported, not thrown
}

// The list starts with another client as mailto default and velmor.desktop removed for
// message/rfc822. Making the program default must leave the other client's Added entry in place
// behind velmor.desktop, drop only velmor.desktop from the Removed list, leave unrelated types
// alone, and satisfy xdg-mime for both types; unregistering then undoes each of these changes.
TEST_F(DesktopTest, MakeDefaultClientIsWhatXdgMimeReports) {
  WriteFile(Config("mimeapps.list"),
            "[Default Applications]\n"
            "x-scheme-handler/mailto=thunderbird.desktop\n"
            "text/html=firefox.desktop\n"
            "[Added Associations]\n"
            "x-scheme-handler/mailto=thunderbird.desktop;\n"
            "[Removed Associations]\n"
            "message/rfc822=velmor.desktop;other.desktop;\n");
  TDesktopIntegration desktop(kExe);
  EXPECT_FALSE(desktop.IsDefaultClient());
  ASSERT_TRUE(desktop.MakeDefaultClient());
  EXPECT_TRUE(desktop.IsDefaultClient());
  // MakeDefaultClient writes the entry itself, so no prior RegisterClient call is needed.
  EXPECT_TRUE(velmor::test::ReadFile(Apps("velmor.desktop")).size() > 0);  // registered on the way

  TIniFile list(Config("mimeapps.list"));
  EXPECT_EQ(list.ReadString("Default Applications", "text/html", ""), "firefox.desktop");
  EXPECT_EQ(list.ReadString("Added Associations", "x-scheme-handler/mailto", ""),
            "velmor.desktop;thunderbird.desktop;");
  // "velmor.desktop;other.desktop;" keeps only the other entry.
  EXPECT_EQ(list.ReadString("Removed Associations", "message/rfc822", ""), "other.desktop;");

  for (const char* type : {"x-scheme-handler/mailto", "message/rfc822"}) {
    // Without a desktop session xdg-mime reads the lists as the freedesktop
    // rules say (a bare name in the extra environment unsets it).
    test::TRunResult q = test::RunProgram({"/usr/bin/xdg-mime", "query", "default", type}, {},
                                          {"KDE_FULL_SESSION", "KDE_SESSION_VERSION", "GNOME_DESKTOP_SESSION_ID",
                                           "MATE_DESKTOP_SESSION_ID", "XDG_SESSION_DESKTOP", "DE"});
    EXPECT_EQ(q.out, "velmor.desktop\n") << type << ": " << q.err;
  }

  // The uninstaller takes it all back.
  ASSERT_TRUE(desktop.UnregisterClient());
  EXPECT_FALSE(desktop.IsDefaultClient());
  EXPECT_NE(::access(Apps("velmor.desktop").c_str(), F_OK), 0);
  TIniFile after(Config("mimeapps.list"));
  EXPECT_EQ(after.ReadString("Added Associations", "x-scheme-handler/mailto", ""), "thunderbird.desktop;");
  // The mailto default key ends up absent, not restored to the client it named before.
  EXPECT_FALSE(after.ValueExists("Default Applications", "x-scheme-handler/mailto"));
}

// Only the first entry of the deciding [Default Applications] list counts. Section and key are
// matched case-insensitively and a leading space is ignored, so the second case is true;
// velmor.desktop in second place, an empty value, an Added Associations entry alone or an empty
// file all give false.
TEST_F(DesktopTest, DefaultClientIsTheFirstEntryOfTheDecidingList) {
  struct Case {
    std::string list;
    bool expected;
  } cases[] = {
      {"[Default Applications]\nx-scheme-handler/mailto=velmor.desktop\n", true},
      {"[default applications]\nX-Scheme-Handler/Mailto= velmor.desktop;x.desktop;\n", true},
      {"[Default Applications]\nx-scheme-handler/mailto=x.desktop;velmor.desktop;\n", false},
      {"[Default Applications]\nx-scheme-handler/mailto=\n", false},
      {"[Added Associations]\nx-scheme-handler/mailto=velmor.desktop;\n", false},
      {"", false},
  };
  TDesktopIntegration desktop(kExe);
  for (const Case& c : cases) {
    WriteFile(Config("mimeapps.list"), c.list);
    EXPECT_EQ(desktop.IsDefaultClient(), c.expected) << c.list;
  }
  // A desktop's own list decides before the common one.
  WriteFile(Config("mimeapps.list"), cases[0].list);
  // With XDG_CURRENT_DESKTOP set to "ubuntu:GNOME", the existing gnome-mimeapps.list names
  // evolution.desktop and overrides the common list, which still names velmor.desktop.
  WriteFile(Config("gnome-mimeapps.list"), "[Default Applications]\nx-scheme-handler/mailto=evolution.desktop\n");
  ::setenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME", 1);
  EXPECT_FALSE(desktop.IsDefaultClient());
  ASSERT_TRUE(desktop.MakeDefaultClient());
  EXPECT_TRUE(desktop.IsDefaultClient());
  // ubuntu-mimeapps.list did not exist and so decided nothing; MakeDefaultClient must not create
  // it.
  EXPECT_FALSE(::access(Config("ubuntu-mimeapps.list").c_str(), F_OK) == 0);  // only lists that decide change
}

// user-dirs.dirs moves the desktop folder, so the shortcut goes to the configured folder, not to
// Home("Desktop"). Hiding the icons removes the shortcuts and remembers which places had one;
// showing them again restores only those places, and with nothing remembered every place gets a
// launcher.
TEST_F(DesktopTest, HiddenIconsAreRememberedAndShownAgain) {
  ::mkdir(Home("Schreibtisch").c_str(), 0755);
  WriteFile(Config("user-dirs.dirs"), "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
  TDesktopIntegration desktop(kExe);
  EXPECT_EQ(desktop.ShortcutFolder(TShortcutPlace::Desktop), Home("Schreibtisch"));

  ASSERT_TRUE(desktop.SetShortcut(TShortcutPlace::Desktop, true));
  std::string launcher = Home("Schreibtisch/velmor-launcher.desktop");
  struct stat st {};
  ASSERT_EQ(::stat(launcher.c_str(), &st), 0);
  // All three execute bits must be set.
  EXPECT_EQ(st.st_mode & 0111, 0111u);  // desktops start only executable launchers
  EXPECT_NE(ReadFile(launcher).find("Exec=\"/opt/My Velmor/bin/velmor\"\n"), std::string::npos);
  test::TRunResult v = Run({"/usr/bin/desktop-file-validate", launcher});
  EXPECT_EQ(v.status, 0) << v.out << v.err;

  // The per-place memory lives in a subkey "Velmor" under kInstallInfoKey, one integer per place.
  const std::string remembered = std::string(kInstallInfoKey) + "\\Velmor";
  ASSERT_TRUE(desktop.SetIconsVisible(false));
  EXPECT_FALSE(desktop.HasShortcut(TShortcutPlace::Desktop));
  EXPECT_EQ(TRegistry().ReadInteger(remembered, "Desktop", -1), 1);
  EXPECT_EQ(TRegistry().ReadInteger(remembered, "StartMenu", -1), 0);
  EXPECT_EQ(TRegistry().ReadInteger(kInstallInfoKey, "IconsVisible", -1), 0);

  ASSERT_TRUE(desktop.SetIconsVisible(true));
  EXPECT_TRUE(desktop.HasShortcut(TShortcutPlace::Desktop));
  // StartMenu was remembered as 0, so showing the icons again does not add it.
  EXPECT_FALSE(desktop.HasShortcut(TShortcutPlace::StartMenu));
  EXPECT_EQ(TRegistry().ReadInteger(kInstallInfoKey, "IconsVisible", -1), 1);

  // Never hidden before: every place gets its shortcut.
  TRegistry().DeleteKey(remembered);
  ASSERT_TRUE(desktop.SetIconsVisible(true));
  EXPECT_TRUE(desktop.HasShortcut(TShortcutPlace::StartMenu));
  v = Run({"/usr/bin/desktop-file-validate", Apps("velmor-launcher.desktop")});
  EXPECT_EQ(v.status, 0) << v.out << v.err;
  // The launcher's menu checks and sends.
  EXPECT_NE(ReadFile(Apps("velmor-launcher.desktop")).find("[Desktop Action check-and-send]\nName=Check for & send "
                                                           "EMail\nExec="),
            std::string::npos);
  // The check-and-send action runs the program with the -CheckMail switch.
  EXPECT_NE(ReadFile(Apps("velmor-launcher.desktop")).find(" -CheckMail\n"), std::string::npos);
}

// A leading $HOME is expanded and an absolute path is taken as it is; a missing file, a relative
// value or "$HOMEBOY" (not $HOME followed by a slash) fall back to Home("Desktop"), and "$HOME/"
// gives an empty result.
TEST_F(DesktopTest, DesktopFolderFromTheUserDirectories) {
  struct Case {
    std::string file, expected;
  } cases[] = {
      {"", Home("Desktop")},
      {"XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n", Home("Bureau")},
      {"XDG_DESKTOP_DIR=\"/srv/desk\"\n", "/srv/desk"},
      {"XDG_DESKTOP_DIR=\"relative\"\n", Home("Desktop")},
      {"XDG_DESKTOP_DIR=\"$HOME/\"\n", ""},  // switched off: the place is skipped
      {"XDG_DESKTOP_DIR=\"$HOMEBOY\"\n", Home("Desktop")},
  };
  for (const Case& c : cases) {
    WriteFile(Config("user-dirs.dirs"), c.file);
    EXPECT_EQ(UserDesktopDir(), c.expected) << c.file;
  }
  // With the desktop folder set to $HOME itself, SetShortcut reports success but places no
  // shortcut.
  WriteFile(Config("user-dirs.dirs"), "XDG_DESKTOP_DIR=\"$HOME\"\n");
  TDesktopIntegration desktop(kExe);
  EXPECT_TRUE(desktop.SetShortcut(TShortcutPlace::Desktop, true));  // skipped, not failed
  EXPECT_FALSE(desktop.HasShortcut(TShortcutPlace::Desktop));
}

// data/applications and home/Desktop are turned into plain files so that each write fails. Each
// TAppResult must carry a fixed sentence followed by the underlying reason, and velmorctl must
// print the same sentence behind its own prefix and exit with 1.
TEST_F(DesktopTest, FailuresKeepTheirReason) {
  ::mkdir(xdg_.Path("data").c_str(), 0700);
  WriteFile(xdg_.Path("data/applications"), "not a directory");
  WriteFile(Config("mimeapps.list"), "");
  ::rmdir(xdg_.Path("home/Desktop").c_str());
  WriteFile(Home("Desktop"), "not a directory either");
  TDesktopIntegration desktop(kExe);
  struct Case {
    const char* name;
    // The results are computed in array order while the array is initialised, before any check
    // runs.
    TAppResult result;
    std::string start;
  } cases[] = {
      {"register", desktop.RegisterClient(), "Velmor could not be registered as a mail client: "},
      {"default", desktop.MakeDefaultClient(), "Velmor could not be registered as a mail client: "},
      {"shortcut", desktop.SetShortcut(TShortcutPlace::Desktop, true),
       "The shortcut (Desktop) could not be created: "},
      {"icons", desktop.SetIconsVisible(true), "The shortcut (Desktop) could not be created: "},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.result.ok) << c.name;
    EXPECT_TRUE(c.result.error.starts_with(c.start)) << c.name << ": " << c.result.error;
    EXPECT_GT(c.result.error.size(), c.start.size()) << c.name << ": the reason is missing";
  }
  EXPECT_FALSE(desktop.IsDefaultClient());

  // velmorctl says why.
  test::TRunResult r = Run({VELMORCTL_PATH, "integrate", "register", "--exe", kExe});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.starts_with("velmorctl: Velmor could not be registered as a mail client: ")) << r.err;
}

// Before velmorctl runs, the system-wide mimeinfo.cache makes othermail.desktop the mailto
// handler; after "integrate default", xdg-mime must prefer velmor.desktop for both types.
TEST_F(DesktopTest, XdgMimeResolvesTheDefaultOverAnotherInstalledHandler) {
  // A real program (xdg-mime looks the Exec program up) and another mail
  // program installed system-wide as the mailto handler.
  const std::string exe = xdg_.Path("bin/velmor");
  ::mkdir(xdg_.Path("bin").c_str(), 0700);
  WriteFile(exe, "#!/bin/sh\n");
  ::chmod(exe.c_str(), 0755);
  ::mkdir(xdg_.Path("sysdata/applications").c_str(), 0700);
  WriteFile(xdg_.Path("sysdata/applications/othermail.desktop"),
            "[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %u\n"
            "MimeType=x-scheme-handler/mailto;message/rfc822;\n");
  WriteFile(xdg_.Path("sysdata/applications/mimeinfo.cache"),
            "[MIME Cache]\nx-scheme-handler/mailto=othermail.desktop;\nmessage/rfc822=othermail.desktop;\n");
  // Runs xdg-mime without the same desktop session variables that
  // MakeDefaultClientIsWhatXdgMimeReports unsets.
  auto query = [](const char* type) {
    return test::RunProgram({"/usr/bin/xdg-mime", "query", "default", type}, {},
                            {"KDE_FULL_SESSION", "KDE_SESSION_VERSION", "GNOME_DESKTOP_SESSION_ID",
                             "MATE_DESKTOP_SESSION_ID", "XDG_SESSION_DESKTOP", "DE"});
  };
  ASSERT_EQ(query("x-scheme-handler/mailto").out, "othermail.desktop\n");

  test::TRunResult r = Run({VELMORCTL_PATH, "integrate", "default", "--exe", exe});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(ReadFile(Apps("velmor.desktop")).find("Exec=" + exe + " %u\n"), std::string::npos);
  for (const char* type : {"x-scheme-handler/mailto", "message/rfc822"}) {
    test::TRunResult q = query(type);
    EXPECT_EQ(q.out, "velmor.desktop\n") << type << ": " << q.err;
  }
}

// -Reinstall makes the program the default client and exits with 0 without taking the instance
// lock; -ShowIcons and -HideIcons switch the desktop shortcut and also exit.
TEST_F(DesktopTest, IntegrationSwitchesEndTheStart) {
  TEarlyStartOptions options;
  options.exePath = kExe;
  TEarlyStart s = RunEarlyStart(ParseCommandLine({"velmor", "-Reinstall"}), options);
  EXPECT_TRUE(s.exitNow);
  EXPECT_EQ(s.exitCode, 0);
  EXPECT_FALSE(s.lock);
  EXPECT_TRUE(TDesktopIntegration(kExe).IsDefaultClient());

  s = RunEarlyStart(ParseCommandLine({"velmor", "-ShowIcons"}), options);
  EXPECT_TRUE(s.exitNow);
  EXPECT_TRUE(TDesktopIntegration(kExe).HasShortcut(TShortcutPlace::Desktop));
  s = RunEarlyStart(ParseCommandLine({"velmor", "-HideIcons"}), options);
  EXPECT_TRUE(s.exitNow);
  EXPECT_FALSE(TDesktopIntegration(kExe).HasShortcut(TShortcutPlace::Desktop));

  // A normal start goes on, holding the instance lock.
  s = RunEarlyStart(ParseCommandLine({"velmor"}), options);
  EXPECT_FALSE(s.exitNow);
  EXPECT_TRUE(s.lock);
}
