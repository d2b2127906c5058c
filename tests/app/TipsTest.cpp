/*
 * Checks the binary tips file reader, the tip state file, the choice of the next tip, and
 * TTipOfTheDay's startup and menu behaviour. The helpers build files byte by byte in little-endian
 * order. A tips file is a 0xFFFFFFFF marker, a 32-bit count and 12-byte index entries of id, text
 * offset and picture offset, followed by each text with a 16-bit length prefix and its picture
 * bytes. The state file is the same marker, an 8-byte date, a record count, and per record a
 * 32-bit id and a one-byte count. TTipOfTheDay records each tip it shows in a TTipState, and at
 * startup it also moves that state's date.
 */
#include "app/Tips.h"
#include "support/TestSupport.h"

#include <cstring>

using namespace velmor;
using velmor::test::ReadFile;
using velmor::test::TTempDir;
using velmor::test::WriteFile;

namespace {

// Little-endian 32-bit encoding: U32(0x01020304) yields the bytes 04 03 02 01.
std::string U32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

std::string Date(double d) {
  std::string s(8, '\0');
  std::memcpy(s.data(), &d, 8);  // the test machine is little-endian like the format
  return s;
}

// A tips file with the given (id, text, picture) entries in file order.
std::string TipsFile(const std::vector<std::tuple<int32_t, std::string, std::string>>& tips) {
  std::string index, body;
  // Offsets count from the file start. With two tips the header takes 8 + 24 = 32 bytes, so the
  // first text's length sits at offset 32.
  size_t headerSize = 8 + 12 * tips.size();
  for (const auto& [id, text, picture] : tips) {
    size_t textAt = headerSize + body.size();
    // The 16-bit text length, low byte first.
    body += static_cast<char>(text.size() & 0xFF);
    body += static_cast<char>(text.size() >> 8);
    body += text;
    size_t picAt = headerSize + body.size();
    body += picture;
    index += U32(static_cast<uint32_t>(id)) + U32(static_cast<uint32_t>(textAt)) + U32(static_cast<uint32_t>(picAt));
  }
  return U32(0xFFFFFFFF) + U32(static_cast<uint32_t>(tips.size())) + index + body;
}

const std::string kGif1 = "GIF89a-one;";
const std::string kGif2 = "GIF87a-two;";

}  // namespace

TEST(TipsFile, ReadsTextAndPictureOfEachTip) {
  std::string data = TipsFile({{10, "#$First$ tip", kGif1}, {20, "second", kGif2}, {30, "no picture", ""}});
  std::vector<TTip> tips = ParseTips(data);
  // ParseTips keeps file order and returns texts verbatim. A picture runs from its offset to the
  // next tip's text, so the last tip, whose picture offset is the end of the file, gets an empty
  // one.
  ASSERT_EQ(tips.size(), 3u);
  EXPECT_EQ(tips[0].id, 10);
  EXPECT_EQ(tips[0].text, "#$First$ tip");
  EXPECT_EQ(tips[0].picture, kGif1);  // up to the next tip's text
  EXPECT_EQ(tips[1].picture, kGif2);
  EXPECT_EQ(tips[2].text, "no picture");
  EXPECT_EQ(tips[2].picture, "");     // at the end of the file: nothing there
}

TEST(TipsFile, DamagedFilesGiveNoTipsOrSkipBadEntries) {
  std::string good = TipsFile({{1, "one", kGif1}, {2, "two", kGif2}});
  std::string badMarker = good;
  // A bad marker, an implausible count (0x7FFFFFFF, or 0xFFFFFFFE, which reads as -2 when signed)
  // or a truncated index make ParseTips return nothing at all.
  badMarker[0] = 0;
  std::string hugeCount = good;
  hugeCount.replace(4, 4, U32(0x7FFFFFFF));
  std::string negativeCount = good;
  negativeCount.replace(4, 4, U32(0xFFFFFFFE));
  std::string textOutside = good;
  // The index starts at byte 8 and the id takes its first four bytes, so bytes 12 to 15 are tip
  // 0's text offset. Pointing it past the end drops only that tip, which leaves id 2.
  textOutside.replace(12, 4, U32(0xFFFFFFF0));  // tip 0's text offset
  std::string longText = good;
  // Tip 0's length prefix is at offset 32. Setting it to 0xFFFF runs past the end, so only that
  // tip is dropped.
  size_t textAt = 8 + 24;
  longText[textAt] = static_cast<char>(0xFF);  // length runs past the end
  longText[textAt + 1] = static_cast<char>(0xFF);

  EXPECT_TRUE(ParseTips("").empty());
  EXPECT_TRUE(ParseTips(good.substr(0, 12)).empty());  // index cut short
  EXPECT_TRUE(ParseTips(badMarker).empty());
  EXPECT_TRUE(ParseTips(hugeCount).empty());
  EXPECT_TRUE(ParseTips(negativeCount).empty());
  ASSERT_EQ(ParseTips(textOutside).size(), 1u);
  EXPECT_EQ(ParseTips(textOutside)[0].id, 2);
  ASSERT_EQ(ParseTips(longText).size(), 1u);
  // A missing file reads as no tips rather than raising an error.
  EXPECT_TRUE(ReadTipsFile("/nonexistent/Velmor.tip").empty());
}

