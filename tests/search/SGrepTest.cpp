/*
 * Checks the pattern matcher against fixed expectations: start positions and matched text for each
 * construct of the pattern language, resumption with MatchNext, reuse of one compiled pattern
 * across texts, output directives, every error message, and the opcode dump format. TRecorder
 * wraps one matcher and routes its OnError and OnOutput callbacks into string vectors, so a test
 * can check both the return value and what was reported. ExpectCases runs each table row through a
 * fresh TRecorder, calling SetPattern then MatchFirst, and compares MatchedText only for rows that
 * expect a match. Because each row gets its own recorder, reports from one row never reach the
 * next.
 */
#include "search/SGrep.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace velmor;

namespace {

// A matcher that records every error and output it reports.
struct TRecorder {
  TSGrep grep;
  std::vector<std::string> errors;
  std::vector<std::string> outputs;

  TRecorder() {
    // Both lambdas capture this, so they assume the recorder stays at the address where it was
    // constructed.
    grep.OnError = [this](TSGrep&, const std::string& m) { errors.push_back(m); };
    grep.OnOutput = [this](TSGrep&, const std::string& m) { outputs.push_back(m); };
  }
  // Compiles pattern and returns MatchFirst(text).
  int32_t First(const std::string& pattern, const std::string& text) {
    // There is no explicit Compile here; InvalidPatternNeverMatches shows that errors are still
    // reported once in this SetPattern-then-MatchFirst flow.
    grep.SetPattern(pattern);
    return grep.MatchFirst(text);
  }
  std::string Error(const std::string& pattern) {
    // Clearing first means only a message caused by this pattern is returned. The empty check
    // below avoids calling front on an empty vector, and an empty string means the pattern
    // compiled.
    errors.clear();
    grep.SetPattern(pattern);
    // Compile is called explicitly so that parse and compile errors surface without any matching.
    // A pattern like "()" passes this step and fails only at evaluation, as
    // EmptyGroupFailsAtItsFirstAttempt shows.
    grep.Compile();
    return errors.empty() ? std::string() : errors.front();
  }
};

struct TMatchCase {
  const char* pattern;
  std::string text;
  int32_t start;        // -1: no match
  const char* matched;  // MatchedText when start >= 0
};

void ExpectCases(const std::vector<TMatchCase>& cases) {
  for (const TMatchCase& c : cases) {
    TRecorder r;
    SCOPED_TRACE(std::string("pattern '") + c.pattern + "' text '" + c.text + "'");
    EXPECT_EQ(r.First(c.pattern, c.text), c.start);
    // gtest evaluates the streamed message only when the assertion fails, so front is reached only
    // when errors is non-empty.
    EXPECT_TRUE(r.errors.empty()) << r.errors.front();
    if (c.start >= 0) {
      EXPECT_EQ(r.grep.MatchedText(), c.matched);
    }
  }
}

}  // namespace

// The documented behaviour of the language, one group per construct.
TEST(SGrepMatch, EmptyPatternAndEmptyText) {
  ExpectCases({
      {"", "abc", 0, ""},
      {"", "", 0, ""},
      {"  \t\r\n", "abc", 0, ""},  // blanks carry no meaning
      {"?", "", -1, ""},           // one attempt, at 0
      {"@0@-1", "", 0, ""},
  });
}

TEST(SGrepMatch, Literals) {
  // Numeric escapes pick their base from the first digit: \x reads hex, a leading 0 reads octal
  // (\0101 is 65, 'A'), and a leading 1-9 reads decimal (\101 is 101, 'e'). A letter then matches
  // either ASCII case.
  ExpectCases({
      {"abc", "xABCx", 1, "ABC"},
      {"\"abc\"", "xABCx", 1, "ABC"},
      {"a b c", "xabcx", 1, "abc"},
      {"\"a b\"", "xab a bx", 4, "a b"},
      {"\"\"", "abc", 0, ""},
      {"\"a\\\"b\"", "xa\"b", 1, "a\"b"},
      {"\\x41", "xa", 1, "a"},  // letters ignore case
      {"\\0101", "xA", 1, "A"},
      {"\\65", "xA", 1, "A"},
      {"\\101", "xAe", 2, "e"},  // a leading 1-9 reads a decimal number
      {"\\n", "a\nb", 1, "\n"},
      {"\\r\\t\\f", "\r\t\f", 0, "\r\t\f"},
      {"\\x141", "A", 0, "A"},  // cut to the low byte: 0x141 -> 0x41
      {"\\ ", "a b", 1, " "},
      {"\\%\\{", "%{", 0, "%{"},
      {"\xC3\xBC", "M\xC3\x9C", -1, ""},  // only ASCII letters ignore case
      {"\xC3\xBC", "M\xC3\xBC", 1, "\xC3\xBC"},
  });
}

