// File titles, safe attachment names and text files.
#include "mime/FileNames.h"
#include "mime/TextFiles.h"
#include "text/TextUtils.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace velmor;

TEST(FileNames, TitlesUnsafeCharsAndSafeAttachmentNames) {
  // Only the directory and the last extension go; a dot in a directory name is not taken for an
  // extension.
  EXPECT_EQ(FileTitle("/home/u/report.final.pdf"), "report.final");
  EXPECT_EQ(FileTitle("notes"), "notes");
  EXPECT_EQ(FileTitle("dir.d/notes"), "notes");
  // Quotes, punctuation, slashes, control bytes and DEL are removed and outer blanks are trimmed;
  // dots stay.
  EXPECT_EQ(RemoveUnsafeFileChars("  a\"b,c/d:e?f\\g`h  "), "abcdefgh");
  EXPECT_EQ(RemoveUnsafeFileChars("../.."), "....");
  EXPECT_EQ(RemoveUnsafeFileChars(" .. "), "");
  EXPECT_EQ(RemoveUnsafeFileChars("a\tb\x7f"), "ab");

  struct Case { std::string name; std::string safe; };
  const Case cases[] = {
      {"report.pdf", "report.pdf"},
      {"../../.bashrc", "bashrc"},
      {"/etc/passwd", "passwd"},
      {"C:\\Users\\x\\evil.exe", "evil.exe"},
      {"..", ""},
      {"dir/..", ""},
      {" . hidden", "hidden"},
      {std::string("a\0b\x01\x7f" "c.txt", 10), "abc.txt"},
      {"caf\xc3\xa9.txt", "caf\xc3\xa9.txt"},
      {"", ""},
  };
  // The name keeps only its part after the last / or \, loses leading dots, blanks and control
  // bytes, and keeps its UTF-8; dots alone give "".
  for (const Case& c : cases) EXPECT_EQ(SafeAttachmentFileName(c.name), c.safe) << c.name;
  // Long names are cut on a character boundary and keep their extension.
  std::string longName;
  // 150 two-byte characters make 300 bytes, over the 200-byte limit.
  for (int i = 0; i < 150; ++i) longName += "\xc3\xa9";
  std::string safe = SafeAttachmentFileName(longName + ".docx");
  EXPECT_LE(safe.size(), 200u);
  EXPECT_EQ(safe.substr(safe.size() - 5), ".docx");
  EXPECT_EQ(safe.size() % 2, 1u);  // 2-byte characters + ".docx": nothing cut in half
}

TEST(TextFiles, DirectoriesAndCrLfText) {
  test::TTempDir tmp;
  const std::string nested = tmp.File("a/b/c");
  EXPECT_FALSE(DirectoryPresent(nested));
  EXPECT_TRUE(EnsureDirectory(nested));
  EXPECT_TRUE(DirectoryPresent(" " + nested + "/ "));
  EXPECT_FALSE(DirectoryPresent(""));

  const std::string file = tmp.File("t.txt");
  // The text-file functions return false on success and true on failure.
  ASSERT_FALSE(WriteTextFile(file, "one\r\ntwo\nthree\rx\n\nlast"));
  EXPECT_EQ(test::ReadFile(file), "one\r\ntwo\nthree\rx\n\nlast");  // written as it stands
  std::string text;
  ASSERT_FALSE(ReadTextFile(file, text));
  // Reading ends every line with CR LF: lone LFs gain a CR, a lone CR stays inside its line, and
  // the last line gets one too.
  EXPECT_EQ(text, "one\r\ntwo\r\nthree\rx\r\n\r\nlast\r\n");

  // A missing file counts as a failure and leaves the text empty.
  EXPECT_TRUE(ReadTextFile(tmp.File("missing.txt"), text));
  EXPECT_TRUE(text.empty());
  EXPECT_TRUE(WriteTextFile(tmp.File("no/such/dir/f.txt"), "x"));
  // A file in the way: the directory cannot be made.
  ASSERT_FALSE(WriteTextFile(tmp.File("plain"), "x"));
  EXPECT_FALSE(EnsureDirectory(tmp.File("plain/sub")));
}
