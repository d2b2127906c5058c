// The matcher's safety limits: bounded repeat counts, repeats of items that
// consume nothing, the step budget, the cancel flag, and the caps on pattern
// length and nesting.
#include "search/SGrep.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

using namespace velmor;

namespace {

const TSGrepOpcode& FirstRepeat(const TSGrep& grep) {
  for (const TSGrepOpcode& op : grep.OpList())
    if (op.Op == 'R') return op;
  static const TSGrepOpcode none;
  ADD_FAILURE() << "no R opcode";
  return none;
}

std::string Repeated(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// A pattern whose lazy repeats nest along the continuation. Its output
// directive (a no-op without OnOutput) turns the matcher's memory of failed
// positions off, so on a text of a's without "b" the work grows with the fifth
// power of the text length: what the budget and the cancel flag are for.
constexpr const char* kPathological = "*a*a*a*a*a*b!A";

}  // namespace

TEST(SGrepLimits, RepeatCountsAreClampedAndWrapAsUnsigned) {
  struct Case {
    const char* pattern;
    int32_t minimum, maximum;
  };
  for (const Case& c : std::vector<Case>{
           {"{40000}a", 32767, 32767},
           {"{2:99999}a", 2, 32767},
           {"{99999999999}a", 32767, 32767},  // wraps to 1215752191, then clamps
           {"{4294967297}a", 1, 1},           // wraps to 1
           {"{-4294967295}a", 1, 1},          // -(2^32 - 1) wraps to 1
       }) {
    SCOPED_TRACE(c.pattern);
    TSGrep grep(c.pattern);
    ASSERT_TRUE(grep.Valid());
    EXPECT_EQ(FirstRepeat(grep).I1, c.minimum);
    EXPECT_EQ(FirstRepeat(grep).I2, c.maximum);
  }
  TSGrep grep("{40000}a");
  EXPECT_EQ(grep.MatchFirst(std::string(40000, 'a')), 0);
  EXPECT_EQ(grep.MatchedText().size(), 32767u);
}

TEST(SGrepLimits, AnchorPositionsBeyondThe32BitRangeNeverMatch) {
  for (const char* pattern : {"@4294967295", "@2147483648", "@-2147483648", "@-4294967295"}) {
    TSGrep grep(pattern);
    ASSERT_TRUE(grep.Valid()) << pattern;
    EXPECT_EQ(grep.MatchFirst("abc"), -1) << pattern;
  }
  TSGrep wrapped("@-4294967297");  // wraps to @-1
  EXPECT_EQ(wrapped.MatchFirst("abc"), 3);
}

TEST(SGrepLimits, RepeatStopsWhenAnItemConsumesNothing) {
  struct Case {
    const char* pattern;
    std::string text;
    int32_t start;
  };
  for (const Case& c : std::vector<Case>{
           {"{0:32767}\"\"b", std::string(300, 'a') + "b", 300},
           {"{32767}%Wx", std::string(300, 'a') + "x", 300},  // minimum of empty runs
           {"{0:32767}(@0)y", std::string(300, 'a'), -1},
           {"{2:32767}(%N)x", "12x", 2},  // the group commits to an empty run
       }) {
    SCOPED_TRACE(c.pattern);
    TSGrep grep(c.pattern);
    EXPECT_EQ(grep.MatchFirst(c.text), c.start);
    EXPECT_EQ(grep.LastOutcome(), c.start >= 0 ? TSGrepOutcome::Found : TSGrepOutcome::NoMatch);
    // Without the stop each start position would cost 32767 iterations.
    EXPECT_LT(grep.LastSteps(), 100 * (c.text.size() + 1));
  }
}

TEST(SGrepLimits, StepBudgetEndsTheCallAsNoMatch) {
  TSGrep grep(kPathological);
  grep.SetStepBudget(200000);
  EXPECT_EQ(grep.MatchFirst(std::string(2000, 'a')), -1);
  EXPECT_EQ(grep.LastOutcome(), TSGrepOutcome::StepLimit);
  EXPECT_FALSE(grep.Matched());
  EXPECT_LE(grep.LastSteps(), 200001u);
  // The pattern stays usable.
  EXPECT_TRUE(grep.Valid());
  EXPECT_EQ(grep.MatchFirst("xaaaaab"), 0);
  EXPECT_EQ(grep.LastOutcome(), TSGrepOutcome::Found);
  EXPECT_EQ(grep.MatchFirst("xyz"), -1);
  EXPECT_EQ(grep.LastOutcome(), TSGrepOutcome::NoMatch);
}

TEST(SGrepLimits, CancelFlagEndsAPathologicalMatch) {
  std::atomic<bool> cancel{false};
  TSGrep grep(kPathological);
  grep.SetStepBudget(0);  // unlimited: only the flag can end it
  grep.SetCancelFlag(&cancel);
  const auto begin = std::chrono::steady_clock::now();
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cancel = true;
  });
  const int32_t result = grep.MatchFirst(std::string(5000, 'a'));
  canceller.join();
  const auto elapsed = std::chrono::steady_clock::now() - begin;
  EXPECT_EQ(result, -1);
  EXPECT_EQ(grep.LastOutcome(), TSGrepOutcome::Canceled);
  EXPECT_TRUE(grep.Valid());
  EXPECT_LT(elapsed, std::chrono::seconds(5));
  // A raised flag stops every later call at once.
  EXPECT_EQ(grep.MatchFirst("aaaaab"), -1);
  EXPECT_EQ(grep.LastOutcome(), TSGrepOutcome::Canceled);
  cancel = false;
  EXPECT_EQ(grep.MatchFirst("aaaaab"), 0);
}

