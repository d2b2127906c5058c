// A new user's way with velmorctl: mailboxes of other programs imported into
// a real store with their folders, then listed, searched and exported again;
// message files, mbox files and vCards in and out.
#include "platform/Files.h"
#include "support/TestSupport.h"

#include <dirent.h>
#include <gtest/gtest.h>

namespace velmor::test {
namespace {

class VelmorctlImport : public ::testing::Test {
protected:
  // Every test starts from an initialised store in its own temp directory.
  void SetUp() override { ASSERT_EQ(Ctl({"init"}).status, 0); }
  TRunResult Ctl(std::vector<std::string> args) {
    args.insert(args.begin(), {"--data", dir.Path() + "/data"});
    return RunVelmorctl(args);
  }
  // Lists the names in a directory that do not start with '.', sorted. A directory that cannot be
  // opened gives an empty list.
  std::vector<std::string> Files(const std::string& d) {
    std::vector<std::string> out;
    if (DIR* h = opendir(d.c_str())) {
      while (dirent* e = readdir(h))
        if (e->d_name[0] != '.') out.push_back(e->d_name);
      closedir(h);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  TTempDir dir;
};

TEST_F(VelmorctlImport, PocoMailboxIntoANewFolderThenSearchAndExport) {
  std::string box = dir.File("poco");
  MakeDirectories(box + "/Work", 0700);
  WriteFile(box + "/In.mbx",
            "From ???@??? Mon Jan 01 00:00:00 2001\r\nFrom: a@example.com\r\nSubject: Budget plans\r\n\r\nnumbers\r\n"
            "From ???@??? Mon Jan 01 00:00:00 2001\r\nFrom: b@example.com\r\nSubject: gone\r\n\r\nx\r\n"
            "From ???@??? Mon Jan 01 00:00:00 2001\r\nFrom: c@example.com\r\nSubject: Budget plans\r\n\r\nmore\r\n");
  // Message 2 ("gone") is marked deleted, so 3 are found and 2 stored.
  WriteFile(box + "/In.d", "2\r\n");
  WriteFile(box + "/Work/Projects.mbx",
            "From ???@??? Mon Jan 01 00:00:00 2001\r\nFrom: d@example.com\r\nSubject: Zebra crossing\r\n\r\nz\r\n");
  TRunResult r = Ctl({"import", "pocomail", box, "--new-folder", "Imported"});
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  // The "marked deleted" part is printed for In. Projects, with nothing deleted, is matched ending
  // at "not readable".
  EXPECT_NE(r.out.find("In: 3 found, 2 stored, 0 not readable, 1 marked deleted\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Projects: 1 found, 1 stored, 0 not readable\n"), std::string::npos) << r.out;
  TRunResult folders = Ctl({"folders"});
  EXPECT_NE(folders.out.find("Imported [mail]"), std::string::npos) << folders.out;
  // Six spaces mean depth three: Projects is under Work, which is under In, which is under
  // Imported.
  EXPECT_NE(folders.out.find("      "), std::string::npos);  // Work/Projects below In below Imported
  // The recursive search from folder 1 has to reach the new folder tree to find Projects' message.
  TRunResult found = Ctl({"search", "--text", "Zebra", "--folder", "1", "--recursive"});
  EXPECT_NE(found.out.find("Zebra crossing"), std::string::npos) << found.out;

  std::string out = dir.File("out");
  MakeDirectories(out, 0700);
  // A hit: date, key, folder, field, sender, subject, separated by tabs.
  size_t tab = found.out.find('\t');
  ASSERT_NE(tab, std::string::npos);
  // The key is the second tab-separated field of the first hit.
  std::string keys = found.out.substr(tab + 1, found.out.find('\t', tab + 1) - tab - 1);
  TRunResult e1 = Ctl({"export-eml", "--dir", out, "--ext", "txt", keys});
  ASSERT_EQ(e1.status, 0) << e1.err;
  // Exporting the same key again must not overwrite the first file; the second gets " (2)" added
  // to its name.
  TRunResult e2 = Ctl({"export-eml", "--dir", out, "--ext", "txt", keys});
  ASSERT_EQ(e2.status, 0) << e2.err;
  EXPECT_EQ(Files(out), (std::vector<std::string>{"Zebra crossing (2).txt", "Zebra crossing.txt"}));
  EXPECT_NE(ReadFile(out + "/Zebra crossing.txt").find("Subject: Zebra crossing"), std::string::npos);
  WriteFile(dir.File("exists.mbox"), "mine");
  // Exporting to an existing mbox fails with status 1 and leaves the file as it was.
  EXPECT_EQ(Ctl({"export-mbox", "--keys", keys, dir.File("exists.mbox")}).status, 1);
  EXPECT_EQ(ReadFile(dir.File("exists.mbox")), "mine");
}

TEST_F(VelmorctlImport, OutlookExpressStoreAndEudoraFolderFromTheCorpus) {
  VELMOR_REQUIRE_SHARED();
  TRunResult oe = Ctl({"import", "oe", SharedDir() + "/corpora/dbx/iped-test_OutlookDBX.dbx"});
  ASSERT_EQ(oe.status, 0) << oe.err;
  EXPECT_NE(oe.out.find(": 28 found, 28 stored, 0 not readable\n"), std::string::npos) << oe.out;
  TRunResult eudora = Ctl({"import", "eudora", SharedDir() + "/corpora/eudora/win-7.1"});
  ASSERT_EQ(eudora.status, 0) << eudora.err;
  EXPECT_NE(eudora.out.find("In: 5 found, 5 stored, 0 not readable\n"), std::string::npos) << eudora.out;
  TRunResult mbox = Ctl({"export-mbox", "--folder", "1", dir.File("all.mbox")});
  ASSERT_EQ(mbox.status, 0) << mbox.err;
  // Both imports went to folder 1, so it holds 28 + 5 = 33 messages.
  EXPECT_EQ(mbox.out, "33 messages written to " + dir.File("all.mbox") + "\n");
  EXPECT_EQ(Ctl({"import", "oe", dir.File("missing.dbx")}).status, 1);
  WriteFile(dir.File("bad.dbx"), "not a dbx file at all");
  TRunResult bad = Ctl({"import", "oe", dir.File("bad.dbx")});
  EXPECT_EQ(bad.status, 1);
  // A file that is not a DBX store gives status 1 and the reader's error text on stderr.
  EXPECT_NE(bad.err.find("File is not a valid DBX-file."), std::string::npos) << bad.err;
}

TEST_F(VelmorctlImport, VCardsInAndOut) {
  WriteFile(dir.File("cards.vcf"),
            "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Ann: Example\r\nEMAIL;INTERNET:ann@example.com\r\nEND:VCARD\r\n"
            "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Smith;Bob\r\nTEL;WORK:123\r\nEND:VCARD\r\n");
  // Folder 3 is the contacts folder here. The same import into mail folder 1 must fail.
  TRunResult in = Ctl({"import-vcard", dir.File("cards.vcf"), "--folder", "3"});
  ASSERT_EQ(in.status, 0) << in.err;
  EXPECT_EQ(Ctl({"import-vcard", dir.File("cards.vcf"), "--folder", "1"}).status, 1);  // no contacts folder
  std::string out = dir.File("cards");
  MakeDirectories(out, 0700);
  TRunResult ex = Ctl({"export-vcard", "--folder", "3", out});
  ASSERT_EQ(ex.status, 0) << ex.err;
  // The colon in "Ann: Example" is dropped from the file name. Bob's name comes from N "Smith;Bob"
  // and is written as "Bob Smith".
  EXPECT_EQ(Files(out), (std::vector<std::string>{"Ann Example.vcf", "Bob Smith.vcf"}));
  EXPECT_NE(ReadFile(out + "/Ann Example.vcf").find("ann@example.com"), std::string::npos);
}

}  // namespace
}  // namespace velmor::test
