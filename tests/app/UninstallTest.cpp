/*
 * Tests uninstalling inside an XDG sandbox. The desktop registration is always removed, while user
 * data goes only when a confirmation callback agrees. SetUp lays out a users directory whose
 * Users.ini names Ann and Bob, each data directory filled with store and settings files. It also
 * adds an outside directory reached only through an unnamed section and through Bob's "Sigs"
 * symlink. The tests then check which files survive.
 */
#include "app/AppCoreSandbox.h"
#include "app/Desktop.h"
#include "app/Startup.h"
#include "app/Uninstall.h"
#include "platform/Registry.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace velmor;
using velmor::test::TXdgSandbox;
using velmor::test::WriteFile;

namespace {

class UninstallTest : public ::testing::Test {
protected:
  void SetUp() override {
    users_ = xdg_.Path("data/velmor");
    ann_ = xdg_.Path("ann-mail");
    bob_ = xdg_.Path("bob-mail");
    outside_ = xdg_.Path("outside");
    for (const std::string& d : {xdg_.Path("data"), users_, ann_, bob_, outside_}) ::mkdir(d.c_str(), 0700);
    // Section 2 is not named under [Users], so outside_ must not count as a data directory. Bob's
    // entry carries a trailing slash, which the resolved list normalises.
    WriteFile(users_ + "/Users.ini",
              "[Users]\n0=Ann\n1=Bob\n[Users : 0]\nDataDir=" + ann_ + "\n[Users : 1]\nDataDir=" + bob_ +
                  "/\n[Users : 2]\nDataDir=" + outside_ + "\n");
    for (const std::string& d : {ann_, bob_}) {
      for (const char* f : {"Mail.dat", "Mail.dat-wal", "Mail.dat-shm", "Mail.dat.rekey", "Rekey.pending",
                            "Support.dat", "Attachments.dat", "Velmor.ini", "state.tip", "Reply.txt"})
        WriteFile(d + "/" + f, "x");
    }
    ::mkdir((ann_ + "/Sigs").c_str(), 0700);
    WriteFile(ann_ + "/Sigs/Work.txt", "sig");
    WriteFile(bob_ + "/notes.doc", "not ours");
    // Bob's "Sigs" leads elsewhere; what it points to is not Velmor's.
    WriteFile(outside_ + "/letter.txt", "keep");
    WriteFile(outside_ + "/Mail.dat", "keep");
    ::symlink(outside_.c_str(), (bob_ + "/Sigs").c_str());
    // Registers as the default client first, so the tests can see the registration go.
    ASSERT_TRUE(TDesktopIntegration("/usr/bin/velmor").MakeDefaultClient());
  }
  static bool Exists(const std::string& p) { return ::access(p.c_str(), F_OK) == 0; }

  TXdgSandbox xdg_;
  std::string users_, ann_, bob_, outside_;
};

}  // namespace

TEST_F(UninstallTest, KeepsTheMailUnlessConfirmed) {
  for (bool hasCallback : {false, true}) {
    // Both a missing callback and one answering false keep all data.
    TUninstallResult r = UninstallMode("/opt/velmor/", hasCallback ? [] { return false; } : std::function<bool()>());
    EXPECT_FALSE(r.dataRemoved);
    EXPECT_TRUE(Exists(ann_ + "/Mail.dat"));
    EXPECT_TRUE(Exists(users_ + "/Users.ini"));
  }
  // The desktop registration goes in any case.
  EXPECT_FALSE(TDesktopIntegration("/usr/bin/velmor").IsDefaultClient());
  EXPECT_FALSE(Exists(xdg_.Path("data/applications/velmor.desktop")));
}

TEST_F(UninstallTest, ConfirmedRemovesEveryUsersStoreAndNothingElse) {
  bool asked = false;
  TEarlyStartOptions options;
  options.confirmRemoveData = [&] { return asked = true; };
  // RunEarlyStart is expected to treat this argument as an uninstall request, ask
  // confirmRemoveData and exit.
  TEarlyStart s = RunEarlyStart(ParseCommandLine({"velmor", "-1Uni$nst2:" + xdg_.Path("install")}), options);
  EXPECT_TRUE(s.exitNow);
  EXPECT_TRUE(asked);

  EXPECT_FALSE(Exists(ann_));  // emptied and removed, companions included
  for (const char* f : {"Mail.dat", "Mail.dat-wal", "Mail.dat-shm", "Mail.dat.rekey", "Rekey.pending", "Velmor.ini"})
    EXPECT_FALSE(Exists(bob_ + "/" + f)) << f;
  // Only the known store and settings files are removed, so Bob's directory, which still holds a
  // foreign file, remains.
  EXPECT_TRUE(Exists(bob_ + "/notes.doc"));  // a directory with other files stays
  EXPECT_TRUE(Exists(outside_ + "/letter.txt"));
  EXPECT_TRUE(Exists(outside_ + "/Mail.dat"));  // not listed as a user's directory
  EXPECT_FALSE(Exists(users_ + "/Users.ini"));
}

TEST_F(UninstallTest, UsersDirectoryFromTheRegistryOrSettings) {
  // A missing or empty install directory falls back to the sandbox's data/velmor. A UsersDir in
  // the install directory's Settings.ini overrides that, and a registry value overrides both.
  // Every result ends in a slash.
  EXPECT_EQ(UninstallUsersDir("/nonexistent/"), users_ + "/");
  EXPECT_EQ(UninstallUsersDir(""), users_ + "/");
  std::string install = xdg_.Path("install");
  ::mkdir(install.c_str(), 0700);
  WriteFile(install + "/Settings.ini", "[Directories]\nUsersDir=/srv/velmor-users\n");
  EXPECT_EQ(UninstallUsersDir(install), "/srv/velmor-users/");
  TRegistry().WriteString("Software\\Velmor\\Directories", "UsersDir", "/home/shared/velmor");
  EXPECT_EQ(UninstallUsersDir(install), "/home/shared/velmor/");

  EXPECT_EQ(UninstallDataDirs(users_), (std::vector<std::string>{ann_ + "/", bob_ + "/"}));
  // Without a Users.ini, the only data directory is "Data/" under the given directory.
  EXPECT_EQ(UninstallDataDirs(install), std::vector<std::string>{install + "/Data/"});
}