TEST(SGrepMatch, SetsAndSpans) {
  // Sets compare bytes exactly, while lower-case spans are one-character classes and upper-case
  // spans are lazy runs that may be empty. Example: "%Ax" on "ab1x" fails at 0, 1 and 2 because
  // the run of letters is never followed by x, then matches at 3 with an empty run.
  ExpectCases({
      {"[A-C]", "b", -1, ""},  // sets compare exactly
      {"%a", "b", 0, "b"},
      {"[a-c]", "xb", 1, "b"},
      {"[abc]x", "bx", 0, "bx"},
      {"[-a]", "a\x01", 1, "\x01"},
      {"[-]", std::string("\0x", 2), 1, "x"},  // every character but code 0
      {"[-]", std::string("\0", 1), -1, ""},
      {"[z-a]", "az", -1, ""},
      {"[a-]", "a-", -1, ""},  // a range start meeting "]" is dropped
      {"[a-c-e]", "-", 0, "-"},
      {"[\\]]", "a]", 1, "]"},
      {"[\\x30-\\x32]", "a2", 1, "2"},
      {"%n", "ab7", 2, "7"},
      {"%-n", "12a", 2, "a"},
      {"%x", "-_Q", 2, "Q"},
      {"%w", "a\tb", 1, "\t"},
      {"%W", "a", 0, ""},  // a run may be empty
      {"%Nx", "12x", 0, "12x"},
      {"a%Nb", "a12b", 0, "a12b"},
      {"%-Nx", "ab1x", 3, "x"},
      {"%Ax", "ab1x", 3, "x"},
  });
}

TEST(SGrepMatch, AnyAndRuns) {
  // "*" is a lazy run of any characters, so it stops at the first point where the rest succeeds.
  // "?" takes one whole UTF-8 sequence, or a single byte where no sequence starts.
  ExpectCases({
      {"a*c", "abcbc", 0, "abc"},  // lazy: stops at the first c
      {"a?c", "xabc", 1, "abc"},
      {"a*", "xa", 1, "a"},
      {"*", "abc", 0, ""},
      {"M?ller", "M\xC3\xBCller", 0, "M\xC3\xBCller"},  // ? takes one UTF-8 character
      {"{2}?x", "\xC3\xBC\xC3\xBCx", 0, "\xC3\xBC\xC3\xBCx"},
      {"a?", "a\xC3", 0, "a\xC3"},  // a byte that starts no sequence is one character
  });
}

TEST(SGrepMatch, RepeatFactors) {
  // A factor applies to the single item after it. Example: "{2:3}ab" on "aaaab" fails at 0,
  // because after two and after three a's the next byte is still a, not b. It then matches at 1
  // with three a's and the b.
  ExpectCases({
      {"{2}\"ab\"", "aab", -1, ""},
      {"{2}\"ab\"", "xabab", 1, "abab"},
      {"{3}a", "aaaa", 0, "aaa"},
      {"{2:3}a", "a aa", 2, "aa"},
      {"{2:3}ab", "aaab", 0, "aaab"},
      {"{2:3}ab", "aaaab", 1, "aaab"},
      {"{:2}ab", "aab", 0, "aab"},
      {"{:2}ab", "aaab", 1, "aab"},
      {"{2:}ab", "aaaaab", 0, "aaaaab"},
      {"{}ab", "aab", 2, "b"},  // the factor takes the a only,
      {"{:}ab", "aab", 2, "b"},
      {"{ 2 : 3 }a", "aaa", 0, "aa"},
      {"{3:1}a", "aaaa", 0, "aaa"},  // minimum above maximum: exactly the minimum
      {"{2 5}a", "aaaaa", 0, "aa"},  // no ":": the maximum is the minimum
      {"{2}{3}a", "aaaa", 0, "aaa"},
      {"{2}ü", "\xC3\xBC\xC3\xBC", 0, "\xC3\xBC\xC3\xBC"},  // the whole letter repeats
      {"{-0}a", "a", 0, ""},
  });
}

TEST(SGrepMatch, Anchors) {
  // @n is a position counted from the start, and @-n counts back from one past the end, so on
  // "abc" @-1 is 3 and @-2 is 2. An anchor outside the text never holds.
  ExpectCases({
      {"@-1", "abc", 3, ""},
      {"c@-1", "abcc", 3, "c"},
      {"@0a", "ba", -1, ""},
      {"@0b", "ba", 0, "b"},
      {"@-2?", "abc", 2, "c"},
      {"@2?", "abc", 2, "c"},
      {"@5", "abc", -1, ""},
      {"a@1", "aa", 0, "a"},
  });
}