TEST(TipsFile, ShippedFileHoldsTipsWithPictures) {
  // Checks the shape of the shipped data file rather than its content: 6 to 10 tips, texts over 40
  // characters starting with '#', and each picture a GIF89a image.
  std::vector<TTip> tips = ReadTipsFile(std::string(VELMOR_SOURCE_DIR) + "/data/Velmor.tip");
  ASSERT_GE(tips.size(), 6u);
  ASSERT_LE(tips.size(), 10u);
  for (const TTip& t : tips) {
    EXPECT_GT(t.text.size(), 40u) << t.id;
    EXPECT_EQ(t.text[0], '#') << t.id;
    ASSERT_GE(t.picture.size(), 13u) << t.id;
    EXPECT_EQ(t.picture.substr(0, 6), "GIF89a") << t.id;
    EXPECT_EQ(t.picture.back(), ';') << t.id;  // the GIF trailer: nothing else is attached
  }
}

TEST(TipState, ByteLayoutOfEveryChange) {
  TTempDir dir;
  std::string path = dir.File("state.tip");
  {
    TTipState state(path);
    // Constructing a TTipState on a missing path writes an empty state at once: the marker, a zero
    // date and zero records, 16 bytes in all.
    EXPECT_EQ(ReadFile(path), U32(0xFFFFFFFF) + Date(0) + U32(0));
    state.RecordShown(7);
    state.RecordShown(-3);
    state.RecordShown(7);
    state.SetLastStartup(45000.75);
  }
  // Records keep the order in which ids were first shown. Id 7 is counted twice without a second
  // record, and -3 is stored as its two's complement 0xFFFFFFFD.
  std::string expected = U32(0xFFFFFFFF) + Date(45000.75) + U32(2) + U32(7) + '\x02' + U32(0xFFFFFFFD) + '\x01';
  EXPECT_EQ(ReadFile(path), expected);

  TTipState again(path);
  EXPECT_EQ(again.LastStartup(), 45000.75);
  EXPECT_EQ(again.Count(7), 2);
  EXPECT_EQ(again.Count(-3), 1);
  EXPECT_EQ(again.Count(99), 0);
}

TEST(TipState, CountsWrapAndBadFilesAreReplaced) {
  TTempDir dir;
  std::string path = dir.File("state.tip");
  // One record for id 5 with count 255; the count is a single byte.
  WriteFile(path, U32(0xFFFFFFFF) + Date(1) + U32(1) + U32(5) + '\xFF');
  {
    TTipState state(path);
    state.RecordShown(5);
    EXPECT_EQ(state.Count(5), 0);  // 255 + 1 wraps to 0
  }
  const std::string fresh = U32(0xFFFFFFFF) + Date(0) + U32(0);
  struct Case {
    const char* what;
    std::string content;
    std::string after;
  } cases[] = {
      {"short header", U32(0xFFFFFFFF) + Date(3), fresh},
      {"wrong marker", U32(1) + Date(3) + U32(0), fresh},
      {"empty", "", fresh},
      // A count larger than the records present: only the records present count.
      {"count too large", U32(0xFFFFFFFF) + Date(3) + U32(1000) + U32(4) + '\x02',
       U32(0xFFFFFFFF) + Date(3) + U32(1000) + U32(4) + '\x02'},
  };
  // Unreadable files (short, wrong marker, empty) are replaced by a fresh empty state on
  // construction. A record count larger than the records present leaves the file untouched and
  // only the one record present is read.
  for (const Case& c : cases) {
    WriteFile(path, c.content);
    TTipState state(path);
    EXPECT_EQ(ReadFile(path), c.after) << c.what;
    EXPECT_LE(state.RecordCount(), 1u) << c.what;
  }
}

