// The attachment list of a stored mail, saving and preparing to open an
// attachment, against a real store.
#include "message/AttachmentItems.h"
#include "platform/EVelmor.h"
#include "platform/Files.h"

#include "MailStoreFixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace velmor::test {
namespace {

// Adds two helpers for the attachment tests: Read, which returns a file's bytes, and Answers,
// which builds the two question callbacks the save and launch calls take. Both callbacks record
// each question they are asked in `asked`, so a test can count the questions as well as check the
// files.
class AttachmentItems : public MailStoreFixture {
protected:
  // A failed read records a test failure that names the path, then returns whatever was read, so
  // the test goes on and its comparison fails too.
  std::string Read(const std::string& path) {
    std::string data;
    EXPECT_TRUE(ReadWholeFile(path, data)) << path;
    return data;
  }
  // The first callback answers whether an existing file of the given name may be replaced; the
  // second answers the launch warning. Each gives the fixed answer passed in here.
  TAttachmentQuestions Answers(bool replace, bool launch) {
    return {[this, replace](const std::string& name) {
              asked.push_back("replace " + name);
              return replace;
            },
            [this, launch] {
              asked.push_back("warn");
              return launch;
            }};
  }
  // Grows across all calls within one test. In the saving test, the first save finds no file and
  // asks nothing, and the next two each ask to replace, so the count is 2.
  std::vector<std::string> asked;
};

TEST_F(AttachmentItems, ListedWithSizesAndStatusesAsReadersTakeThem) {
  const std::string present = Tmp().File("list-present.bin");
  test::WriteFile(present, std::string(1500, 'p'));
  const std::string missing = Tmp().File("list-missing.bin");
  const int64_t key = AddMail({.text = "x\r\n"});
  AddAttachment(key, 0, "a.txt", std::string(1024, 'a'));
  AddAttachment(key, 1, "card.VCF", "BEGIN:VCARD");
  // Kept in the store and also saved to a file that no longer exists: it is still listed as in the
  // store, with the 3 bytes of its stream.
  AddAttachment(key, 2, "copy.bin", "xyz", asStreamAndFile, {}, missing);
  // Kept only in a file that exists: its size, 1500, comes from that file.
  AddAttachment(key, 3, "moved.bin", "", asFileOnly, {}, present);
  AddAttachment(key, 4, "lost.bin", "", asFileOnly, {}, missing);
  AddAttachment(key, 5, "gone.bin", "", asNowhere);
  AddAttachment(AddMail({}), 0, "other.bin", "not this mail");

  struct TRow {
    std::string name;
    int64_t size;
    int status;
    std::string details;
  };
  std::vector<TRow> rows;
  // With false, the card.VCF row is left out. With true, all six rows of this mail come back, and
  // the other mail's attachment never appears.
  for (const TAttachmentItem& i : LoadAttachmentItems(*attachments, key, false))
    rows.push_back({i.fileName, i.size, i.status, AttachmentDetails(i)});
  // A file-only record whose file is missing is listed like one kept nowhere: size 0, status
  // asNowhere, "Deleted".
  const std::vector<TRow> expected{{"a.txt", 1024, asInStream, ""},
                                   {"copy.bin", 3, asInStream, ""},
                                   {"moved.bin", 1500, asFileOnly, "Moved to " + present},
                                   {"lost.bin", 0, asNowhere, "Deleted"},
                                   {"gone.bin", 0, asNowhere, "Deleted"}};
  ASSERT_EQ(rows.size(), expected.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].name, expected[i].name);
    EXPECT_EQ(rows[i].size, expected[i].size) << rows[i].name;
    EXPECT_EQ(rows[i].status, expected[i].status) << rows[i].name;
    EXPECT_EQ(rows[i].details, expected[i].details) << rows[i].name;
  }
  EXPECT_EQ(LoadAttachmentItems(*attachments, key, true).size(), 6u);
  // Bytes of a file-only record are read from its file; a record kept nowhere (5) and a key with
  // no record (9) both give nullopt.
  EXPECT_EQ(AttachmentBytes(*attachments, key, 3), std::string(1500, 'p'));
  EXPECT_EQ(AttachmentBytes(*attachments, key, 5), std::nullopt);
  EXPECT_EQ(AttachmentBytes(*attachments, key, 9), std::nullopt);
}