TEST(SGrepMatch, BranchesAndGroups) {
  // | and & join only the two items next to them, so "ab|cd" reads a, (b or c), d. An operand's
  // first success is final, which is why "(\"a\"|\"ab\")c" fails on "abc".
  ExpectCases({
      {"a|b", "xb", 1, "b"},
      {"a|b|c", "xc", 1, "c"},
      {"ab|cd", "acd", 0, "acd"},  // a, then b or c, then d
      {"ab|cd", "abcd", -1, ""},
      {"a&b|c", "c", 0, "c"},  // (ab)|c
      {"a&b|c", "ab", 0, "ab"},
      {"(ab)|c", "xab", 1, "ab"},
      {"(ab|cd)", "xbc", -1, ""},
      {"((a)(b))c", "abc", 0, "abc"},
      {"a|{2}b", "bb", 0, "bb"},  // (a or nothing), then two b
      {"a|{2}b", "abb", 0, "abb"},
      {"{2}a|b", "ab", 0, "ab"},  // (a|b) twice
      {"(*a)b", "xab", 0, "xab"},
      // A success of the left operand is final, even when what follows fails.
      {"(\"a\"|\"ab\")c", "abc", -1, ""},
      {"(\"ab\"|\"a\")c", "ac", 0, "ac"},
      {"(a|ab)c", "abc", 0, "abc"},  // (a|a), then b, then c
      // Backtracking stays inside the group of the repeat.
      {"(a*)b", "aab", 1, "ab"},
      {"|a", "b", 0, ""},  // an operator at the start binds the list head
      {"a|", "b", 0, ""},
  });
}

TEST(SGrepMatch, MatchNextResumesAfterTheMatch) {
  // Each MatchNext search begins one past the previous match's end. On "a a a": the first match is
  // 0..1, the next search starts at 2 and finds 2, the next starts at 4 and finds 4, and a search
  // from 6 lies beyond the length of 5.
  TRecorder r;
  EXPECT_EQ(r.First("a", "aa"), 0);
  EXPECT_EQ(r.grep.MatchNext(), -1);  // resumes at 2, not 1
  EXPECT_EQ(r.First("a", "a a a"), 0);
  EXPECT_EQ(r.grep.MatchNext(), 2);
  EXPECT_EQ(r.grep.MatchNext(), 4);
  EXPECT_EQ(r.grep.MatchNext(), -1);
  // A match that ends the text leaves no start: MatchNext finds nothing.
  EXPECT_EQ(r.First("aa", "aa"), 0);
  EXPECT_EQ(r.grep.MatchNext(), -1);
  // A failed MatchNext also clears the matched state.
  EXPECT_FALSE(r.grep.Matched());
  EXPECT_EQ(r.First("", ""), 0);
  EXPECT_EQ(r.grep.MatchNext(), -1);
}

TEST(SGrepMatch, CompiledPatternServesManyTexts) {
  // Constructing with a pattern compiles it at once. The op count checked after several calls
  // shows that matching leaves the compiled list unchanged.
  TSGrep grep("%N\"kb\"");
  ASSERT_TRUE(grep.Valid());
  ASSERT_TRUE(grep.Compiled());
  const size_t ops = grep.OpList().size();
  EXPECT_EQ(grep.MatchFirst("size 12kB"), 5);
  EXPECT_EQ(grep.MatchedText(), "12kB");
  EXPECT_EQ(grep.MatchFirst("none"), -1);
  EXPECT_EQ(grep.MatchFirst("kb"), 0);
  EXPECT_EQ(grep.OpList().size(), ops);
  EXPECT_TRUE(grep.Execute("b", "abc"));
  EXPECT_EQ(grep.MatchStart(), 1);
  EXPECT_EQ(grep.MatchFirst("bb"), 0);  // Execute's compiled pattern is reused
  // Clear drops the pattern, so later calls end with the Invalid outcome rather than NoMatch.
  grep.Clear();
  EXPECT_EQ(grep.MatchFirst("anything"), -1);
  EXPECT_EQ(grep.LastOutcome(), TSGrepOutcome::Invalid);
  EXPECT_EQ(TSGrep().MatchFirst(""), -1);  // no pattern set
}

