// velmorctl contacts on a real store.
#include "support/TestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace velmor::test;

namespace {

class VelmorctlContactsTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(Ctl({"init"}).status, 0); }
  // Puts "--data <temp dir>/data" in front of every command, so each one acts on the store that
  // SetUp created for this test. The vector is taken by value, so the insert leaves the caller's
  // list alone.
  TRunResult Ctl(std::vector<std::string> args) {
    args.insert(args.begin(), {"--data", dir.Path() + "/data"});
    return RunVelmorctl(args);
  }
  TTempDir dir;
};

TEST_F(VelmorctlContactsTest, ImportListFindExport) {
  // Two cards in one file, the second with a ";" inside a value.
  WriteFile(dir.File("two.vcf"),
            "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Jo Smith\r\nEMAIL;INTERNET:jo@x.org\r\nTEL;WORK:123\r\nEND:VCARD\r\n"
            "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;Joan\r\nEMAIL:joan@y.org\r\nORG:Doe\\; Sons\r\nEND:VCARD\r\n");
  TRunResult imp = Ctl({"contacts", "import-vcf", dir.File("two.vcf")});
  ASSERT_EQ(imp.status, 0) << imp.err;
  // Each card gives one line: its key, whether it was created or updated, and the display name.
  // The second card has no FN, so its name is built from N, given name before family name:
  // "Doe;Joan" becomes "Joan Doe".
  EXPECT_EQ(imp.out, "12\tcreated\tJo Smith\n13\tcreated\tJoan Doe\n");
  // The same file again updates both.
  EXPECT_EQ(Ctl({"contacts", "import-vcf", dir.File("two.vcf")}).out, "12\tupdated\tJo Smith\n13\tupdated\tJoan Doe\n");

  // The columns are key, folder, name, email and phone. Key 13 comes before 12, and Joan's missing
  // phone leaves the last column empty.
  EXPECT_EQ(Ctl({"contacts", "list"}).out, "13\t3\tJoan Doe\tjoan@y.org\t\n12\t3\tJo Smith\tjo@x.org\t123\n");
  // Only Jo's object is searched for, not the whole JSON text, so the order of entries and the
  // syntax around them do not matter.
  TRunResult json = Ctl({"contacts", "list", "--folder", "3", "--json"});
  EXPECT_NE(json.out.find("{\"key\": 12, \"folder\": 3, \"name\": \"Jo Smith\", \"email\": \"jo@x.org\", \"phone\": "
                          "\"123\", \"webSite\": \"\"}"),
            std::string::npos)
      << json.out;

  EXPECT_EQ(Ctl({"contacts", "find", "jo"}).out, "\"Joan Doe\" <joan@y.org>\n\"Jo Smith\" <jo@x.org>\n");
  // The query is matched as a substring: "y.org@" occurs in neither address, while "@y.org" occurs
  // only in Joan's.
  EXPECT_EQ(Ctl({"contacts", "find", "y.org@"}).out, "");
  EXPECT_EQ(Ctl({"contacts", "find", "@y.org"}).out, "\"Joan Doe\" <joan@y.org>\n");

  const std::string out = dir.File("joan.vcf");
  ASSERT_EQ(Ctl({"contacts", "export-vcf", "13", out}).status, 0);
  const std::string card = ReadFile(out);
  // The imported card had only N and no FN, so this FN line is built from the contact's stored
  // name.
  EXPECT_NE(card.find("FN:Joan Doe\r\n"), std::string::npos) << "filled from the contact" << card;
  // The escaped ";" inside ORG survives the round trip, and one more empty component follows it on
  // export.
  EXPECT_NE(card.find("ORG:Doe\\; Sons;\r\n"), std::string::npos) << card;
  struct stat st{};
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  // Only the permission bits are compared: the exported file must be readable and writable by its
  // owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Imported again, the exported card names the same contact.
  EXPECT_EQ(Ctl({"contacts", "import-vcf", out}).out, "13\tupdated\tJoan Doe\n");
}

TEST_F(VelmorctlContactsTest, ExportNeverOverwrites) {
  WriteFile(dir.File("one.vcf"), "BEGIN:VCARD\r\nFN:Jo\r\nEND:VCARD\r\n");
  ASSERT_EQ(Ctl({"contacts", "import-vcf", dir.File("one.vcf")}).status, 0);

  WriteFile(dir.File("taken.vcf"), "keep me");
  TRunResult taken = Ctl({"contacts", "export-vcf", "12", dir.File("taken.vcf")});
  // Status 1 marks a command that failed while doing its work. The argument errors further down
  // give status 2.
  EXPECT_EQ(taken.status, 1);
  EXPECT_NE(taken.err.find("exists"), std::string::npos) << taken.err;
  EXPECT_EQ(ReadFile(dir.File("taken.vcf")), "keep me");

  // A symbolic link is not followed, even to a file that does not exist yet.
  ASSERT_EQ(::symlink(dir.File("target.vcf").c_str(), dir.File("link.vcf").c_str()), 0);
  // The link points at a file that does not exist. Export still fails, and the check below shows
  // that no file was created through the link.
  EXPECT_EQ(Ctl({"contacts", "export-vcf", "12", dir.File("link.vcf")}).status, 1);
  struct stat st{};
  EXPECT_NE(::stat(dir.File("target.vcf").c_str(), &st), 0);

  // No contact has key 99.
  EXPECT_EQ(Ctl({"contacts", "export-vcf", "99", dir.File("none.vcf")}).status, 1);
  EXPECT_EQ(Ctl({"contacts", "import-vcf", dir.File("missing.vcf")}).status, 1);
  EXPECT_EQ(Ctl({"contacts", "import-vcf", dir.File("one.vcf"), "--folder", "1"}).status, 2);
  EXPECT_EQ(Ctl({"contacts", "frobnicate"}).status, 2);
  // No --data is given here, since help needs no store.
  EXPECT_NE(RunVelmorctl({"help", "contacts"}).out.find("export-vcf KEY FILE"), std::string::npos);
}

}  // namespace
