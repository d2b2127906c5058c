// velmorctl deliver on a real store: where each message went, as text and
// JSON, and import-mbox --thread placing replies by the analyzer's search.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace velmor::test;

namespace {

class VelmorctlDeliver : public ::testing::Test {
protected:
  TRunResult Ctl(std::vector<std::string> args) {
    // Each call puts "--data <temp>/data" ahead of the subcommand, so every command in one test
    // works on the same store, and each test gets a fresh one from its own temp directory.
    args.insert(args.begin(), {"--data", dir.Path() + "/data"});
    return RunVelmorctl(args);
  }
  TTempDir dir;
};

TEST_F(VelmorctlDeliver, FilesMessagesAndTellsWhereTheyWent) {
  // The store must be initialised before delivery; the keys checked below (11, 12, …) are the ones
  // this fresh store hands out in order.
  ASSERT_EQ(Ctl({"init"}).status, 0);
  const std::string first = dir.File("first.eml"), mbox = dir.File("more.mbox");
  WriteFile(first, "Message-ID: <a@x>\nSubject: Plan\nDate: Tue, 1 Apr 2003 10:00:00 +0000\n\nbody\n");
  // The first mbox message matches "first" only by In-Reply-To, since its subject differs. The
  // second has no reference header and matches only by its "Re: Plan" subject. Both are expected
  // to get parent 11.
  WriteFile(mbox,
            "From a@x Mon Jan  1 00:00:00 2001\nIn-Reply-To: <a@x>\nSubject: other\n\nreply\n\n"
            "From b@x Mon Jan  1 00:00:00 2001\nSubject: Re: Plan\nDate: Tue, 1 Apr 2003 11:00:00 +0000\n\nr2\n");
  TRunResult text = Ctl({"deliver", first, mbox});
  ASSERT_EQ(text.status, 0) << text.err;
  // Text output has one line per message: "source: folder <n> "<name>", mail <key>, parent <key>",
  // with parent 0 for no parent. Messages from an mbox are named "<path>#<index>", counting from
  // 0.
  EXPECT_NE(text.out.find(first + ": folder 1 \"In\", mail 11, parent 0\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find(mbox + "#0: folder 1 \"In\", mail 12, parent 11\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find(mbox + "#1: folder 1 \"In\", mail 13, parent 11\n"), std::string::npos) << text.out;

  // Delivering the same file again stores a new message (key 14) and does not reuse 11. In JSON,
  // "copies" is an empty list when no extra copy was filed.
  TRunResult json = Ctl({"deliver", first, "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_NE(json.out.find("\"key\": 14, \"folder\": 1, \"folderName\": \"In\", \"parent\": 0, \"copies\": []"),
            std::string::npos)
      << json.out;

  // An unknown account and a missing input file both fail with status 1. A call with no file at
  // all fails with status 2.
  EXPECT_EQ(Ctl({"deliver", first, "--account", "nobody"}).status, 1);
  EXPECT_EQ(Ctl({"deliver", dir.File("missing.eml")}).status, 1);
  EXPECT_EQ(Ctl({"deliver"}).status, 2);
}

TEST_F(VelmorctlDeliver, ThreadingImportUsesTheAnalyzersSearch) {
  ASSERT_EQ(Ctl({"init"}).status, 0);
  const std::string mbox = dir.File("t.mbox");
  // The root has a Message-ID. The second message points to it only through In-Reply-To, under an
  // unrelated subject. The third has only an upper-case "RE:" subject and a later date, so it must
  // be placed by subject.
  WriteFile(mbox,
            "From a@x Mon Jan  1 00:00:00 2001\nMessage-ID: <r@x>\nSubject: Root\n"
            "Date: Tue, 1 Apr 2003 10:00:00 +0000\n\nroot\n\n"
            "From a@x Mon Jan  1 00:00:00 2001\nIn-Reply-To: <r@x>\nSubject: unrelated words\n\nby id\n\n"
            "From a@x Mon Jan  1 00:00:00 2001\nSubject: RE: root\nDate: Tue, 1 Apr 2003 12:00:00 +0000\n\nby subject\n");
  // Without "--thread" the import would not be asked to place replies; "--folder 1" files all
  // three into the same folder.
  TRunResult imported = Ctl({"import-mbox", mbox, "--folder", "1", "--thread"});
  ASSERT_EQ(imported.status, 0) << imported.err;
  TRunResult listed = Ctl({"list", "--folder", "1", "--json"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  // Both replies are children of the root (11).
  for (const char* child : {"\"key\": 12, \"folder\": 1, \"parent\": 11", "\"key\": 13, \"folder\": 1, \"parent\": 11"})
    EXPECT_NE(listed.out.find(child), std::string::npos) << listed.out;
}

}  // namespace