TEST(SGrepMatch, OutputDirectives) {
  TRecorder r;
  // For the match of b at 1..2 in "abc", the four directives report "1", "2", "b" and "ab" in
  // order.
  EXPECT_EQ(r.First("b!A!B!S!T", "abc"), 1);
  EXPECT_EQ(r.outputs, (std::vector<std::string>{"1", "2", "b", "ab"}));
  // Output happens each time the evaluation passes, also in failing attempts.
  r.outputs.clear();
  // The directive sits before the a, so it runs at every attempted start: 0, 1 and 2.
  EXPECT_EQ(r.First("!Aa", "xxa"), 2);
  EXPECT_EQ(r.outputs, (std::vector<std::string>{"0", "1", "2"}));
}

// Every error message, verbatim, and what it leaves behind.
TEST(SGrepErrors, MessagesAreReportedVerbatim) {
  // An empty message marks a pattern that must compile. The "(error) " prefix is added at the
  // comparison below.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"!X", "Parse_Opcode: invalid output directive"},
      {"!", "Parse_Opcode: invalid output directive"},
      {"@", "Parse_Number: number not found"},
      {"@-", "Parse_Number: number not found"},
      {"\\x", "Parse_Number: number not found"},
      {"{-}", "Parse_Number: number not found"},
      {"\"abc", "Parse_Quote: no close quote (\") \"abc\""},
      {"[a-c", "Parse_Quote: no close quote (]) \"abc\""},
      {"{2", "Parse_Repeat: close bracket not found"},
      {"{2:3x}", "Parse_Repeat: close bracket not found"},
      {"{-2}a", "Parse_Repeat: invalid repeat factor: -2 -2"},
      {"{1:-3}a", "Parse_Repeat: invalid repeat factor: 1 -3"},
      {"{4294967295}a", "Parse_Repeat: invalid repeat factor: -1 -1"},  // wraps to -1
      {"\\", "Parse_Slash: no character after slash"},
      {"\"a\\", "Parse_Slash: no character after slash"},
      {"%", "Parse_SpecialSpan: no spanning definition character after \"%\""},
      {"%-", "Parse_SpecialSpan: no spanning definition character after \"%\""},
      {"%q", "Parse_SpecialSpan: unknown spanning definition character \"q\""},
      {"%\xC3\xBC", "Parse_SpecialSpan: unknown spanning definition character \"\xC3\xBC\""},
      {"(ab", "Sort_SubExpr: unmatched parentheses"},
      {"ab)", "Sort_SubExpr: unmatched parentheses"},
      {")(", "Sort_SubExpr: unmatched parentheses"},
      {"abc{3}", "Sort_Repeat: invalid repeat code at 5"},
      {"({2})", "Sort_Repeat: invalid repeat code at 3"},
      {"*", ""},
      {"a|*", ""},
  };
  for (const auto& [pattern, message] : cases) {
    TRecorder r;
    SCOPED_TRACE(pattern);
    const std::string error = r.Error(pattern);
    EXPECT_EQ(error, *message ? std::string("(error) ") + message : std::string());
    EXPECT_EQ(r.grep.Valid(), !*message);
    // The first error ends parsing and compiling, so one bad pattern never yields a cascade of
    // messages.
    EXPECT_LE(r.errors.size(), 1u);  // parsing and compiling stop at the first error
  }
}

TEST(SGrepErrors, InvalidPatternNeverMatches) {
  // Each invalid pattern makes every MatchFirst and MatchNext return -1 with the Invalid outcome.
  // The error is reported only once, not on each call.
  for (const char* pattern : {"(ab", "abc{3}", "%q", "\"open"}) {
    TRecorder r;
    SCOPED_TRACE(pattern);
    r.grep.SetPattern(pattern);
    for (const std::string text : {"", "ab", "abc", "(ab", "abcabcabc"}) {
      EXPECT_EQ(r.grep.MatchFirst(text), -1);
      EXPECT_EQ(r.grep.MatchNext(), -1);
      EXPECT_EQ(r.grep.LastOutcome(), TSGrepOutcome::Invalid);
    }
    EXPECT_EQ(r.errors.size(), 1u);
  }
  TSGrep quiet("(ab");  // no callback: only the result tells
  EXPECT_FALSE(quiet.Valid());
  EXPECT_EQ(quiet.MatchFirst("ab"), -1);
  EXPECT_FALSE(quiet.Execute("a|b)", "a"));
  // Execute with a new, valid pattern replaces the broken one and restores validity.
  EXPECT_TRUE(quiet.Execute("a|b", "b"));  // a new pattern makes it valid again
}

