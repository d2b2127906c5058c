// TSGrep: Velmor's own search-pattern language and its matcher.
//
// The language (not regular-expression syntax):
//   a           a plain character (one UTF-8 character) is a literal
//   "text"      a quoted literal; \ escapes inside
//   \c          an escape: \0oct, \123 (decimal), \xHex, \n \r \t \f, or the
//               character itself; numeric values are cut to one byte
//   [set]       one byte out of a set; a-z ranges, a leading "-" negates
//   %n %a %x %w one digit / letter / letter-or-digit / blank byte; %N %A %X %W
//               a run of zero or more of them; %-n etc. negate
//   ?           any one character        *   any run of characters
//   {min:max}   prefix repeat factor for the element that follows
//   @n  @-n     position anchor from the start / from the end (@-1 = end)
//   !A !B !S !T output directives (match start, position, match, text so far)
//   x&y  x|y    sequence / alternative of exactly one element on each side
//   ( )         grouping
// Literals compare ASCII letters without regard to case and every other byte
// exactly; sets compare bytes exactly. Blanks (codes 1 to 32) outside quotes
// and sets carry no meaning.
//
// A pattern is parsed into a flat list of opcodes (TSGrepOpcode); three compile
// steps rewire the list into chains and sub-chains. Matching tries every start
// position from the left and, at each, walks the chains; only repeat factors
// backtrack, lazily (fewest items first) and only over the rest of their own
// chain. The match found is the leftmost one and, at that start, the first
// success in evaluation order, not the longest.
//
// Errors never throw: each one goes to OnError as "(error) " + message, makes
// the instance invalid, and from then on nothing matches until a new pattern
// is set.
//
// Cost: during one match call a repeat remembers the positions at which its
// continuation failed and the positions its loop passed before the whole
// repeat failed, and does not evaluate them again; that keeps matching
// polynomial (in practice close to linear) in the lengths of text and pattern,
// where nested repeats would otherwise retry the same places exponentially
// often. The matches found are the same (only MatchPos after a call that
// found nothing, which is no match position, may differ on texts longer
// than a repeat's maximum count). Patterns with output directives,
// whose every pass is observable, are matched without this memory.
//
// Safety limits (beyond the language itself):
//  - patterns longer than kMaxPatternLength bytes and compiled programs nested
//    deeper than kMaxNestingDepth levels are rejected with an error;
//  - repeat counts are clamped to kMaxRepeat;
//  - every MatchFirst / MatchNext / Execute call has a step budget and polls an
//    optional cancel flag; running out or being cancelled ends the call as "no
//    match" without invalidating the pattern, and LastOutcome() tells why.
//
// Typical use (the mail search): construct with the user's pattern, set the
// search's cancel flag, call MatchFirst(field) >= 0 for each field of each
// mail; LastOutcome() == StepLimit marks a field the pattern was too costly
// for.
//
// Thread safety: one instance belongs to one thread at a time. The cancel
// flag may be set from any thread.
#pragma once

#include <atomic>
#include <bitset>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velmor {

// One element of a compiled pattern, addressed by its position in the list.
// Links hold list positions: -1 means none, -2 marks an opcode the compile
// removed (Alive false).
struct TSGrepOpcode {
  char Op = ' ';         // opcode letter: H T L S ? @ ! & | R blank l r t ( )
  bool Negate = false;   // S: negated set; @: position counts from the end
  bool Alive = true;     // false once the compile removed it (parentheses)
  bool Visited = false;  // mark used by the compile steps
  std::string S;         // L: literal; S: member bytes; !: directive letter
  int32_t I1 = 0;        // R: minimum; @: position; t: owner of the sub-chain
  int32_t I2 = 0;        // R: maximum
  int32_t Index = 0;     // own position in the list
  int32_t Next = -1;
  int32_t Prev = -1;     // for an l or r head: the owner
  int32_t BranchA = -1;  // & |: left operand (l); R: continuation (l)
  int32_t BranchB = -1;  // & |: right operand (r); R: repeated item (r)
};

