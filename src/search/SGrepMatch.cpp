// TSGrep matcher: tries every start position from the current MatchStart to
// the end of the text and evaluates the main chain at each; the first start
// where the evaluation succeeds is the match.
//
// Only repeats backtrack, lazily: a repeat tries its continuation after the
// fewest items and adds one item at a time. A repeat stops as soon as an item
// consumed nothing, since the same continuation would then be tried at the
// same position again.
//
// A repeat remembers, for the rest of the match call, where its continuation
// failed and where its loop passed before the repeat failed as a whole (see
// TRepeatMemo in SGrep.h). A later visit to such a position gives the same
// answer without evaluating anything, or, where the earlier loop ended at its
// maximum count and fewer items are counted now, skips to where that loop
// ended. Each loop records where it ended at every position it passed, so
// chains of such skips stay short.
//
// Every opcode evaluated is one step. A call ends as "no match" when the step
// budget runs out or the cancel flag is raised (polled every 1024 steps); the
// pattern stays valid. Matching allocates nothing but MatchedText.
#include "search/SGrep.h"

#include "text/TextUtils.h"
#include "text/Utf8.h"

#include <algorithm>

namespace velmor {

namespace {

constexpr uint64_t kCancelPollMask = 1023;

// Where text and repeats need more entries, only some repeats remember (see
// Match); the step budget still bounds the rest. 4 Mi entries are 64 MiB.
constexpr size_t kMaxMemoEntries = size_t{4} << 20;
// A table larger than this is given back after the call that needed it, so
// that a search holds no more between its fields.
constexpr size_t kKeptMemoEntries = size_t{256} << 10;

constexpr uint8_t kContFailed = 1;     // the continuation failed here
constexpr uint8_t kLoopFailed = 2;     // the repeat failed after its loop passed here
constexpr uint8_t kLoopByMaximum = 4;  // ... because it reached its maximum count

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

void TSGrep::PrepareMemo() {
  memoPrepared_ = true;
  memoSlots_ = 0;
  memoSlot_.assign(opList_.size(), -1);
  bool outputs = false;
  for (const TSGrepOpcode& op : opList_) {
    if (op.Op == '!') outputs = true;
    if (op.Op == 'R' && op.Alive && op.BranchA >= 0) memoSlot_[static_cast<size_t>(op.Index)] = memoSlots_++;
  }
  memoOn_ = memoSlots_ > 0 && !outputs;
}

TSGrep::TRepeatMemo* TSGrep::RepeatMemo(const TSGrepOpcode& op) {
  if (!memoActive_ || op.BranchA < 0) return nullptr;
  const int32_t slot = memoSlot_[static_cast<size_t>(op.Index)];
  if (slot < 0 || slot >= memoSlotsActive_) return nullptr;
  return &memo_[static_cast<size_t>(slot) * (static_cast<size_t>(textLen_) + 1)];
}

void TSGrep::RecordLoopFailure(TRepeatMemo* memo, size_t trailBase, bool byMaximum, int32_t loopAt) {
  for (size_t i = trailBase; i < trail_.size(); ++i) {
    TRepeatMemo& at = memo[static_cast<size_t>(trail_[i].pos)];
    at.flags = static_cast<uint8_t>((at.flags & kContFailed) | kLoopFailed | (byMaximum ? kLoopByMaximum : 0));
    at.loopAt = loopAt;
    at.loopCount = static_cast<int16_t>(trail_[i].count);
  }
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
  if (!memoPrepared_) PrepareMemo();
  memoActive_ = false;
  // As many repeats as the table holds for this text keep their memory (the
  // first in list order); the others evaluate everything.
  const size_t perSlot = static_cast<size_t>(textLen_) + 1;
  memoSlotsActive_ = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(memoSlots_), kMaxMemoEntries / perSlot));
  if (memoOn_ && memoSlotsActive_ > 0) {
    const size_t need = static_cast<size_t>(memoSlotsActive_) * perSlot;
    // A new generation forgets what earlier calls learnt without clearing
    // the table.
    if (++memoGeneration_ == 0) {
      std::fill(memo_.begin(), memo_.end(), TRepeatMemo{});
      memoGeneration_ = 1;
    }
    if (memo_.size() < need) memo_.resize(need);
    trail_.clear();
    memoActive_ = true;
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
      // The rest of the literal is compared here as Eval_Literal would: where
      // it differs the attempt fails in it, leaving the position after the
      // characters that agreed.
      const std::string& literal = first->S;
      size_t agreed = 1;
      while (agreed < literal.size() && matchStart_ + static_cast<int32_t>(agreed) < textLen_ &&
             ToLowerAscii(searchText_[static_cast<size_t>(matchStart_) + agreed]) == ToLowerAscii(literal[agreed]))
        ++agreed;
      if (agreed < literal.size()) {
        matched_ = false;
        matchPos_ = matchStart_ + static_cast<int32_t>(agreed);
        continue;
      }
    }
    matched_ = true;
    setCache_.reset();
    setCacheOp_ = -1;
    matchPos_ = matchStart_;
    Eval_List(head);
    if (matched_ || !valid_ || aborted_) break;
  }
  if (memo_.size() > kKeptMemoEntries) {
    memo_ = {};
    memoGeneration_ = 0;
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
  TRepeatMemo* const memo = RepeatMemo(op);
  const size_t trailBase = trail_.size();
  bool byMaximum = false, record = true;
  int32_t end = 0;  // byMaximum: where the maximum was reached
  for (;;) {
    const int32_t savedStart = matchStart_, savedPos = matchPos_;
    TRepeatMemo* at = memo && savedPos >= 0 && savedPos <= textLen_ ? &memo[savedPos] : nullptr;
    if (at) {
      if (at->generation != memoGeneration_) *at = TRepeatMemo{memoGeneration_, 0, 0, 0, 0};
      if (at->flags & kLoopFailed) {
        if (!(at->flags & kLoopByMaximum)) {
          // An item failed or made no progress on that loop's way: the loop
          // fails again with any count (more items counted only reach the
          // maximum sooner).
          matched_ = false;
          matchPos_ = at->loopAt;
          break;
        }
        if (n >= at->loopCount) {
          // The maximum ended that loop at loopAt; with as many items
          // counted it ends there again, with more somewhere before, which
          // is not known: then this loop's positions are not recorded, and
          // the position left behind (which matters to nothing but MatchPos
          // after a call that found nothing) is that loop's.
          matched_ = false;
          byMaximum = true;
          end = at->loopAt;
          matchPos_ = memo[end].contResidual;
          record = n == at->loopCount;
          break;
        }
        if (at->loopAt > savedPos) {
          // Fewer items counted: the loop passes where that one did, every
          // continuation up to loopAt failing, and goes on from there.
          trail_.push_back({savedPos, n});
          n += maximum - at->loopCount;
          matchPos_ = at->loopAt;
          continue;
        }
      }
      trail_.push_back({savedPos, n});
    }
    if (at && (at->flags & kContFailed)) {
      matched_ = false;
      matchPos_ = at->contResidual;
    } else {
      Eval_List(continuation);
      if (matched_ || !valid_ || aborted_) break;
      if (at) {
        at->flags |= kContFailed;
        at->contResidual = matchPos_;
      }
    }
    if (n >= maximum) {  // matched_ is false: the repeat fails
      byMaximum = true;
      end = savedPos;
      break;
    }
    ++n;
    matchStart_ = savedStart;
    matchPos_ = savedPos;
    matched_ = true;
    Eval_List(item);
    if (!matched_) break;
    if (matchPos_ == savedPos) {
      // No progress: the continuation just failed at this very position.
      matched_ = false;
      break;
    }
  }
  if (memo) {
    if (!matched_ && valid_ && !aborted_ && record) RecordLoopFailure(memo, trailBase, byMaximum, byMaximum ? end : matchPos_);
    trail_.resize(trailBase);
  }
}

}  // namespace velmor