TEST(TipChoice, PrefersUnseenThenLeastShown) {
  std::vector<TTip> tips = {{1, "a", ""}, {2, "b", ""}, {3, "c", ""}};
  struct Case {
    std::vector<int> counts;
    size_t expected;
  } cases[] = {{{2, 0, 0}, 1}, {{2, 1, 1}, 1}, {{1, 1, 1}, 0}, {{0, 3, 3}, 0}, {{5, 4, 2}, 2}};
  // Each row gives show counts for tips 1 to 3 and the expected index. An unseen tip wins ({2,0,0}
  // gives 1). Otherwise the least shown tip wins, the earliest on ties ({2,1,1} gives 1, {5,4,2}
  // gives 2).
  for (const Case& c : cases) {
    TTempDir dir;
    TTipState state(dir.File("state.tip"));
    for (size_t i = 0; i < 3; ++i)
      for (int n = 0; n < c.counts[i]; ++n) state.RecordShown(tips[i].id);
    EXPECT_EQ(ChooseTip(tips, state), c.expected);
  }
  TTempDir dir;
  TTipState state(dir.File("state.tip"));
  EXPECT_EQ(ChooseTip({}, state), std::nullopt);
}

TEST(TipOfTheDay, StartupShowsWhenTheLastShowingIsOldOrInTheFuture) {
  const TDateTime now = 46000.5;
  struct Case {
    double lastDaysAgo;
    int tipDays;
    bool shown;
  } cases[] = {{2, 3, false}, {4, 3, true}, {3, 3, false}, {-1, 3, true}, {0, 0, false}, {0.01, 0, true}};
  // A tip shows at startup when more than tipDays have passed since the stored date, or when that
  // date lies in the future. So 4 days with tipDays 3 shows and exactly 3 does not; with 0, the
  // same instant does not show but 0.01 days does. Showing stores now as the date and counts the
  // unseen first tip, id 1.
  for (const Case& c : cases) {
    TTempDir dir;
    TTipState state(dir.File("state.tip"));
    state.SetLastStartup(now - c.lastDaysAgo);
    TTipOfTheDay tod({{1, "a", ""}, {2, "b", ""}}, state);
    std::optional<size_t> tip = tod.ShowTipAtStartup(c.tipDays, now);
    EXPECT_EQ(tip.has_value(), c.shown) << c.lastDaysAgo << " " << c.tipDays;
    EXPECT_EQ(state.LastStartup(), c.shown ? now : now - c.lastDaysAgo);
    EXPECT_EQ(state.Count(1), c.shown ? 1 : 0);
  }
  // Without tips nothing shows and the date stays.
  TTempDir dir;
  TTipState state(dir.File("state.tip"));
  TTipOfTheDay none({}, state);
  EXPECT_FALSE(none.ShowTipAtStartup(0, now));
  // With no tips the date stays at the 0 written by a fresh state.
  EXPECT_EQ(state.LastStartup(), 0);
  EXPECT_FALSE(none.HasTips());
  EXPECT_FALSE(none.Next());
}

TEST(TipOfTheDay, MenuCommandAndNextPreviousCountEachShowing) {
  TTempDir dir;
  TTipState state(dir.File("state.tip"));
  state.SetLastStartup(100);
  TTipOfTheDay tod({{1, "a", ""}, {2, "b", ""}, {3, "c", ""}}, state);
  // Id 1 is shown by ShowTipNow and again by the wrapping Next, so its count is 2; ids 2 and 3 are
  // shown once each.
  EXPECT_EQ(tod.ShowTipNow(), 0u);
  EXPECT_EQ(state.LastStartup(), 100);  // the menu command does not move the date
  EXPECT_EQ(tod.Previous(), 2u);        // before the first: the last
  EXPECT_EQ(tod.Next(), 0u);            // after the last: the first
  EXPECT_EQ(tod.Next(), 1u);
  EXPECT_EQ(state.Count(1), 2);
  EXPECT_EQ(state.Count(2), 1);
  EXPECT_EQ(state.Count(3), 1);
  // A value of 0 means every startup and 1 means every day; larger values put the number of days
  // into the caption.
  EXPECT_EQ(TipsCheckBoxCaption(0), "Show Tips && Tricks every time on startup");
  EXPECT_EQ(TipsCheckBoxCaption(1), "Show Tips && Tricks every day");
  EXPECT_EQ(TipsCheckBoxCaption(3), "Show Tips && Tricks every 3 days");
}