TEST(SGrepLimits, NestedRepeatsCostLittleMoreThanTheTextIsLong) {
  // Without the memory of failed positions each of these took from seconds to
  // minutes per mail; now every one stays within a small multiple of
  // text length times pattern length, with the default budget never near.
  const std::string as = std::string(5000, 'a'), words = Repeated("a quick brown fox jumps ", 200);
  struct Case {
    std::string pattern;
    const std::string* text;
    int32_t start, end;
  };
  const std::vector<Case> cases = {
      {"*a*a*a*a*a*a*b", &as, -1, 0},
      {Repeated("*", 41) + "b", &as, -1, 0},
      {Repeated("*a", 20) + "b", &words, -1, 0},
      {"{0:3}a*(%A&\"x\")*z", &words, -1, 0},
      {"%N*%X*%N*%X*\"z\"", &words, -1, 0},
      {"*a*a*a*a*a*a*x", &words, 0, 137},
      {Repeated("*", 41) + "f", &words, 0, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    TSGrep grep(c.pattern);
    EXPECT_EQ(grep.MatchFirst(*c.text), c.start);
    if (c.start >= 0) {
      EXPECT_EQ(grep.MatchPos(), c.end);
    }
    EXPECT_EQ(grep.LastOutcome(), c.start >= 0 ? TSGrepOutcome::Found : TSGrepOutcome::NoMatch);
    EXPECT_LT(grep.LastSteps(), 20 * c.text->size() * c.pattern.size());
  }
}

TEST(SGrepLimits, RemembersTheSameAnswersAsFullEvaluation) {
  // The memory is off with an output directive (a no-op here): both forms must
  // find the same positions on texts far longer than the differential test's.
  const char* const patterns[] = {"*a*b*a", "{0:2}a*b%N", "(*a)&(*b)*1", "{1:3}(a|b)*1", "*%A{2}b*a@-1",
                                  "{0:}[ab]1", "*(a&b|1)*?", "{2:4}?*b{0:1}a", "{0:5}?a{0:5}?a{1:5}?b",
                                  "{0:9}(?|a)b{0:3}?1", "{0:4}%-A{0:6}?{0:3}[ab]x"};
  std::mt19937 rng(7);
  for (int round = 0; round < 40; ++round) {
    std::string text;
    for (int n = 20 + static_cast<int>(rng() % 200); n > 0; --n) text += "aAb1 x"[rng() % 6];
    for (const char* pattern : patterns) {
      SCOPED_TRACE(std::string(pattern) + " on " + text);
      TSGrep memo(pattern), plain(std::string(pattern) + "!A");
      ASSERT_TRUE(memo.Valid());
      plain.SetStepBudget(0);
      for (int32_t m = memo.MatchFirst(text), p = plain.MatchFirst(text);; m = memo.MatchNext(), p = plain.MatchNext()) {
        ASSERT_EQ(m, p);
        ASSERT_EQ(memo.MatchPos(), plain.MatchPos());
        if (m < 0) break;
      }
    }
  }
  // A text longer than a run's maximum count (32767): the loops end at their
  // maximum, and later loops skip to where earlier ones ended. The match
  // starts where four runs of at most 32767 characters and three a's just
  // reach the "b".
  TSGrep big("*a*a*a*b");
  std::string text(200000, 'a');
  EXPECT_EQ(big.MatchFirst(text), -1);
  EXPECT_EQ(big.LastOutcome(), TSGrepOutcome::NoMatch);
  EXPECT_LT(big.LastSteps(), 40 * text.size());
  text += 'b';
  EXPECT_EQ(big.MatchFirst(text), 200000 - 4 * 32767 - 3);
  EXPECT_EQ(big.MatchPos(), 200001);
}

TEST(SGrepLimits, PatternLengthAndNestingAreCapped) {
  struct Case {
    std::string pattern;
    const char* error;  // "" when the pattern compiles
  };
  const std::string tooDeep = "(error) Check_Nesting: pattern nested deeper than 200 levels";
  const std::vector<Case> cases = {
      {std::string(1000, 'a'), ""},
      {std::string(1001, 'a'), "(error) Parse_Begin: pattern longer than 1000 characters"},
      {Repeated("(", 150) + "a" + Repeated(")", 150), ""},
      {Repeated("(", 201) + "a" + Repeated(")", 201), tooDeep.c_str()},
      {Repeated("*a", 150), ""},
      {Repeated("*a", 201), tooDeep.c_str()},
      {Repeated("a|", 250) + "a", tooDeep.c_str()},
      {Repeated("{2}", 300) + "a", tooDeep.c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern.substr(0, 20));
    std::vector<std::string> errors;
    TSGrep grep;
    grep.OnError = [&](TSGrep&, const std::string& m) { errors.push_back(m); };
    grep.SetPattern(c.pattern);
    grep.Compile();
    EXPECT_EQ(errors, *c.error ? std::vector<std::string>{c.error} : std::vector<std::string>{});
    EXPECT_EQ(grep.Valid(), !*c.error);
  }
  TSGrep deep(Repeated("(", 150) + "a" + Repeated(")", 150));
  EXPECT_EQ(deep.MatchFirst("xa"), 1);
  TSGrep runs(Repeated("*a", 150));
  EXPECT_EQ(runs.MatchFirst(std::string(150, 'a')), 0);
}
