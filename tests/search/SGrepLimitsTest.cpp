// The matcher's safety limits: bounded repeat counts, repeats of items that
// consume nothing, the step budget, the cancel flag, and the caps on pattern
// length and nesting.
#include "search/SGrep.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

// A pattern whose lazy repeats nest along the continuation: on a text of a's
// without "b" the work grows with the fifth power of the text length.
constexpr const char* kPathological = "*a*a*a*a*a*b";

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
