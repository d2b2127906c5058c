// Differential test: random small patterns are translated into equivalent
// Python regular expressions, and the match positions of MatchFirst and
// MatchNext are compared with Python's re.search on random texts.
//
// The translation carries the matcher's semantics over:
//  - a literal letter compares in either case: a -> [aA];
//  - a group, an operand of & or |, and a repeated item commit to their first
//    success: atomic groups (?>...);
//  - a repeat is lazy over the rest of its own chain: (?>item){m,M}? followed
//    by the translation of the rest, all inside the chain's atomic group.
// Repeated items always consume at least one character, so the empty
// iteration rules of the two engines never come into play.
#include "search/SGrep.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sstream>
#include <unistd.h>

#include "support/TestSupport.h"

using namespace velmor;

namespace {

struct TPiece {
  std::string sgrep;
  std::string python;
};

class TPatternGenerator {
public:
  explicit TPatternGenerator(uint32_t seed) : rng_(seed) {}

  // A top-level pattern: one to four elements, now and then none.
  TPiece Pattern() { return Sequence(2, false, Pick(20) ? 1 + Pick(4) : 0); }

  // Three to six elements, every other one a repeat: where the matcher's
  // memory of failed positions does most of its work.
  TPiece RepeatChain() {
    TPiece seq;
    for (int i = 0, count = 3 + Pick(4); i < count; ++i) {
      const TPiece e = i % 2 == 0 ? Repeat(1) : Atom(1, false);
      seq.sgrep += (i ? " " : "") + e.sgrep;
      seq.python += e.python;
    }
    return seq;
  }

  std::string Text() {
    static const char kAlphabet[] = "aAb1 ";
    std::string text;
    for (int n = Pick(11); n > 0; --n) text += kAlphabet[Pick(5)];
    return text;
  }

private:
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  // plain: only elements that consume at least one character (no repeats, no
  // anchors), as repeated items must.
  TPiece Sequence(int depth, bool plain, int count) {
    TPiece seq;
    for (int i = 0; i < count; ++i) {
      const TPiece e = Element(depth, plain);
      seq.sgrep += (i ? " " : "") + e.sgrep;  // blanks separate, e.g. @0 from 1
      seq.python += e.python;
    }
    return seq;
  }

  TPiece Element(int depth, bool plain) {
    const int r = Pick(100);
    if (r < 55) return Atom(depth, plain);
    if (r < 75) return Operator(depth, plain);
    if (plain) return Atom(depth, plain);
    return Repeat(depth);
  }

  TPiece Operator(int depth, bool plain) {
    const TPiece left = Atom(depth - 1, plain), right = Atom(depth - 1, plain);
    if (Pick(2)) return {left.sgrep + "|" + right.sgrep, "(?>" + left.python + "|" + right.python + ")"};
    return {left.sgrep + "&" + right.sgrep,
            "(?>(?>" + left.python + ")(?>" + right.python + "))"};
  }

  TPiece Repeat(int depth) {
    switch (Pick(5)) {
      case 0: return {"*", "(?:.){0,32767}?"};
      case 1: return {"%N", "[0-9]{0,32767}?"};
      case 2: return {"%-A", "[^a-zA-Z\\x00]{0,32767}?"};
      default: break;
    }
    const TPiece item = Pick(3) ? Atom(depth - 1, true) : Operator(depth - 1, true);
    const int minimum = Pick(3);
    std::string factor, range;
    switch (Pick(4)) {
      case 0:
        factor = "{" + std::to_string(minimum) + "}";
        range = "{" + std::to_string(minimum) + "," + std::to_string(minimum) + "}";
        break;
      case 1:
        factor = "{" + std::to_string(minimum) + ":}";
        range = "{" + std::to_string(minimum) + ",32767}";
        break;
      default: {
        const int maximum = minimum + Pick(3);
        factor = "{" + std::to_string(minimum) + ":" + std::to_string(maximum) + "}";
        range = "{" + std::to_string(minimum) + "," + std::to_string(maximum) + "}";
      }
    }
    return {factor + " " + item.sgrep, "(?>" + item.python + ")" + range + "?"};
  }

  TPiece Atom(int depth, bool plain) {
    static const char* const kChars[] = {"a", "b", "1"};
    static const char* const kCharsPython[] = {"[aA]", "[bB]", "1"};
    switch (Pick(depth > 0 ? 7 : 6)) {
      case 0: {
        const int c = Pick(3);
        return {kChars[c], kCharsPython[c]};
      }
      case 1: {
        TPiece quoted{"\"", ""};
        for (int n = 1 + Pick(2); n > 0; --n) {
          const int c = Pick(3);
          quoted.sgrep += kChars[c];
          quoted.python += kCharsPython[c];
        }
        quoted.sgrep += "\"";
        return quoted;
      }
      case 2: {
        static const TPiece kSets[] = {
            {"[ab]", "[ab]"}, {"[a-b]", "[ab]"}, {"[-a]", "[^a\\x00]"}, {"[A1]", "[A1]"}};
        return kSets[Pick(4)];
      }
      case 3:
        return {"?", "."};
      case 4: {
        static const TPiece kSpans[] = {
            {"%n", "[0-9]"}, {"%a", "[a-zA-Z]"}, {"%-a", "[^a-zA-Z\\x00]"}, {"%w", "[\\x01- ]"}};
        return kSpans[Pick(4)];
      }
      case 5: {
        if (plain) return {"?", "."};
        static const TPiece kAnchors[] = {
            {"@0", "\\A"}, {"@-1", "\\Z"}, {"@1", "(?<=\\A.)"}, {"@-2", "(?=.\\Z)"}};
        return kAnchors[Pick(4)];
      }
      default: {
        const TPiece inner = Sequence(depth - 1, plain, 1 + Pick(3));
        return {"(" + inner.sgrep + ")", "(?>" + inner.python + ")"};
      }
    }
  }

