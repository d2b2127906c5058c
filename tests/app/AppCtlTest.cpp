/*
 * Runs the velmorctl tool as a child process inside a temporary XDG sandbox and checks its
 * signatures and integrate subcommands by exit status, output and the files left behind. In these
 * tests status 0 means success, 1 a refused operation and 2 a usage error. Each test builds its
 * own sandbox, so files from one test never reach the next.
 */
#include "app/AppCoreSandbox.h"
#include "app/Desktop.h"

#include <unistd.h>

using namespace velmor;
using velmor::test::ReadFile;
using velmor::test::RunVelmorctl;
using velmor::test::TXdgSandbox;

TEST(VelmorctlSignatures, AddListRemove) {
  TXdgSandbox xdg;
  const std::string data = xdg.Path("mail");
  auto ctl = [&](std::vector<std::string> args, const std::string& input = {}) {
    // Every call gets the same --data directory inside the sandbox, so signatures land below it.
    args.insert(args.begin(), {"--data", data});
    return RunVelmorctl(args, input);
  };
  auto r = ctl({"signatures", "add", "Work"}, "Ann Example\nACME Ltd\n");
  ASSERT_EQ(r.status, 0) << r.err;
  // Input lines ending in LF are stored with CRLF endings.
  EXPECT_EQ(ReadFile(data + "/Sigs/Work.txt"), "Ann Example\r\nACME Ltd\r\n");
  velmor::test::WriteFile(xdg.Path("home/sig.txt"), "Home");
  ASSERT_EQ(ctl({"signatures", "add", "Standard", "--file", xdg.Path("home/sig.txt")}).status, 0);

  // "work" clashes with the existing "Work", so names are compared without regard to case.
  r = ctl({"signatures", "add", "work"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("already"), std::string::npos) << r.err;
  // A name with path parts is refused, the message quotes ".", and no file is created outside
  // Sigs.
  r = ctl({"signatures", "add", "../evil"}, "x");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("\".\""), std::string::npos) << r.err;
  EXPECT_NE(::access(xdg.Path("mail/evil.txt").c_str(), F_OK), 0);

  // The list is sorted: Standard before Work, although Work was added first.
  EXPECT_EQ(ctl({"signatures", "list"}).out, "Standard\nWork\n");
  ASSERT_EQ(ctl({"signatures", "rm", "Work"}).status, 0);
  EXPECT_EQ(ctl({"signatures", "rm", "Work"}).status, 1);
  EXPECT_EQ(ctl({"signatures", "list"}).out, "Standard\n");
  // An unknown subcommand is a usage error (2), not a refusal (1).
  EXPECT_EQ(ctl({"signatures", "rename"}).status, 2);
}

TEST(VelmorctlIntegrate, RegisterDefaultAndIcons) {
  TXdgSandbox xdg;
  const std::string exe = "--exe=/usr/lib/velmor/velmor";
  // The entry's Exec line carries %u, so a launcher passes URLs through to the program.
  ASSERT_EQ(RunVelmorctl({"integrate", "register", exe}).status, 0);
  std::string entry = ReadFile(xdg.Path("data/applications/velmor.desktop"));
  EXPECT_NE(entry.find("Exec=/usr/lib/velmor/velmor %u"), std::string::npos) << entry;

  ASSERT_EQ(RunVelmorctl({"integrate", "default", exe}).status, 0);
  // Checked in-process; the sandbox has already changed this process's environment, so both sides
  // see the same XDG directories.
  EXPECT_TRUE(TDesktopIntegration("/usr/lib/velmor/velmor").IsDefaultClient());

  ASSERT_EQ(RunVelmorctl({"integrate", "icons", "on", exe}).status, 0);
  EXPECT_NE(ReadFile(xdg.Path("home/Desktop/velmor-launcher.desktop")).find("Exec=/usr/lib/velmor/velmor\n"),
            std::string::npos);
  ASSERT_EQ(RunVelmorctl({"integrate", "icons", "off", exe}).status, 0);
  EXPECT_NE(::access(xdg.Path("home/Desktop/velmor-launcher.desktop").c_str(), F_OK), 0);

  EXPECT_EQ(RunVelmorctl({"integrate", "icons", "maybe"}).status, 2);
  // A relative --exe path is a usage error.
  EXPECT_EQ(RunVelmorctl({"integrate", "register", "--exe", "relative/velmor"}).status, 2);
}
