/*
 * Exercises TSignatureList, which loads the ".txt" files of a data directory's "Sigs" folder as
 * editable rows, checks titles and applies edits, renames and deletions to disk only in Commit. It
 * also covers ListSignatures and the WrapPlainText line breaker. Each fixture test runs against a
 * fresh temporary directory whose "Sigs" subfolder SetUp creates. Results are checked by reading
 * or probing the files directly rather than through the list.
 */
#include "app/Signatures.h"
#include "support/TestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace velmor;
using velmor::test::ReadFile;
using velmor::test::TTempDir;
using velmor::test::WriteFile;

namespace {

class SignaturesTest : public ::testing::Test {
protected:
  // Sig("") yields the folder path itself, so the folder exists before any list is built; the
  // result of mkdir is not checked.
  void SetUp() override { ::mkdir(Sig("").c_str(), 0700); }
  std::string Sig(const std::string& name) const { return data_.File("Sigs/" + name); }
  bool Exists(const std::string& name) const { return ::access(Sig(name).c_str(), F_OK) == 0; }
  // Collects row titles in list order, which the loading test expects to be sorted by title (Home
  // before Work).
  std::vector<std::string> Titles(const TSignatureList& list) const {
    std::vector<std::string> t;
    for (const TSignatureRow& r : list.Rows()) t.push_back(r.title);
    return t;
  }
  TTempDir data_;
};

}  // namespace

TEST_F(SignaturesTest, LoadsFilesAsCrLfLinesAndOffersStandardWhenEmpty) {
  {
    TSignatureList empty(data_.Path());
    ASSERT_EQ(empty.Rows().size(), 1u);
    EXPECT_EQ(empty.Rows()[0].title, "Standard");
    EXPECT_EQ(empty.Rows()[0].storedName, "Standard");
    EXPECT_FALSE(empty.CanDelete());
    EXPECT_TRUE(empty.Commit().ok());
    EXPECT_FALSE(Exists("Standard.txt"));  // OK without edits creates no file
  }
  // Only regular ".txt" files with a nonempty stem become rows: the Markdown file, the bare ".txt"
  // and the symbolic link are all expected to be left out. This file uses a bare LF and has no
  // final line end.
  WriteFile(Sig("Work.txt"), "Ann\nACME Ltd");
  WriteFile(Sig("Home.txt"), "Ann\r\n");
  WriteFile(Sig("notes.md"), "x");
  WriteFile(Sig(".txt"), "x");
  ::symlink("/etc/passwd", Sig("Link.txt").c_str());
  ::chmod(Sig("Home.txt").c_str(), 0400);

  TSignatureList list(data_.Path());
  EXPECT_EQ(Titles(list), (std::vector<std::string>{"Home", "Work"}));
  // Loading turns LF into CRLF and appends a final CRLF, so "Ann\nACME Ltd" becomes "Ann\r\nACME
  // Ltd\r\n"; a text already ending in CRLF gets no second one.
  EXPECT_EQ(list.Rows()[1].text, "Ann\r\nACME Ltd\r\n");
  EXPECT_EQ(list.Rows()[0].text, "Ann\r\n");
  // The 0400 mode set on Home.txt above is what marks this row read-only.
  EXPECT_TRUE(list.Rows()[0].readOnly);
  EXPECT_FALSE(list.SetText(0, "changed"));  // a read-only row cannot be edited
  EXPECT_EQ(ListSignatures(data_.Path()), (std::vector<std::string>{"Home", "Work"}));
}

TEST_F(SignaturesTest, RenameWritesTheNewTextUnderTheNewName) {
  WriteFile(Sig("Home.txt"), "old");
  TSignatureList list(data_.Path());
  // The blanks are trimmed, so the file is written as Work.txt, and after Commit the stored name
  // follows the new title.
  list.SetTitle(0, " Work ");
  list.SetText(0, "Ann\nWork phone");
  ASSERT_TRUE(list.Commit().ok());
  EXPECT_FALSE(Exists("Home.txt"));
  EXPECT_EQ(ReadFile(Sig("Work.txt")), "Ann\r\nWork phone");  // no line end added
  EXPECT_EQ(list.Rows()[0].storedName, "Work");
}

TEST_F(SignaturesTest, DeletedAndReAddedTitleKeepsTheNewFile) {
  WriteFile(Sig("Standard.txt"), "old standard");
  WriteFile(Sig("Other.txt"), "other");
  TSignatureList list(data_.Path());
  // Find returns an optional row index. Deleting "Standard" and then adding a row with the same
  // title must leave the new text on disk, not a deleted file.
  list.Delete(*list.Find("Standard"));
  size_t row = list.Add();
  list.SetTitle(row, "Standard");
  list.SetText(row, "new standard");
  ASSERT_TRUE(list.Commit().ok());
  EXPECT_EQ(ReadFile(Sig("Standard.txt")), "new standard");
  EXPECT_EQ(ReadFile(Sig("Other.txt")), "other");
}