TEST(SGrepErrors, EmptyGroupFailsAtItsFirstAttempt) {
  TRecorder r;
  // "()" parses and compiles cleanly. The empty group is only caught when evaluation meets its ")"
  // opcode, which reports the error and marks the matcher invalid, so the second MatchFirst adds
  // no further message.
  r.grep.SetPattern("()");
  r.grep.Compile();
  EXPECT_TRUE(r.grep.Valid());
  EXPECT_TRUE(r.errors.empty());
  EXPECT_EQ(r.grep.MatchFirst("abc"), -1);
  EXPECT_EQ(r.errors, (std::vector<std::string>{"(error) Eval_List: unknown opcode: )"}));
  EXPECT_FALSE(r.grep.Valid());
  EXPECT_EQ(r.grep.MatchFirst("abc"), -1);
  EXPECT_EQ(r.errors.size(), 1u);
}

TEST(SGrepDump, FormatOfEachLine) {
  // The list is pre-filled with "kept" to show that Dump_OpList appends its lines rather than
  // replacing the contents.
  const auto dump = [](const char* pattern) {
    TSGrep grep(pattern);
    std::vector<std::string> lines{"kept"};
    grep.Dump_OpList(lines);
    return lines;
  };
  EXPECT_EQ(dump("a|b"), (std::vector<std::string>{
                             "kept",
                             "V   0)H  [ -1,  2, -1, -1] I1=   0 I2=   0 S=\"\"",
                             "V   1)L  [  5,  6, -1, -1] I1=   0 I2=   0 S=\"a\"",
                             "V   2)|  [  0,  4,  5,  7] I1=   0 I2=   0 S=\"\"",
                             "V   3)L  [  7,  8, -1, -1] I1=   0 I2=   0 S=\"b\"",
                             "V   4)T  [  2, -1, -1, -1] I1=   0 I2=   0 S=\"\"",
                             "V   5)l  [  2,  1, -1, -1] I1=   0 I2=   0 S=\"\"",
                             "V   6)t  [  1, -1, -1, -1] I1=   2 I2=   0 S=\"\"",
                             "V   7)r  [  2,  3, -1, -1] I1=   0 I2=   0 S=\"\"",
                             "V   8)t  [  3, -1, -1, -1] I1=   2 I2=   0 S=\"\"",
                         }));
  // The "(" and ")" entries, at 1 and 3, lack the V mark and hold -2 links, and no other entry
  // links to them. The group is carried by the & at 5 and its r/t pair.
  EXPECT_EQ(dump("(a)"), (std::vector<std::string>{
                             "kept",
                             "V   0)H  [ -1,  5, -1, -1] I1=   0 I2=   0 S=\"\"",
                             "    1)(  [ -2, -2, -2, -2] I1=   0 I2=   0 S=\"\"",
                             "V   2)L  [  6,  7, -1, -1] I1=   0 I2=   0 S=\"a\"",
                             "    3))  [ -2, -2, -2, -2] I1=   0 I2=   0 S=\"\"",
                             "V   4)T  [  5, -1, -1, -1] I1=   0 I2=   0 S=\"\"",
                             "V   5)&  [  0,  4, -1,  6] I1=   0 I2=   0 S=\"\"",
                             "V   6)r  [  5,  2, -1, -1] I1=   0 I2=   0 S=\"\"",
                             "V   7)t  [  2, -1, -1, -1] I1=   5 I2=   0 S=\"\"",
                         }));
  // The negated digit run becomes an R entry repeating 0 to 32767 times over an S- entry that
  // holds the digits. The anchor is a @- entry whose I1 holds 12.
  EXPECT_EQ(dump("%-N@-12"), (std::vector<std::string>{
                                 "kept",
                                 "V   0)H  [ -1,  1, -1, -1] I1=   0 I2=   0 S=\"\"",
                                 "V   1)   [  0,  2, -1, -1] I1=   0 I2=   0 S=\"\"",
                                 "V   2)R  [  1,  5,  8,  6] I1=   0 I2=32767 S=\"\"",
                                 "V   3)S- [  6,  7, -1, -1] I1=   0 I2=   0 S=\"0123456789\"",
                                 "V   4)@- [  8,  9, -1, -1] I1=  12 I2=   0 S=\"\"",
                                 "V   5)T  [  2, -1, -1, -1] I1=   0 I2=   0 S=\"\"",
                                 "V   6)r  [  2,  3, -1, -1] I1=   0 I2=   0 S=\"\"",
                                 "V   7)t  [  3, -1, -1, -1] I1=   2 I2=   0 S=\"\"",
                                 "V   8)l  [  2,  4, -1, -1] I1=   0 I2=   0 S=\"\"",
                                 "V   9)t  [  4, -1, -1, -1] I1=   2 I2=   0 S=\"\"",
                             }));
}
