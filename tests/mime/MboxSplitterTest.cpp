/*
 * Tests for cutting mbox text into messages and for writing mbox entries back. The local Split
 * helper feeds the input to a TMboxSplitter in fixed-size blocks, and the splitter's sink collects
 * each message. Because of this, most tests run the same text whole and in small pieces and expect
 * the same offsets, separators and data either way. The cases cover how separator lines are
 * classified, where each message begins and ends, size limits, a sink that stops early, '>'
 * quoting on write and unquoting on read, and the separator text used on export.
 */
#include "mime/MboxSplitter.h"
#include "message/MessageExport.h"
#include "platform/DateTime.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

#include <filesystem>

#include <string>
#include <vector>

namespace velmor {
namespace {

// The sink moves each finished message into out and returns true so splitting goes on; Finish is
// called after the last Feed so the final message is handed over.
std::vector<TMboxMessage> Split(std::string_view data, size_t blockSize = 0, TMboxLimits limits = {}) {
  std::vector<TMboxMessage> out;
  TMboxSplitter splitter(
      [&](TMboxMessage& m) {
        out.push_back(std::move(m));
        return true;
      },
      limits);
  // A block size of zero means one Feed with the whole text: for 10 bytes the block becomes 11 and
  // the loop runs once. Empty input calls only Finish.
  if (blockSize == 0) blockSize = data.size() + 1;
  for (size_t i = 0; i < data.size(); i += blockSize) splitter.Feed(data.substr(i, blockSize));
  splitter.Finish();
  return out;
}

// Going by these cases, 1 is "From " with at most one word after it, 2 is a line that also carries
// a date, and 0 is anything else, including lowercase "from", "From:" and a quoted ">From".
TEST(MboxSplitter, SeparatorShapes) {
  struct Case {
    const char* line;
    int shape;
  } cases[] = {
      {"From ", 1},
      {"From -", 1},
      {"From - ", 1},
      {"From 1844347792267117879@xxx", 1},
      {"From ???@??? 5 Mar 2003 09:07:02 +0100", 2},
      {"From MAILER-DAEMON Fri Jul  8 12:08:34 2011", 2},
      {"From - Fri Aug 24 11:55:47 2018", 2},
      {"From 1484798564697355096@xxx Sat Nov 15 01:17:36 +0000 2014", 2},
      {"From broccol@arlut.utexas.edu  Sun Dec 12 23:42:56 2010", 2},
      {"From Fri Jul  8 12:08:34 2011", 2},
      {"From Russia with love", 0},
      {"From 10:30 to 11:00 on 8 Jul 2011 we meet", 0},
      {"From: a@b", 0},
      {"from - x", 0},
      {">From - Fri Aug 24 11:55:47 2018", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(MboxSeparatorShape(c.line), c.shape) << c.line;
}

TEST(MboxSplitter, SplitsOnlyAtSeparatorsFollowedByHeaders) {
  // The unescaped "From " body lines stay in their message; a bare "From "
  // followed by a header field separates.
  const std::string mbox =
      "\xEF\xBB\xBF"
      "From -\n"
      "Subject: one\n"
      "\n"
      "From Russia with love\n"
      "Year: 1963\n"
      "From \n"
      "not a header\n"
      "\n"
      "From \n"
      "Subject: two\n"
      "\n"
      ">From quoted\n"
      ">>From twice\n"
      "> From not quoting\n"
      "\n"
      "From MAILER-DAEMON Fri Jul  8 12:08:34 2011\n"
      "\n"
      "headerless message after a dated separator\n";
  // Block sizes 1, 3 and 7 cut separators and header names across Feed calls, and each size must
  // give the same result as one whole feed.
  for (size_t block : {size_t(0), size_t(1), size_t(3), size_t(7)}) {
    SCOPED_TRACE(block);
    auto msgs = Split(mbox, block);
    ASSERT_EQ(msgs.size(), 3u);
    EXPECT_EQ(msgs[0].Separator, "From -");
    // The offset is 3 because the byte-order mark comes first; the begin offset is 3 plus the 7
    // bytes of "From -\n", which is 10.
    EXPECT_EQ(msgs[0].SeparatorOffset, 3);
    EXPECT_EQ(msgs[0].BeginOffset, 10u);
    EXPECT_EQ(msgs[0].Data,
              "Subject: one\n\nFrom Russia with love\nYear: 1963\nFrom \nnot a header\n");
    // The message ends one byte before the next separator, so the blank line in front of a
    // separator is not part of the data.
    EXPECT_EQ(msgs[0].EndOffset, msgs[1].SeparatorOffset - 1);
    EXPECT_EQ(msgs[1].Separator, "From ");
    // Reading removes one '>' from each quoted "From " line, while "> From", with a space after
    // the '>', is left as it is.
    EXPECT_EQ(msgs[1].Data, "Subject: two\n\nFrom quoted\n>From twice\n> From not quoting\n");
    EXPECT_EQ(msgs[2].Number, 2u);
    // Number counts from zero. A dated separator starts a message even when no header follows, so
    // the data keeps its leading empty line.
    EXPECT_EQ(msgs[2].Data, "\nheaderless message after a dated separator\n");
    EXPECT_EQ(msgs[2].EndOffset, mbox.size());
  }
}

TEST(MboxSplitter, CrLfFilesLeadingTextAndLastLineWithoutLineEnd) {
  // With no separator at all, the leading empty CRLF lines are skipped: 2 times 2 bytes gives a
  // begin offset of 4. The SeparatorOffset of -1 marks that this message has no separator line.
  auto msgs = Split("\r\n\r\nSubject: no separator\r\n\r\nbody\r\nFrom a@b\r\nX: y\r\n\r\nlast");
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[0].SeparatorOffset, -1);
  EXPECT_EQ(msgs[0].BeginOffset, 4u);
  EXPECT_EQ(msgs[0].Data, "Subject: no separator\r\n\r\nbody");
  EXPECT_EQ(msgs[1].Separator, "From a@b");
  EXPECT_EQ(msgs[1].Data, "X: y\r\n\r\nlast");
  EXPECT_TRUE(Split("").empty());
  // Input made only of blank or space-filled lines gives no message at all.
  EXPECT_TRUE(Split("\n\n  \n").empty());
}

TEST(MboxSplitter, LongLinesAndMessageLimit) {
  // A line far longer than any separator passes through in pieces; a message
  // above the limit is cut and flagged; the next message is still found.
  std::string longLine(5000, 'x');
  std::string mbox = "From a@b\nX: 1\n\nFrom " + longLine + "\n" + std::string(300, 'y') +
                     "\n\nFrom c@d\nX: 2\n\nshort\n";
  // The 5000-byte "From x..." line has a single word and is not followed by a header, so it stays
  // inside the first message. That message passes 200 bytes, so it is cut to exactly 200 and
  // flagged.
  TMboxLimits limits;
  limits.MaxMessageBytes = 200;
  for (size_t block : {size_t(0), size_t(64)}) {
    auto msgs = Split(mbox, block, limits);
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_TRUE(msgs[0].Truncated);
    EXPECT_EQ(msgs[0].Data.size(), 200u);
    EXPECT_EQ(msgs[0].Data.substr(0, 12), "X: 1\n\nFrom x");
    EXPECT_FALSE(msgs[1].Truncated);
    EXPECT_EQ(msgs[1].Data, "X: 2\n\nshort\n");
  }
}

TEST(MboxSplitter, SinkCanStop) {
  int seen = 0;
  // The sink returns false for its first message (1 < 1), so Feed and then Finish report false and
  // the second message is never delivered.
  TMboxSplitter splitter([&](TMboxMessage&) { return ++seen < 1; });
  EXPECT_FALSE(splitter.Feed("From a@b\nX: 1\n\nFrom c@d\nX: 2\n"));
  EXPECT_FALSE(splitter.Finish());
  EXPECT_EQ(seen, 1);
}

TEST(MboxSplitter, WriterQuotesAndRoundTrips) {
  const std::string message =
      "From: a@b\r\nSubject: x\r\n\r\nFrom here\r\n>From there\r\n>>From x\r\n> From y\r\nend";
  std::string out;
  // Line ends become LF, and every line starting with "From " or with '>'s before "From " gains
  // one '>'. The message gets a final line end and a blank line after it. The separator with a
  // line break is replaced by one starting "From MAILER-DAEMON ".
  AppendMboxrdEntry(out, "From a@b Fri Jul  8 12:08:34 2011", message);
  AppendMboxrdEntry(out, "bad\nseparator", "Subject: second\n\nFrom me\n");
  const std::string first =
      "From a@b Fri Jul  8 12:08:34 2011\n"
      "From: a@b\nSubject: x\n\n>From here\n>>From there\n>>>From x\n> From y\nend\n\n";
  EXPECT_EQ(out.substr(0, first.size()), first);
  auto msgs = Split(out);
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[0].Data, "From: a@b\nSubject: x\n\nFrom here\n>From there\n>>From x\n> From y\nend\n");
  EXPECT_EQ(msgs[1].Separator.substr(0, 19), "From MAILER-DAEMON ");
  // At the end of the input the trailing blank line stays in the data, unlike the one before a
  // separator.
  EXPECT_EQ(msgs[1].Data, "Subject: second\n\nFrom me\n\n");
}

TEST(MboxSplitter, SeparatorLine) {
  // The time is seconds since 1970, printed with a space-padded day: 0 prints the epoch. An
  // address that contains a space is replaced by MAILER-DAEMON.
  EXPECT_EQ(MboxSeparatorLine("a@b", 1310126914), "From a@b Fri Jul  8 12:08:34 2011");
  EXPECT_EQ(MboxSeparatorLine("a b", 0), "From MAILER-DAEMON Thu Jan  1 00:00:00 1970");
}

// Inputs the fuzzer found: the first byte picks a block size; the rest split
// whole and split in blocks must give the same messages.
TEST(MboxSplitter, FuzzFindingsSplitAlikeInAnyBlocks) {
  const std::string dir = std::string(VELMOR_SOURCE_DIR) + "/tests/data/mime/mbox-fuzz";
  TMboxLimits limits;
  // Small limits make the fuzz inputs reach truncation and the separator-length cap as well.
  limits.MaxMessageBytes = 4096;
  limits.MaxSeparatorBytes = 64;
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::string data = test::ReadFile(e.path().string());
    ASSERT_FALSE(data.empty());
    std::string_view text = std::string_view(data).substr(1);
    auto whole = Split(text, 0, limits);
    // The block size is 1 to 97; for example, a first byte of 200 gives 200 % 97 + 1 = 7.
    auto pieces = Split(text, 1 + static_cast<unsigned char>(data[0]) % 97, limits);
    ASSERT_EQ(whole.size(), pieces.size()) << e.path();
    for (size_t i = 0; i < whole.size(); ++i) {
      EXPECT_EQ(whole[i].BeginOffset, pieces[i].BeginOffset) << e.path();
      EXPECT_EQ(whole[i].EndOffset, pieces[i].EndOffset) << e.path();
      EXPECT_EQ(whole[i].Data, pieces[i].Data) << e.path();
      EXPECT_EQ(whole[i].Separator, pieces[i].Separator) << e.path();
    }
    ++files;
  }
  // This keeps an empty or misplaced data directory from passing without checking anything.
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace velmor

// TZ is set to UTC so that the local time built by EncodeDateTime prints unchanged. It is restored
// by hand afterwards, since the EXPECT checks do not leave the test early.
TEST(MboxExport, SeparatorUsesTheReadersDateFormatAndFallsBackForUndatedMail) {
  const char* old = std::getenv("TZ");
  std::string saved = old ? old : "";
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  velmor::TDateTime sent = velmor::EncodeDateTime({2011, 7, 8, 12, 8, 34, 0});
  EXPECT_EQ(velmor::MboxExportSeparator(sent), "From ???@??? Fri Jul  8 12:08:34 2011");
  // A zero first date falls back to the second argument and gives the same separator.
  EXPECT_EQ(velmor::MboxExportSeparator(0, sent), "From ???@??? Fri Jul  8 12:08:34 2011");
  if (old) ::setenv("TZ", saved.c_str(), 1); else ::unsetenv("TZ");
  ::tzset();
}