  std::mt19937 rng_;
};

std::string FindPython() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string candidate = dir + "/python3";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// Reads "regex<TAB>text" lines; prints the first match's start and end and
// then the next match's, searching from one after the first match's end, or
// -1 where there is none. With the argument "emulate", each atomic group
// (?>X) is rewritten as (?:(?=(X))\N), the lookahead-backreference form that
// Python before 3.11 understands.
constexpr const char* kPythonScript = R"PY(
import re, sys

def emulate(rx):
    out, stack, groups, i = [], [], 0, 0
    while i < len(rx):
        if rx[i] == '\\':
            out.append(rx[i:i + 2]); i += 2
        elif rx[i] == '[':
            j = rx.index(']', i + 1)
            out.append(rx[i:j + 1]); i = j + 1
        elif rx.startswith('(?>', i):
            groups += 1; stack.append(groups); out.append('(?:(?=('); i += 3
        elif rx[i] == '(':
            stack.append(0); out.append('('); i += 1
        elif rx[i] == ')':
            g = stack.pop(); out.append('))\\%d)' % g if g else ')'); i += 1
        else:
            out.append(rx[i]); i += 1
    return ''.join(out)

for line in sys.stdin.read().split('\n')[:-1]:
    rx, text = line.split('\t', 1)
    if sys.argv[1:] == ['emulate']:
        rx = emulate(rx)
    p = re.compile(rx, re.S)
    m = p.search(text)
    res = [-1]
    if m:
        res = [m.start(), m.end()]
        pos = m.end() + 1
        m2 = p.search(text, pos) if pos <= len(text) else None
        res += [m2.start(), m2.end()] if m2 else [-1]
    print(' '.join(map(str, res)))
)PY";

std::string OwnResult(TSGrep& grep, const std::string& text) {
  if (grep.MatchFirst(text) < 0) return "-1";
  std::string res = std::to_string(grep.MatchStart()) + " " + std::to_string(grep.MatchPos());
  if (grep.MatchNext() < 0) return res + " -1";
  return res + " " + std::to_string(grep.MatchStart()) + " " + std::to_string(grep.MatchPos());
}

}  // namespace

TEST(SGrepDifferential, AgreesWithPythonReOnRandomPatterns) {
  const std::string python = FindPython();
  if (python.empty()) GTEST_SKIP() << "python3 not found on PATH: differential test skipped";
  // Atomic groups are native from Python 3.11 on; the emulation runs always,
  // so that it is known to be equivalent where it is the only choice.
  std::vector<std::vector<std::string>> modes = {{python, "-c", kPythonScript, "emulate"}};
  if (test::RunProgram({python, "-c", "import re; re.compile('(?>a)')"}).status == 0)
    modes.push_back({python, "-c", kPythonScript});

  constexpr int kCases = 400, kChains = 300;
  TPatternGenerator gen(20261213);
  struct TCase {
    TPiece pattern;
    std::string text;
    std::string own;
  };
  // Patterns whose cost explodes without the memory of failed positions.
  const TPiece star{"*", "(?:.){0,32767}?"}, a{"a", "[aA]"}, b{"b", "[bB]"}, one{"1", "1"};
  auto chain = [](std::initializer_list<TPiece> pieces, int times) {
    TPiece out;
    for (int i = 0; i < times; ++i)
      for (const TPiece& p : pieces) {
        out.sgrep += p.sgrep;
        out.python += p.python;
      }
    return out;
  };
  auto join = [](TPiece x, const TPiece& y) {
    x.sgrep += y.sgrep;
    x.python += y.python;
    return x;
  };
  const std::vector<TPiece> explosive = {
      join(chain({star, a}, 6), join(star, b)), join(chain({star}, 8), b), join(chain({star, a, star, b}, 2), one),
      join(chain({star, a}, 4), a)};
  std::vector<TCase> cases;
  std::string input;
  for (int i = 0; i < kCases + kChains + 40 * static_cast<int>(explosive.size()); ++i) {
    TCase c{i < kCases                ? gen.Pattern()
            : i < kCases + kChains    ? gen.RepeatChain()
                                      : explosive[static_cast<size_t>(i - kCases - kChains) % explosive.size()],
            gen.Text(), {}};
    std::vector<std::string> errors;
    TSGrep grep;
    grep.OnError = [&](TSGrep&, const std::string& m) { errors.push_back(m); };
    grep.SetPattern(c.pattern.sgrep);
    c.own = OwnResult(grep, c.text);
    EXPECT_TRUE(errors.empty()) << c.pattern.sgrep << ": " << errors.front();
    input += c.pattern.python + "\t" + c.text + "\n";
    cases.push_back(std::move(c));
  }
  for (const auto& argv : modes) {
    SCOPED_TRACE(argv.size() == 4 ? "emulated atomic groups" : "native atomic groups");
    const auto run = test::RunProgram(argv, input);
    ASSERT_EQ(run.status, 0) << run.err;
    std::stringstream lines(run.out);
    int mismatches = 0;
    for (const TCase& c : cases) {
      std::string expected;
      ASSERT_TRUE(std::getline(lines, expected)) << "python gave too few lines";
      if (c.own != expected && ++mismatches <= 10) {
        ADD_FAILURE() << "pattern '" << c.pattern.sgrep << "' as '" << c.pattern.python
                      << "' on '" << c.text << "': own " << c.own << ", python " << expected;
      }
    }
    EXPECT_EQ(mismatches, 0);
  }
}