TEST_F(AttachmentItems, SizeTextAndWarningList) {
  // The size is counted in whole kilobytes plus one for any size above zero: 1023 gives 0+1, 1024
  // gives 1+1, and 5000 gives 4+1.
  for (auto [size, text] : std::vector<std::pair<int64_t, std::string>>{
           {0, "0KB"}, {1, "1KB"}, {1023, "1KB"}, {1024, "2KB"}, {5000, "5KB"}})
    EXPECT_EQ(AttachmentSizeText(size), text) << size;
  // In the warning list, case, spaces and a leading dot do not matter. Only the name's last
  // extension is checked, so "a.exe.txt" passes.
  const std::string warn = "exe, .BAT ,com";
  for (auto [name, expected] : std::vector<std::pair<std::string, bool>>{
           {"setup.exe", true}, {"run.bat", true}, {"x.COM", true}, {"a.exe.txt", false}, {"README", false},
           {"archive.tar.gz", false}})
    EXPECT_EQ(NeedsLaunchWarning(name, warn), expected) << name;
}

TEST_F(AttachmentItems, SavingWritesTheBytesAndMarksTheRecordSaved) {
  const std::string dir = Tmp().File("save");
  MakeDirectories(dir, 0700);
  const int64_t key = AddMail({});
  // The name from the mail climbs out of its directory. The check below shows that the saved file
  // still lands in `dir`.
  AddAttachment(key, 0, "../../report.txt", "the report");
  TAttachmentItem item = LoadAttachmentItems(*attachments, key, false).at(0);

  // An empty name saves under the attachment's own name. No file exists yet, so no question is
  // asked.
  auto path = SaveAttachmentTo(*attachments, item, dir, "", Answers(false, false));
  ASSERT_TRUE(path);
  // The name from the mail never leaves the chosen directory.
  EXPECT_EQ(std::filesystem::path(*path).parent_path(), std::filesystem::path(dir));
  EXPECT_EQ(Read(*path), "the report");
  const TAttachmentItem stored = LoadAttachmentItems(*attachments, key, false).at(0);
  EXPECT_EQ(stored.status, asStreamAndFile);
  EXPECT_EQ(stored.fullPath, *path);

  // An existing file is replaced only after Yes.
  test::WriteFile(*path, "mine");
  // When the answer is No, the call returns no path and the existing file keeps its bytes.
  EXPECT_FALSE(SaveAttachmentTo(*attachments, item, dir, "", Answers(false, false)));
  EXPECT_EQ(Read(*path), "mine");
  EXPECT_TRUE(SaveAttachmentTo(*attachments, item, dir, "", Answers(true, false)));
  EXPECT_EQ(Read(*path), "the report");
  EXPECT_EQ(asked.size(), 2u);
}

// "Delete attachment" clears the bytes the store keeps: in the store only
// becomes deleted, saved to a file becomes moved there; a record without
// bytes in the store is left as it is.
TEST_F(AttachmentItems, RemovingTheDataMarksTheRecord) {
  const std::string saved = Tmp().File("saved-copy.bin");
  test::WriteFile(saved, "copy");
  const int64_t key = AddMail({});
  AddAttachment(key, 0, "a.bin", "in store");
  AddAttachment(key, 1, "b.bin", "in store too", asStreamAndFile, {}, saved);
  AddAttachment(key, 2, "c.bin", "", asFileOnly, {}, saved);
  // The status each record should have afterwards, indexed by its attachKey (0, 1, 2).
  const std::vector<int> after{asNowhere, asFileOnly, asFileOnly};
  // The item is taken by value because RemoveAttachmentData also updates the item it is given,
  // which the next check reads.
  for (TAttachmentItem item : LoadAttachmentItems(*attachments, key, false)) {
    ASSERT_TRUE(RemoveAttachmentData(*attachments, item)) << item.fileName;
    EXPECT_EQ(item.status, after.at(static_cast<size_t>(item.attachKey))) << item.fileName;
  }
  const std::vector<TAttachmentItem> stored = LoadAttachmentItems(*attachments, key, false);
  ASSERT_EQ(stored.size(), 3u);
  for (const TAttachmentItem& item : stored)
    EXPECT_EQ(item.status, after.at(static_cast<size_t>(item.attachKey))) << item.fileName;
  EXPECT_FALSE(AttachmentBytes(*attachments, key, 0)) << "nothing left";
  EXPECT_EQ(AttachmentBytes(*attachments, key, 1), "copy") << "read from its file now";
  TAttachmentItem missing = stored[0];
  // There is no record with key 9, so the removal reports false instead of changing anything.
  missing.attachKey = 9;
  EXPECT_FALSE(RemoveAttachmentData(*attachments, missing));
}