// Why the last match call ended.
enum class TSGrepOutcome {
  Found,      // a match was found
  NoMatch,    // every start position was tried without success
  Invalid,    // no valid pattern (an error was reported, or none is set)
  StepLimit,  // the step budget ran out; the answer is "no match"
  Canceled,   // the cancel flag was raised; the answer is "no match"
};

class TSGrep {
public:
  using TTextEvent = std::function<void(TSGrep& sender, const std::string& text)>;

  static constexpr int32_t kMaxRepeat = 32767;
  static constexpr int32_t kMaxPatternLength = 1000;  // bytes
  static constexpr int kMaxNestingDepth = 200;        // nested sub-chains
  static constexpr uint64_t kDefaultStepBudget = 50'000'000;

  // An instance without a pattern: nothing matches until one is set.
  TSGrep();
  // Sets and compiles the pattern at once (errors reach no callback yet;
  // Valid() tells whether it compiled).
  explicit TSGrep(std::string_view pattern);

  // Receives the text of each output directive each time matching passes it,
  // also in attempts that fail later. May be empty. Neither callback may set
  // a pattern or text on, clear or match with the instance that calls it.
  TTextEvent OnOutput;
  // Receives "(error) " + message for each error. May be empty.
  TTextEvent OnError;

  // Clears, then stores the pattern; it is compiled on first use.
  void SetPattern(std::string_view pattern);
  // Parses and compiles the stored pattern unless already compiled.
  void Compile();
  // Stores the text to search and resets the positions to 0.
  void SetText(std::string_view text);

  // Compiles if needed and finds the first match in text: its start offset,
  // or -1.
  int32_t MatchFirst(std::string_view text);
  // Searches again from one byte after the end of the previous match (not at
  // that end): the next match's start, or -1.
  int32_t MatchNext();
  // SetPattern, SetText, compile, match: true when a match was found. The
  // compiled pattern stays for later MatchFirst calls.
  bool Execute(std::string_view pattern, std::string_view text);
  // Drops the compiled program and all state; nothing matches afterwards.
  void Clear();

  // Appends one line per opcode, in list order, formatted as
  // "%1s %3d)%1s%1s [%3d,%3d,%3d,%3d] I1=%4d I2=%4d S=\"%s\"" from: "V" when
  // alive, Index, Op, "-" when negated, Prev, Next, BranchA, BranchB, I1, I2, S.
  void Dump_OpList(std::vector<std::string>& lines) const;

  // Sends "(error) " + message to OnError and makes the instance invalid.
  void ReportError(const std::string& message);

  // Steps (opcode evaluations) allowed per match call; 0 means no limit.
  void SetStepBudget(uint64_t steps) { stepBudget_ = steps; }
  // A flag that ends the match call under way when it becomes true; polled
  // during matching. nullptr for none. The flag must outlive its use.
  void SetCancelFlag(const std::atomic<bool>* flag) { cancel_ = flag; }

  bool Compiled() const { return compiled_; }
  bool Valid() const { return valid_; }
  bool Matched() const { return matched_; }
  int32_t ParsePos() const { return parsePos_; }
  const std::string& Pattern() const { return pattern_; }
  const std::vector<TSGrepOpcode>& OpList() const { return opList_; }
  // Start of the last match, and the offset after its last byte.
  int32_t MatchStart() const { return matchStart_; }
  int32_t MatchPos() const { return matchPos_; }
  const std::string& MatchedText() const { return matchedText_; }
  TSGrepOutcome LastOutcome() const { return outcome_; }
  uint64_t LastSteps() const { return steps_; }

private:
  // Parsing (SGrepParse.cpp).
  void Parse_Begin();
  void Parse_Opcode();
  void Skip_Blanks();
  std::string Parse_Quote(char open, char close, bool allowRanges, bool allowNegate, bool& negate);
  std::string Parse_Slash(bool wholeCharacter);
  uint32_t Parse_Number(int base, bool* negative);
  void Parse_Repeat(int32_t& minimum, int32_t& maximum);
  void Parse_SpecialSpan();
  bool AtEnd() const { return parsePos_ > patternLen_; }
  unsigned char Cur() const { return static_cast<unsigned char>(pattern_[parsePos_ - 1]); }
  std::string TakeCharacter();
  int32_t AppendOp(char op, std::string s = {}, int32_t i1 = 0, bool negate = false);
  void AppendRepeat(int32_t minimum, int32_t maximum);

