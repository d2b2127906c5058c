/*
 * Tests importing messages into a store from line lists, mbox files and plain text files. Every
 * test passes a TRecorder, which keeps each store call's lines, folder, unread and threading
 * flags, first lines and default subject. The ImportMbox fixture writes each input to its own
 * numbered file in a temporary directory. The expectations cover separator matching, the order of
 * storing, skipping, progress reports, cancelling, size limits, HTML-joined separators and errors
 * on files that cannot be read.
 */
#include "mime/FileError.h"
#include "mime/MessageImport.h"
#include "support/RawMessageRecorder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace velmor {
namespace {

using test::TRecorder;

TEST(ImportMessageList, StoresTheLastMessageFirst) {
  TRecorder store;
  // Leading blank lines are dropped, and separators match in any letter case ("from", "FROM"), so
  // two messages are found.
  TStringList lines{"", "  ", "from ???@??? x", "Subject: A", "", "a", "FROM ???@??? y", "Subject: B", "", "b",
                    "from ???@??? z"};
  EXPECT_EQ(ImportMessageList(store, lines, 7, true), 2u);
  ASSERT_EQ(store.calls.size(), 2u);
  // The trailing separator met with an empty buffer stays a line of B.
  EXPECT_EQ(store.calls[0].lines, (TStringList{"Subject: B", "", "b", "from ???@??? z"}));
  EXPECT_EQ(store.calls[1].lines, (TStringList{"Subject: A", "", "a"}));
  // The folder and unread arguments pass through to every store call; ImportMessageList stores
  // without threading.
  EXPECT_EQ(store.calls[0].folder, 7);
  EXPECT_TRUE(store.calls[0].unread);
  EXPECT_FALSE(store.calls[0].tryThread);

  TRecorder html;
  // A separator joined after "</x-html>" in the middle of a line still ends message A.
  EXPECT_EQ(ImportMessageList(html, {"Subject: A", "</x-html>From ???@??? date", "Subject: B"}, 1, false),
            2u);
  EXPECT_EQ(html.Firsts(), (TStringList{"Subject: B", "Subject: A"}));
}

class ImportMbox : public ::testing::Test {
protected:
  std::string Write(const std::string& text) {
    // The counter gives each Write call in a test a new file name.
    std::string path = tmp.File("box" + std::to_string(++files) + ".mbox");
    test::WriteFile(path, text);
    return path;
  }
  static std::string Three() {
    return "From a@x Mon Jan  1 00:00:00 2001\nSubject: 0\n\nzero\n\n"
           "From b@x Mon Jan  1 00:00:00 2001\nSubject: 1\n\none\n>From quoted\n\n"
           "From c@x Mon Jan  1 00:00:00 2001\nSubject: 2\n\ntwo\n";
  }
  test::TTempDir tmp;
  int files = 0;
};

TEST_F(ImportMbox, SkipSetThreadingProgressAndQuoting) {
  TRecorder store;
  // Index 1 skips the second message, which is still counted as found: 3 found, 2 stored.
  std::set<uint64_t> skip{1};
  std::string path = Write(Three());
  uint64_t lastPosition = 0, lastSize = 0;
  TMboxImportOptions options;
  options.skip = &skip;
  options.tryThread = true;
  options.progress = [&](uint64_t position, uint64_t size) {
    lastPosition = position;
    lastSize = size;
  };
  TMboxImportResult r = ImportMboxFile(store, path, 5, options);
  EXPECT_EQ(r.found, 3u);
  EXPECT_EQ(r.stored, 2u);
  EXPECT_FALSE(r.cancelled);
  EXPECT_EQ(store.Firsts(), (TStringList{"Subject: 0", "Subject: 2"}));
  EXPECT_TRUE(store.calls[0].tryThread);
  // Under default options messages are not stored as unread.
  EXPECT_FALSE(store.calls[0].unread);
  // The last progress report gives the full file size as both position and total.
  EXPECT_EQ(lastPosition, Three().size());
  EXPECT_EQ(lastSize, Three().size());

  TRecorder all;
  ImportMboxFile(all, path, 5);
  ASSERT_EQ(all.calls.size(), 3u);
  // The quoted body line is stored unquoted, and the blank line before the next separator is
  // dropped.
  EXPECT_EQ(all.calls[1].lines, (TStringList{"Subject: 1", "", "one", "From quoted"}));
}

TEST_F(ImportMbox, SmallFileWithoutFinalLineEndCrAndSub) {
  TRecorder store;
  std::string text = "From x@y\r\nSubject: s\r\n\r\nfirst\x1a\r\nlast";
  ASSERT_LT(text.size(), 128u);
  TMboxImportResult r = ImportMboxFile(store, Write(text), 1);
  EXPECT_EQ(r.stored, 1u);
  ASSERT_EQ(store.calls.size(), 1u);
  // The SUB byte after "first" and the CRs are removed, and the last line is kept without a line
  // end.
  EXPECT_EQ(store.calls[0].lines, (TStringList{"Subject: s", "", "first", "last"}));
}

TEST_F(ImportMbox, MessagesLongerThanTheLimitAreCounted) {
  TRecorder store;
  TMboxImportOptions options;
  options.limits.MaxMessageBytes = 20;
  TMboxImportResult r = ImportMboxFile(store, Write(Three()), 1, options);
  // Message sizes are 17, 29 and 16 bytes: "Subject: 1\n\none\n>From quoted\n" is the only one
  // over 20.
  EXPECT_EQ(r.found, 3u);
  EXPECT_EQ(r.truncated, 1u);  // only "Subject: 1" with its body is over 20 bytes
  EXPECT_EQ(r.stored, 3u);
}

TEST_F(ImportMbox, CancelDuringTheLastMessageKeepsTheOnesBefore) {
  TRecorder store;
  TMboxImportOptions options;
  // The check turns true after two stores, so the third message is never stored.
  options.cancelled = [&] { return store.calls.size() >= 2; };
  TMboxImportResult r = ImportMboxFile(store, Write(Three()), 1, options);
  EXPECT_TRUE(r.cancelled);
  EXPECT_EQ(r.stored, 2u);
  EXPECT_EQ(store.Firsts(), (TStringList{"Subject: 0", "Subject: 1"}));
}

TEST_F(ImportMbox, HtmlModeEndsAMessageAtTheJoinedSeparator) {
  std::string text =
      "From ???@??? Mon Jan 01 00:00:00 2001\nSubject: h\n\n<x-html>\n<p>hi</p>\n"
      "</x-html>From ???@??? Tue Jan 02 00:00:00 2001\nSubject: next\n\nplain </x-html>From ???@??? stays\n";
  TRecorder store;
  TMboxImportResult r = ImportMboxFile(store, Write(text), 1);
  EXPECT_EQ(r.found, 2u);
  ASSERT_EQ(store.calls.size(), 2u);
  // A "</x-html>" at the start of a line before a separator ends the message, and the tag is not
  // stored. In the second message the same text inside a line stays as plain text.
  EXPECT_EQ(store.calls[0].lines, (TStringList{"Subject: h", "", "<x-html>", "<p>hi</p>"}));
  EXPECT_EQ(store.calls[1].lines, (TStringList{"Subject: next", "", "plain </x-html>From ???@??? stays"}));
}

TEST_F(ImportMbox, FilesThatCannotBeRead) {
  TRecorder store;
  EXPECT_THROW(ImportMboxFile(store, tmp.File("missing.mbox"), 1), EFileError);
  // A path to a directory also fails with EFileError, and neither failure stores anything.
  EXPECT_THROW(ImportMboxFile(store, tmp.Path(), 1), EFileError);
  EXPECT_THROW(ImportTextFile(store, tmp.File("missing.eml"), 1), EFileError);
  EXPECT_TRUE(store.calls.empty());
}

TEST_F(ImportMbox, TextFileIsOneMessageNamedAfterTheFile) {
  TRecorder store;
  std::string path = tmp.File("Meeting notes.v2.txt");
  test::WriteFile(path, "Hello world\r\nFrom x@y Mon Jan  1 00:00:00 2001\n");
  EXPECT_EQ(ImportTextFile(store, path, 3), 11);
  ASSERT_EQ(store.calls.size(), 1u);
  // A text file is stored whole as one message, so a "From " line inside it is not a separator.
  // The default subject is the full file name, extension included.
  EXPECT_EQ(store.calls[0].lines, (TStringList{"Hello world", "From x@y Mon Jan  1 00:00:00 2001"}));
  EXPECT_EQ(store.calls[0].defaultSubject, "Meeting notes.v2.txt");
  EXPECT_FALSE(store.calls[0].unread);
}

}  // namespace
}  // namespace velmor
