// TSGrep matcher: tries every start position from the current MatchStart to
// the end of the text and evaluates the main chain at each; the first start
// where the evaluation succeeds is the match.
//
// Only repeats backtrack, lazily: a repeat tries its continuation after the
// fewest items and adds one item at a time. A repeat stops as soon as an item
// consumed nothing, since the same continuation would then be tried at the
// same position again.
//
// Every opcode evaluated is one step. A call ends as "no match" when the step
// budget runs out or the cancel flag is raised (polled every 1024 steps); the
// pattern stays valid. Matching allocates nothing but MatchedText.
#include "search/SGrep.h"

#include "text/TextUtils.h"
#include "text/Utf8.h"

namespace velmor {

namespace {

constexpr uint64_t kCancelPollMask = 1023;

}  // namespace

bool TSGrep::Step() {
  ++steps_;
  if (stepBudget_ != 0 && steps_ > stepBudget_) {
    outcome_ = TSGrepOutcome::StepLimit;
  } else if (cancel_ && (steps_ & kCancelPollMask) == 0 &&
             cancel_->load(std::memory_order_relaxed)) {
    outcome_ = TSGrepOutcome::Canceled;
  } else {
    return true;
  }
  aborted_ = true;
  matched_ = false;
  return false;
}

void TSGrep::Match() {
  steps_ = 0;
  evalDepth_ = 0;
  aborted_ = false;
  matched_ = false;
  if (!valid_) {
    matchStart_ = matchPos_ = 0;
    outcome_ = TSGrepOutcome::Invalid;
    return;
  }
  if (cancel_ && cancel_->load(std::memory_order_relaxed)) {
    outcome_ = TSGrepOutcome::Canceled;
    return;
  }
  int32_t head = -1;
  for (const TSGrepOpcode& op : opList_)
    if (op.Op == 'H') head = op.Index;
  // When the main chain opens with a literal, an attempt can only succeed
  // where the text holds the literal's first character: other starts are
  // skipped without evaluating anything (nothing before the literal could
  // have an effect).
  const int32_t firstOp = opList_[static_cast<size_t>(head)].Next;
  const TSGrepOpcode* first = firstOp >= 0 && firstOp < static_cast<int32_t>(opList_.size())
                                  ? &opList_[static_cast<size_t>(firstOp)]
                                  : nullptr;
  const bool literalFirst = first && first->Alive && first->Op == 'L' && !first->S.empty();
  const char lead = literalFirst ? ToLowerAscii(first->S[0]) : '\0';
  // With no start left (after a match that ended the text) nothing matches.
  for (; matchStart_ <= textLen_; ++matchStart_) {
    if (literalFirst) {
      while (matchStart_ < textLen_ &&
             ToLowerAscii(searchText_[static_cast<size_t>(matchStart_)]) != lead)
        ++matchStart_;
      if (matchStart_ == textLen_) break;  // the literal cannot match at the end
    }
    matched_ = true;
    setCache_.reset();
    setCacheOp_ = -1;
    matchPos_ = matchStart_;
    Eval_List(head);
    if (matched_ || !valid_ || aborted_) break;
  }
  if (matched_) {
    matchedText_.assign(searchText_, static_cast<size_t>(matchStart_),
                        static_cast<size_t>(matchPos_ - matchStart_));
    outcome_ = TSGrepOutcome::Found;
  } else if (!valid_) {
    outcome_ = TSGrepOutcome::Invalid;
  } else if (!aborted_) {
    outcome_ = TSGrepOutcome::NoMatch;
  }
}

void TSGrep::Eval_List(int32_t i) {
  // Check_Nesting bounds the depth of a valid program; this guard only keeps
  // the stack safe should a program slip through.
  if (evalDepth_ > kMaxNestingDepth + 1) {
    ReportError("Eval_List: pattern nested too deeply");
    return;
  }
  ++evalDepth_;
  while (i >= 0 && matched_) {
    if (i >= static_cast<int32_t>(opList_.size())) {
      ReportError("Eval_List: invalid op index " + std::to_string(i));
      break;
    }
    if (!Step()) break;
    const TSGrepOpcode& op = opList_[static_cast<size_t>(i)];
    int32_t nxt = op.Next;
    if (!op.Alive) matched_ = false;
    switch (op.Op) {
      case ' ':
      case 'H':
      case 'l':
      case 'r':
        break;
      case 'T':
      case 't':
        nxt = -1;
        break;
      case 'L': Eval_Literal(op); break;
      case 'S': Eval_Set(op); break;
      case '?': Eval_Any(); break;
      case '@': Eval_Anchor(op); break;
      case '!': Eval_Output(op); break;
      case '&': Eval_And(op); break;
      case '|': Eval_Or(op); break;
      case 'R': Eval_Repeat(op); break;
      default:
        ReportError(std::string("Eval_List: unknown opcode: ") + op.Op);
        break;
    }
    i = nxt;
  }
  --evalDepth_;
}

void TSGrep::Eval_Literal(const TSGrepOpcode& op) {
  for (const char c : op.S) {
    if (matchPos_ < textLen_ &&
        ToLowerAscii(searchText_[static_cast<size_t>(matchPos_)]) == ToLowerAscii(c)) {
      ++matchPos_;
    } else {
      matched_ = false;
      return;
    }
  }
}

void TSGrep::Eval_Set(const TSGrepOpcode& op) {
  if (setCacheOp_ != op.Index) {
    setCache_.reset();
    for (const char c : op.S) setCache_.set(static_cast<unsigned char>(c));
    if (op.Negate) {
      setCache_.flip();
      setCache_.reset(0);  // code 0 is never in a negated set
    }
    setCacheOp_ = op.Index;
  }
  if (matchPos_ < textLen_ &&
      setCache_.test(static_cast<unsigned char>(searchText_[static_cast<size_t>(matchPos_)])))
    ++matchPos_;
  else
    matched_ = false;
}

void TSGrep::Eval_Any() {
  if (matchPos_ >= textLen_) {
    matched_ = false;
    return;
  }
  // One character: a whole UTF-8 sequence, or one byte that starts none.
  const size_t at = static_cast<size_t>(matchPos_);
  matchPos_ += static_cast<int32_t>(Utf8SequenceLength(searchText_, at));
}

void TSGrep::Eval_Anchor(const TSGrepOpcode& op) {
  const int64_t required = op.Negate ? int64_t{textLen_} - op.I1 + 1 : int64_t{op.I1};
  if (matchPos_ != required) matched_ = false;
}

void TSGrep::Eval_Output(const TSGrepOpcode& op) {
  const std::string_view letter = op.S.empty() ? std::string_view(" ") : std::string_view(op.S);
  if (letter != "A" && letter != "B" && letter != "S" && letter != "T") {
    ReportError("Eval_Output: invalid output directive \"" + std::string(letter) + "\"");
    return;
  }
  if (!OnOutput) return;
  std::string out;
  switch (letter[0]) {
    case 'A': out = std::to_string(matchStart_); break;
    case 'B': out = std::to_string(matchPos_); break;
    case 'S':
      out = searchText_.substr(static_cast<size_t>(matchStart_),
                               static_cast<size_t>(matchPos_ - matchStart_));
      break;
    default: out = searchText_.substr(0, static_cast<size_t>(matchPos_)); break;
  }
  OnOutput(*this, out);
}

void TSGrep::Eval_And(const TSGrepOpcode& op) {
  Eval_List(op.BranchA);
  if (matched_) Eval_List(op.BranchB);
}

void TSGrep::Eval_Or(const TSGrepOpcode& op) {
  const int32_t savedStart = matchStart_, savedPos = matchPos_;
  Eval_List(op.BranchA);
  if (matched_ || !valid_ || aborted_) return;
  // The left operand failed: try the right one from the same place. A left
  // success is final; nothing later returns here.
  matchStart_ = savedStart;
  matchPos_ = savedPos;
  matched_ = true;
  Eval_List(op.BranchB);
}

void TSGrep::Eval_Repeat(const TSGrepOpcode& op) {
  const int32_t item = op.BranchB, continuation = op.BranchA;
  const int32_t minimum = op.I1, maximum = op.I2;
  int32_t n = 0;
  while (n < minimum) {
    const int32_t before = matchPos_;
    ++n;
    Eval_List(item);
    if (!matched_) return;
    // An item that consumed nothing succeeds the same way every time.
    if (matchPos_ == before) n = minimum;
  }
  for (;;) {
    const int32_t savedStart = matchStart_, savedPos = matchPos_;
    Eval_List(continuation);
    if (matched_ || !valid_ || aborted_) return;
    if (n >= maximum) return;  // matched_ is false: the repeat fails
    ++n;
    matchStart_ = savedStart;
    matchPos_ = savedPos;
    matched_ = true;
    Eval_List(item);
    if (!matched_) return;
    if (matchPos_ == savedPos) {
      // No progress: the continuation just failed at this very position.
      matched_ = false;
      return;
    }
  }
}

}  // namespace velmor