  // Compiling (SGrepCompile.cpp).
  int32_t NewOpcode();
  void Link(int32_t a, int32_t b);
  void Make_LeftList(int32_t owner, int32_t first, int32_t last);
  void Make_RightList(int32_t owner, int32_t first, int32_t last);
  void ClearMarks();
  void MarkRemoved(int32_t i);
  void Link_List();
  void Sort_SubExpr();
  void Sort_Branches();
  void Sort_Repeat();
  void Check_Nesting();
  int ChainDepth(int32_t head, std::vector<int>& memo, int level);

  // Matching (SGrepMatch.cpp).
  void Match();
  bool Step();
  void Eval_List(int32_t i);
  void Eval_Literal(const TSGrepOpcode& op);
  void Eval_Set(const TSGrepOpcode& op);
  void Eval_Any();
  void Eval_Anchor(const TSGrepOpcode& op);
  void Eval_Output(const TSGrepOpcode& op);
  void Eval_And(const TSGrepOpcode& op);
  void Eval_Or(const TSGrepOpcode& op);
  void Eval_Repeat(const TSGrepOpcode& op);

  bool compiled_ = false;
  bool valid_ = false;
  int32_t parsePos_ = 0;
  int32_t patternLen_ = 0;
  std::string pattern_;
  std::vector<TSGrepOpcode> opList_;
  std::string searchText_;
  int32_t matchStart_ = 0;
  int32_t matchPos_ = 0;
  int32_t textLen_ = 0;
  bool matched_ = false;
  std::bitset<256> setCache_;
  int32_t setCacheOp_ = -1;
  std::string matchedText_;

  // What one repeat learnt at one text position during the current match call
  // (SGrepMatch.cpp). The continuation of a repeat depends on nothing but the
  // position it starts at, and the repeat's loop from a position on depends
  // on that position and on the items counted so far.
  struct TRepeatMemo {
    uint32_t generation = 0;  // the match call the entry belongs to
    int32_t contResidual = 0;  // kContFailed: where the failed continuation left MatchPos
    // kLoopFailed: where the failed repeat left MatchPos; with kLoopByMaximum
    // instead the position at which the maximum count was reached.
    int32_t loopAt = 0;
    int16_t loopCount = 0;  // kLoopFailed: items counted when the loop passed here
    uint8_t flags = 0;
  };
  struct TTrailStep {
    int32_t pos;
    int32_t count;
  };
  void PrepareMemo();
  TRepeatMemo* RepeatMemo(const TSGrepOpcode& op);
  void RecordLoopFailure(TRepeatMemo* memo, size_t trailBase, bool byMaximum, int32_t loopAt);
  std::vector<int32_t> memoSlot_;  // per opcode: the repeat's slot in the table, -1 none
  int32_t memoSlots_ = 0;
  int32_t memoSlotsActive_ = 0;  // slots the table holds for the current text
  bool memoPrepared_ = false;
  bool memoOn_ = false;      // the pattern allows the memory at all
  bool memoActive_ = false;  // the table serves the match call under way
  uint32_t memoGeneration_ = 0;
  std::vector<TRepeatMemo> memo_;    // slot * (TextLen + 1) + position
  std::vector<TTrailStep> trail_;    // positions the open repeat loops passed

  uint64_t stepBudget_ = kDefaultStepBudget;
  const std::atomic<bool>* cancel_ = nullptr;
  uint64_t steps_ = 0;
  int evalDepth_ = 0;
  TSGrepOutcome outcome_ = TSGrepOutcome::Invalid;
  bool aborted_ = false;  // budget or cancel ended the call under way
};

}  // namespace velmor
