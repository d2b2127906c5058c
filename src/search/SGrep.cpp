// TSGrep life cycle: pattern and text set-up, the public match calls, the
// error report and the opcode dump. Parsing, compiling and matching live in
// SGrepParse.cpp, SGrepCompile.cpp and SGrepMatch.cpp.
#include "search/SGrep.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace velmor {

TSGrep::TSGrep() = default;

TSGrep::TSGrep(std::string_view pattern) {
  SetPattern(pattern);
  Compile();
}

void TSGrep::Clear() {
  opList_.clear();
  compiled_ = false;
  valid_ = false;
  parsePos_ = 0;
  patternLen_ = 0;
  matchStart_ = 0;
  matchPos_ = 0;
  textLen_ = 0;
  matched_ = false;
  pattern_.clear();
  searchText_.clear();
  matchedText_.clear();
  setCache_.reset();
  setCacheOp_ = -1;
  outcome_ = TSGrepOutcome::Invalid;
  memoPrepared_ = false;
  memoOn_ = false;
  memoActive_ = false;
  memoSlots_ = 0;
  memoSlotsActive_ = 0;
  memoSlot_.clear();
  trail_.clear();
}

void TSGrep::SetPattern(std::string_view pattern) {
  Clear();
  pattern_.assign(pattern);
  // Longer patterns are refused by Parse_Begin; the length itself must fit.
  patternLen_ = static_cast<int32_t>(
      std::min<size_t>(pattern_.size(), std::numeric_limits<int32_t>::max()));
  compiled_ = false;
  valid_ = true;
  parsePos_ = 0;
}

void TSGrep::Compile() {
  if (compiled_) return;
  Parse_Begin();
  Link_List();
  Sort_SubExpr();
  Sort_Branches();
  Sort_Repeat();
  Check_Nesting();
  compiled_ = true;
}

void TSGrep::SetText(std::string_view text) {
  // assign() reuses the buffer, so repeated calls allocate only to grow it.
  // Offsets are 32-bit: a text beyond 2 GiB is searched in its first 2 GiB.
  searchText_.assign(text.substr(0, std::numeric_limits<int32_t>::max() - 1));
  textLen_ = static_cast<int32_t>(searchText_.size());
  matchStart_ = 0;
  matchPos_ = 0;
  matched_ = true;
  matchedText_.clear();
}

int32_t TSGrep::MatchFirst(std::string_view text) {
  SetText(text);
  Compile();
  Match();
  return matched_ ? matchStart_ : -1;
}

int32_t TSGrep::MatchNext() {
  matchStart_ = matchPos_ + 1;
  Match();
  return matched_ ? matchStart_ : -1;
}

bool TSGrep::Execute(std::string_view pattern, std::string_view text) {
  SetPattern(pattern);
  SetText(text);
  Compile();
  Match();
  return matched_;
}

void TSGrep::ReportError(const std::string& message) {
  if (OnError) OnError(*this, "(error) " + message);
  valid_ = false;
  matched_ = false;
}

void TSGrep::Dump_OpList(std::vector<std::string>& lines) const {
  for (const TSGrepOpcode& op : opList_) {
    const char opText[2] = {op.Op, '\0'};
    // Every field but S has a bounded width (eleven characters per number at
    // most), so the fixed part always fits the buffer.
    char head[160];
    std::snprintf(head, sizeof head, "%1s %3d)%1s%1s [%3d,%3d,%3d,%3d] I1=%4d I2=%4d S=\"",
                  op.Alive ? "V" : " ", op.Index, opText, op.Negate ? "-" : " ", op.Prev, op.Next,
                  op.BranchA, op.BranchB, op.I1, op.I2);
    std::string line = head;
    // S is appended as is: it may hold any byte, code 0 included.
    line += op.S;
    line += '"';
    lines.push_back(std::move(line));
  }
}

}  // namespace velmor