TEST_F(SignaturesTest, DeleteRemovesTheFileOnlyWhenCommitted) {
  WriteFile(Sig("A.txt"), "a");
  WriteFile(Sig("B.txt"), "b");
  {
    TSignatureList cancelled(data_.Path());
    // Delete returns the row to select next: removing row 1 of two selects row 0. This list is
    // destroyed without Commit, so B.txt must survive.
    EXPECT_EQ(cancelled.Delete(1), 0u);  // the last row gone: its predecessor is selected
  }
  EXPECT_TRUE(Exists("B.txt"));
  TSignatureList list(data_.Path());
  EXPECT_EQ(list.Delete(0), 0u);
  ASSERT_TRUE(list.Commit().ok());
  EXPECT_FALSE(Exists("A.txt"));
  EXPECT_TRUE(Exists("B.txt"));
}

TEST_F(SignaturesTest, RenameNeverReplacesAFile) {
  WriteFile(Sig("Home.txt"), "home");
  TSignatureList list(data_.Path());
  // Work.txt and Work2.txt appear after the list was loaded, so the list does not know them.
  // Commit must report each collision as a per-row failure, not as a validation problem, and leave
  // both files as they were found.
  WriteFile(Sig("Work.txt"), "made elsewhere meanwhile");
  list.SetTitle(0, "Work");
  list.SetText(0, "home, edited");
  size_t added = list.Add();
  list.SetTitle(added, "Work2");
  list.SetText(added, "x");
  WriteFile(Sig("Work2.txt"), "also made meanwhile");

  TSignatureCommitResult r = list.Commit();
  EXPECT_FALSE(r.problem);
  ASSERT_EQ(r.failures.size(), 2u);
  EXPECT_EQ(r.failures[0].row, 0u);
  EXPECT_EQ(ReadFile(Sig("Work.txt")), "made elsewhere meanwhile");
  EXPECT_EQ(ReadFile(Sig("Home.txt")), "home, edited");  // the text is kept under the old name
  EXPECT_EQ(ReadFile(Sig("Work2.txt")), "also made meanwhile");
  // The new one says why it was not created.
  EXPECT_EQ(r.failures[1].message, "The signature \"Work2\" could not be created: a file of that name exists.");
}

// All rows are validated before any write. Each case edits the stored row and adds a bad one, and
// Work.txt must still hold "w" afterwards.
TEST_F(SignaturesTest, TitlesAreCheckedBeforeAnythingIsWritten) {
  WriteFile(Sig("Work.txt"), "w");
  struct Case {
    std::string title, text, messagePart;
  } cases[] = {
      {"", "text", "A title is mandatory."},
      {"  ", "text", "A title is mandatory."},
      {"../escape", "x", "\".\""},
      {"a/b", "x", "\"/\""},
      {"..", "x", "\".\""},
      {".hidden", "x", "\".\""},
      {"new\nline", "x", "control"},
      {"work", "x", "another signature"},  // titles are unique in any case
      {std::string(kMaxSignatureTitle + 1, 'x'), "x", "at most"},
  };
  for (const Case& c : cases) {
    TSignatureList list(data_.Path());
    list.SetText(0, "changed");
    size_t row = list.Add();
    list.SetTitle(row, c.title);
    list.SetText(row, c.text);
    TSignatureCommitResult r = list.Commit();
    // The problem names the offending row, here the newly added one.
    ASSERT_TRUE(r.problem) << c.title;
    EXPECT_EQ(r.problem->row, row);
    EXPECT_NE(r.problem->message.find(c.messagePart), std::string::npos) << r.problem->message;
    EXPECT_EQ(ReadFile(Sig("Work.txt")), "w");  // nothing was written
  }
  EXPECT_FALSE(Exists("../escape.txt"));
  EXPECT_EQ(ListSignatures(data_.Path()), std::vector<std::string>{"Work"});

  // A stored signature cannot lose its title either; an untitled empty new row is dropped.
  WriteFile(Sig("Home.txt"), "h");
  TSignatureList list(data_.Path());
  // Rows load sorted, so row 0 is Home and row 1 is Work; "WORK" clashes with Work when case is
  // ignored.
  list.SetTitle(0, "WORK");
  ASSERT_TRUE(list.Validate());  // renamed onto an untouched row
  EXPECT_EQ(list.Validate()->row, 0u);
  list.SetTitle(0, "Home");
  list.Add();
  EXPECT_FALSE(list.Validate());
  list.SetTitle(0, "");
  ASSERT_TRUE(list.Validate());
  EXPECT_EQ(list.Validate()->message, kTitleMandatory);
}

TEST(SignatureText, LinesBreakAt72Characters) {
  std::string words;
  // Twenty 6-character words make a 120-character line. The twelfth word's trailing space sits at
  // index 71, so the break replaces it: 71 characters, CRLF, then the remaining 48.
  for (int i = 0; i < 20; ++i) words += "word" + std::to_string(i % 10) + " ";  // 6 chars each
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"short\nlines\n", "short\r\nlines\r\n"},
      {"a\r\n\r\nb", "a\r\n\r\nb"},
      {words, words.substr(0, 71) + "\r\n" + words.substr(72)},
      {std::string(80, 'x') + " tail", std::string(80, 'x') + "\r\ntail"},  // a long word stays whole
      {std::string(72, 'y'), std::string(72, 'y')},
  };
  // Per case: LF becomes CRLF, existing CRLF is kept, a word longer than the width stays whole
  // with the break at the space after it, and a line of exactly 72 characters is left unbroken.
  for (const Case& c : cases) EXPECT_EQ(WrapPlainText(c.in, 72), c.out) << c.in;
}
