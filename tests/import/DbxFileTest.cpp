// The DBX reader: the layout it reads, its three errors, hostile files, and
// the real stores of the shared corpus against an independent extractor.
#include "import/DbxFile.h"

#include "import/DbxBuilder.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <dirent.h>

namespace velmor::test {
namespace {

// Walks the reader with FirstMessage and then NextMessage until one returns false, and copies the
// text slot after each step. A record without text keeps its place as nullopt, and any EDBXError
// thrown by a step reaches the caller.
std::vector<std::optional<std::string>> AllMessages(TOEDBXFile& f) {
  std::vector<std::optional<std::string>> out;
  std::optional<std::string> text;
  for (bool more = f.FirstMessage(text); more; more = f.NextMessage(text)) out.push_back(text);
  return out;
}

// Opens the image and returns the EDBXError text, or "" if the open succeeds. After any failure it
// also checks that the reader holds no records.
std::string OpenError(std::string image) {
  TOEDBXFile f;
  try {
    f.OpenBytes(std::move(image));
  } catch (const EDBXError& e) {
    EXPECT_EQ(f.Count(), 0u);
    return e.what();
  }
  return "";
}

TEST(DbxFile, ReadsBothPointerFormsJoinsBlocksAndCutsAtZero) {
  TDbxBuilder b;
  // Tag 0x84 carries the position of the first text block directly. The builder packs each
  // attribute as the tag in the low byte and the value in the upper three bytes.
  uint32_t direct = b.Record({{0x84, b.Block("Subject: direct\r\n\r\nbody")}});
  // Indirect: the attribute names an offset in the data area that holds the
  // position of the first block.
  uint32_t second = b.Block("part two\r\n");
  // An empty block in the middle of the chain adds no text, but its next pointer must still be
  // followed to reach "part two".
  uint32_t zeroCount = b.Block("", second);
  uint32_t first = b.Block("Subject: indirect\r\n\r\npart one, ", zeroCount);
  // Bytes 4..7 of the data area hold the first block's position, little-endian, because the 0x04
  // attribute below names offset 4.
  std::string data(8, '\0');
  for (int i = 0; i < 4; ++i) data[4 + i] = static_cast<char>((first >> (8 * i)) & 0xFF);
  uint32_t indirect = b.Record({{0x01, 7}, {0x04, 4}}, data);
  // A record without any text attribute produces nullopt rather than an empty string or an error.
  uint32_t noText = b.Record({{0x01, 3}});
  // The length 27 keeps the NUL and "dropped" in the block. The reader stops at the first zero
  // byte, so only "kept" remains.
  uint32_t cut = b.Record({{0x84, b.Block(std::string("Subject: cut\r\n\r\nkept\0dropped", 27))}});
  b.SetHeader(4, b.Node(0, {{direct, 0}, {indirect, 0}, {noText, 0}, {cut, 0}}));
  TOEDBXFile f;
  f.OpenBytes(b.Image());
  ASSERT_EQ(f.Count(), 4u);
  auto messages = AllMessages(f);
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_EQ(messages[0], "Subject: direct\r\n\r\nbody");
  EXPECT_EQ(messages[1], "Subject: indirect\r\n\r\npart one, part two\r\n");
  EXPECT_EQ(messages[2], std::nullopt);
  EXPECT_EQ(messages[3], "Subject: cut\r\n\r\nkept");
  TOEDBXFolder folder;
  // A message store has no folder list, so folder iteration ends at once.
  EXPECT_FALSE(f.FirstFolder(folder));
}

TEST(DbxFile, RecordsComeInIndexOrderNotFileOrder) {
  TDbxBuilder b;
  uint32_t r1 = b.Record({{0x84, b.Block("1")}});
  uint32_t r2 = b.Record({{0x84, b.Block("2")}});
  uint32_t r3 = b.Record({{0x84, b.Block("3")}});
  uint32_t r4 = b.Record({{0x84, b.Block("4")}});
  uint32_t r5 = b.Record({{0x84, b.Block("5")}});
  uint32_t before = b.Node(0, {{r4, 0}});  // comes before the root's entries
  uint32_t after = b.Node(0, {{r1, 0}, {r5, 0}});
  // Expected order is the before-child's subtree (r4), then each entry followed by its child: r3,
  // the "after" node (r1, r5), then r2. That gives 4 3 1 5 2.
  b.SetHeader(5, b.Node(before, {{r3, after}, {r2, 0}}));
  TOEDBXFile f;
  f.OpenBytes(b.Image());
  std::vector<std::string> order;
  for (auto& m : AllMessages(f)) order.push_back(m.value_or("-"));
  EXPECT_EQ(order, (std::vector<std::string>{"4", "3", "1", "5", "2"}));
}

TEST(DbxFile, FolderListYieldsIdsParentsAndNames) {
  TDbxBuilder b(true);
  // The data area holds the file name and then the display name, each ending in NUL. Attribute
  // 0x03 gives offset 0 and 0x02 gives offset 10, the length of "Inbox.dbx\0".
  std::string data = std::string("Inbox.dbx\0Inbox\0", 16);
  uint32_t inbox = b.Record({{0x80, 4}, {0x81, 1}, {0x03, 0}, {0x02, 10}}, data);
  // A record with no 0x80 or 0x81 attribute reports -1 for both id and parent.
  uint32_t bare = b.Record({{0x02, 0}}, std::string("Root\0", 5));
  b.SetHeader(2, b.Node(0, {{inbox, 0}, {bare, 0}}));
  TOEDBXFile f;
  f.OpenBytes(b.Image());
  EXPECT_TRUE(f.IsFolderList());
  TOEDBXFolder folder;
  ASSERT_TRUE(f.FirstFolder(folder));
  EXPECT_EQ(folder.id, 4);
  EXPECT_EQ(folder.parentId, 1);
  EXPECT_EQ(folder.fileName, "Inbox.dbx");
  EXPECT_EQ(folder.displayName, "Inbox");
  ASSERT_TRUE(f.NextFolder(folder));
  EXPECT_EQ(folder.id, -1);
  EXPECT_EQ(folder.parentId, -1);
  EXPECT_EQ(folder.displayName, "Root");
  EXPECT_FALSE(f.NextFolder(folder));
  std::optional<std::string> text;
  EXPECT_FALSE(f.FirstMessage(text));

  TDbxBuilder empty(true);
  // A folder list with count 0 and root 0 opens without error and yields no folders.
  empty.SetHeader(0, 0);
  TOEDBXFile e;
  e.OpenBytes(empty.Image());
  EXPECT_FALSE(e.FirstFolder(folder));
}

TEST(DbxFile, DamagedFilesFailWithTheirTextAndLeaveTheReaderEmpty) {
  struct Case {
    const char* what;
    std::function<std::string()> image;
    const char* error;
  };
  std::vector<Case> cases = {
      {"signature of neither kind",
       [] {
         std::string i = TDbxBuilder::Messages({"a"});
         // Byte 4 is the one the builder changes to tell the two kinds apart. Changing byte 5 as
         // well makes the signature match neither kind.
         i[5] = 0;
         return i;
       },
       kDbxNotValid},
      {"file shorter than the signature", [] { return std::string("\xCF\xAD", 2); }, kDbxNotValid},
      {"node whose own position is wrong",
       [] {
         TDbxBuilder b;
         uint32_t r = b.Record({{0x84, b.Block("x")}});
         uint32_t n = b.Node(0, {{r, 0}});
         // A node's first word must equal its own position. Shifting it by one gives the header
         // error, not the general one.
         b.Put32(n, n + 1);
         b.SetHeader(1, n);
         return b.Image();
       },
       kDbxHeaderCorrupted},
      {"file ends inside the header", [] { return TDbxBuilder::Messages({"a"}).substr(0, 0xC6); }, kDbxCorrupted},
      {"file ends inside a node's entries",
       [] {
         std::string i = TDbxBuilder::Messages({"a"});
         // Only the low two bytes of the root are read. That is enough because this small image
         // keeps every position under 0x10000.
         uint32_t root = static_cast<unsigned char>(i[0xE4]) | static_cast<unsigned char>(i[0xE5]) << 8;
         // An entry starts 24 bytes into the node and is 12 bytes long, so 6 more bytes end the
         // file inside the first entry.
         return i.substr(0, root + 24 + 6);
       },
       kDbxCorrupted},
      {"root beyond the end",
       [] {
         TDbxBuilder b;
         b.SetHeader(1, 0x7FFFFFF0);
         return b.Image();
       },
       kDbxCorrupted},
      {"index tree that leads back to its root",
       [] {
         TDbxBuilder b;
         uint32_t r = b.Record({{0x84, b.Block("x")}});
         uint32_t n = b.Node(0, {{r, 0}});
         // The before-child pointer now names the node itself. Walking the tree without noticing
         // this would never end.
         b.Put32(n + 8, n);  // its own child
         b.SetHeader(1, n);
         return b.Image();
       },
       kDbxCorrupted},
  };
  for (const Case& c : cases) EXPECT_EQ(OpenError(c.image()), c.error) << c.what;
}

// Each bad record fails only its own step with an error. The reader then goes on, and the last
// record still yields "fine".
TEST(DbxFile, DamagedMessagesFailOnTheirOwnAndTheNextIsRead) {
  TDbxBuilder b;
  uint32_t loop = b.Block("A");
  b.Put32(loop + 12, loop);  // a chain of text blocks that comes back
  uint32_t r1 = b.Record({{0x84, loop}});
  uint32_t badBlock = b.Block("B");
  // The block's self-position word no longer matches where it sits, which gives the header error,
  // as a bad node does.
  b.Put32(badBlock, badBlock + 4);
  uint32_t r2 = b.Record({{0x84, badBlock}});
  uint32_t r3 = b.Record({{0x84, 0xFFFFFF}});  // beyond the end
  uint32_t r4 = b.Record({{0x04, 0xFFFF}});    // indirect beyond the data
  uint32_t good = b.Record({{0x84, b.Block("fine")}});
  b.SetHeader(5, b.Node(0, {{r1, 0}, {r2, 0}, {r3, 0}, {r4, 0}, {good, 0}}));
  TOEDBXFile f;
  f.OpenBytes(b.Image());
  std::optional<std::string> text;
  std::vector<std::string> errors;
  bool more = true;
  // The try sits inside the loop, so an error for one record does not end the walk.
  for (int i = 0; i < 5; ++i) {
    try {
      more = i == 0 ? f.FirstMessage(text) : f.NextMessage(text);
      ASSERT_TRUE(more);
      errors.push_back(text.value_or("?"));
    } catch (const EDBXError& e) {
      errors.push_back(e.what());
    }
  }
  EXPECT_EQ(errors, (std::vector<std::string>{kDbxCorrupted, kDbxHeaderCorrupted, kDbxCorrupted, kDbxCorrupted,
                                              "fine"}));
  // After the five records the reader reports no more, with no error.
  EXPECT_FALSE(f.NextMessage(text));
}

// Each real store yields exactly the messages the independent extractor took
// from it, byte for byte.
TEST(DbxFile, CorpusStoresMatchTheExtractedMessages) {
  // The test is skipped unless the shared corpus directory is available.
  VELMOR_REQUIRE_SHARED();
  std::string dir = SharedDir() + "/corpora/dbx";
  for (const char* name : {"mtdbx-test", "mtdbx-test1", "iped-test_OutlookDBX"}) {
    SCOPED_TRACE(name);
    TOEDBXFile f;
    f.Open(dir + "/" + name + ".dbx");
    std::vector<std::string> got;
    for (auto& m : AllMessages(f)) {
      ASSERT_TRUE(m.has_value());
      got.push_back(*m);
    }
    std::vector<std::string> expected;
    std::string expectedDir = dir + "/expected/" + name;
    DIR* d = opendir(expectedDir.c_str());
    ASSERT_NE(d, nullptr);
    while (dirent* e = readdir(d)) {
      std::string file = e->d_name;
      // Only ".eml" files count as expected messages, and "." and ".." fail the suffix test.
      if (file.size() > 4 && file.substr(file.size() - 4) == ".eml") expected.push_back(ReadFile(expectedDir + "/" + file));
    }
    closedir(d);
    // Counts are compared first. Both lists are then sorted, because readdir order says nothing
    // about the order of the records.
    ASSERT_EQ(got.size(), expected.size());
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], expected[i]) << "message " << i;
  }
}

}  // namespace
}  // namespace velmor::test