TEST_F(AttachmentItems, AFileOnlyAttachmentIsCopiedAndKeepsItsHome) {
  const std::string home = Tmp().File("home.bin");
  test::WriteFile(home, "kept on disk");
  const std::string dir = Tmp().File("copyto");
  MakeDirectories(dir, 0700);
  const int64_t key = AddMail({});
  AddAttachment(key, 0, "home.bin", "", asFileOnly, {}, home);
  TAttachmentItem item = LoadAttachmentItems(*attachments, key, false).at(0);
  // A name given here is used in place of the attachment's own name.
  auto path = SaveAttachmentTo(*attachments, item, dir, "copy.bin", Answers(false, false));
  ASSERT_TRUE(path);
  EXPECT_EQ(Read(*path), "kept on disk");
  // Marking it "saved" would claim bytes in the store that are not there.
  const TAttachmentItem stored = LoadAttachmentItems(*attachments, key, false).at(0);
  EXPECT_EQ(stored.status, asFileOnly);
  EXPECT_EQ(stored.fullPath, home);
}

TEST_F(AttachmentItems, LaunchingByStatus) {
  const std::string dir = Tmp().File("launch");
  MakeDirectories(dir, 0700);
  const std::string present = Tmp().File("launch-present.bin");
  test::WriteFile(present, "here");
  const int64_t key = AddMail({});
  AddAttachment(key, 0, "tool.exe", "MZ");
  AddAttachment(key, 1, "moved.bin", "", asFileOnly, {}, Tmp().File("launch-missing.bin"));
  AddAttachment(key, 2, "mine.bin", "", asFileReference, {}, present);
  AddAttachment(key, 3, "gone.bin", "", asNowhere);
  std::vector<TAttachmentItem> items = LoadAttachmentItems(*attachments, key, false);

  // A dangerous type asks first; No leaves everything as it was.
  EXPECT_FALSE(PrepareAttachmentLaunch(*attachments, items[0], dir, "exe", Answers(true, false)));
  EXPECT_FALSE(FileExists(dir + "/tool.exe"));
  EXPECT_EQ(LoadAttachmentItems(*attachments, key, false)[0].status, asInStream);
  auto path = PrepareAttachmentLaunch(*attachments, items[0], dir, "exe", Answers(true, true));
  ASSERT_TRUE(path);
  EXPECT_EQ(Read(*path), "MZ");
  EXPECT_EQ(LoadAttachmentItems(*attachments, key, false)[0].status, asStreamAndFile);

  // An existing file the record points to is returned as it stands, without being copied into
  // `dir`.
  EXPECT_EQ(PrepareAttachmentLaunch(*attachments, items[2], dir, "exe", Answers(true, true)), present);
  // A file-only record whose file is gone (1) and one kept nowhere (2) both raise an EVelmor
  // error.
  for (size_t i : {1u, 3u}) {
    try {
      PrepareAttachmentLaunch(*attachments, items[i], dir, "exe", Answers(true, true));
      ADD_FAILURE() << items[i].fileName;
    } catch (const EVelmor& e) {
      EXPECT_NE(std::string(e.what()).find("is no longer available."), std::string::npos) << e.what();
    }
  }
  // The item is built by hand as a file reference with no path, and preparing it throws.
  TAttachmentItem unsaved{.fileName = "later.bin", .status = asFileReference};
  EXPECT_THROW(PrepareAttachmentLaunch(*attachments, unsaved, dir, "", Answers(true, true)), EVelmor);
}

}  // namespace
}  // namespace velmor::test
