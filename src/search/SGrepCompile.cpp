// TSGrep compiler: rewires the flat opcode list into chains and sub-chains.
//
//  1. Link_List chains every opcode to its neighbours in list order.
//  2. Sort_SubExpr replaces each pair of parentheses, innermost first, by an &
//     opcode whose right sub-chain is the group.
//  3. Sort_Branches gives each & and | exactly one element on each side, in
//     pattern order (a|b|c is (a|b)|c; ab|cd is a, b-or-c, d).
//  4. Sort_Repeat gives each R the element after it as its item and the rest
//     of its own chain as its continuation.
//  5. Check_Nesting refuses programs nested too deeply for the recursive
//     matcher, and any circular link.
// Steps 2 to 5 stop at the first error. Opcodes are never deleted: removed
// ones stay in place with Alive false and their links -2.
#include "search/SGrep.h"

#include <algorithm>

namespace velmor {

int32_t TSGrep::NewOpcode() {
  TSGrepOpcode op;
  op.Index = static_cast<int32_t>(opList_.size());
  opList_.push_back(std::move(op));
  return opList_.back().Index;
}

void TSGrep::Link(int32_t a, int32_t b) {
  const auto size = static_cast<int32_t>(opList_.size());
  if (a >= 0 && a < size) opList_[static_cast<size_t>(a)].Next = b;
  if (b >= 0 && b < size) opList_[static_cast<size_t>(b)].Prev = a;
}

void TSGrep::Make_LeftList(int32_t owner, int32_t first, int32_t last) {
  const int32_t l = NewOpcode();
  const int32_t t = NewOpcode();
  opList_[static_cast<size_t>(l)].Op = 'l';
  opList_[static_cast<size_t>(t)].Op = 't';
  Link(l, first);
  Link(last, t);
  opList_[static_cast<size_t>(t)].I1 = owner;
  opList_[static_cast<size_t>(owner)].BranchA = l;
  opList_[static_cast<size_t>(l)].Prev = owner;
}

void TSGrep::Make_RightList(int32_t owner, int32_t first, int32_t last) {
  const int32_t r = NewOpcode();
  const int32_t t = NewOpcode();
  opList_[static_cast<size_t>(r)].Op = 'r';
  opList_[static_cast<size_t>(t)].Op = 't';
  Link(r, first);
  Link(last, t);
  opList_[static_cast<size_t>(t)].I1 = owner;
  opList_[static_cast<size_t>(owner)].BranchB = r;
  opList_[static_cast<size_t>(r)].Prev = owner;
}

void TSGrep::ClearMarks() {
  for (TSGrepOpcode& op : opList_) op.Visited = false;
}

void TSGrep::MarkRemoved(int32_t i) {
  TSGrepOpcode& op = opList_[static_cast<size_t>(i)];
  op.Alive = false;
  op.Next = op.Prev = op.BranchA = op.BranchB = -2;
}

void TSGrep::Link_List() {
  const auto size = static_cast<int32_t>(opList_.size());
  for (int32_t i = 0; i < size; ++i) {
    opList_[static_cast<size_t>(i)].Prev = i - 1;
    opList_[static_cast<size_t>(i)].Next = i + 1 < size ? i + 1 : -1;
  }
}

void TSGrep::Sort_SubExpr() {
  if (!valid_) return;
  const auto inList = [this](int32_t i) { return i >= 0 && i < static_cast<int32_t>(opList_.size()); };
  ClearMarks();
  int32_t open = -1, close = -1;
  for (int32_t i = 0; i != -1;) {
    if (!inList(i)) {
      ReportError("Sort_SubExpr: invalid op index " + std::to_string(i));
      return;
    }
    if (opList_[static_cast<size_t>(i)].Visited) {
      ReportError("Sort_SubExpr: circular reference at " + std::to_string(i));
      return;
    }
    const char letter = opList_[static_cast<size_t>(i)].Op;
    if (letter == '(') open = i;
    if (letter == ')') close = i;
    if (open >= 0 && close >= 0 && open < close) {
      const int32_t n = NewOpcode();
      opList_[static_cast<size_t>(n)].Op = '&';
      Link(opList_[static_cast<size_t>(open)].Prev, n);
      Link(n, opList_[static_cast<size_t>(close)].Next);
      const int32_t first = opList_[static_cast<size_t>(open)].Next;
      const int32_t last = opList_[static_cast<size_t>(close)].Prev;
      MarkRemoved(open);
      MarkRemoved(close);
      Make_RightList(n, first, last);
      ClearMarks();
      open = close = -1;
      i = 0;
      continue;
    }
    opList_[static_cast<size_t>(i)].Visited = true;
    i = opList_[static_cast<size_t>(i)].Next;
  }
  if (open >= 0 || close >= 0) ReportError("Sort_SubExpr: unmatched parentheses");
}

void TSGrep::Sort_Branches() {
  const auto inList = [this](int32_t i) { return i >= 0 && i < static_cast<int32_t>(opList_.size()); };
  // Operators are taken lowest index first; operators created by this step
  // are never candidates, so the scan can go on after the last one taken.
  for (size_t from = 0; valid_;) {
    ClearMarks();
    int32_t op = -1;
    for (size_t k = from; k < opList_.size() && op < 0; ++k) {
      TSGrepOpcode& o = opList_[k];
      if (o.Visited) {
        ReportError("Sort_Branches: circular reference at " + std::to_string(k));
        return;
      }
      o.Visited = true;
      if (o.Alive && (o.Op == '&' || o.Op == '|') && o.BranchA == -1 && o.BranchB == -1)
        op = static_cast<int32_t>(k);
    }
    if (op < 0) return;
    from = static_cast<size_t>(op) + 1;
    const int32_t p = opList_[static_cast<size_t>(op)].Prev;
    const int32_t q = opList_[static_cast<size_t>(op)].Next;
    if (!inList(p) || !inList(q)) {
      ReportError("Sort_Branches: invalid branch at " + std::to_string(op));
      return;
    }
    Link(opList_[static_cast<size_t>(p)].Prev, op);
    Link(op, opList_[static_cast<size_t>(q)].Next);
    Make_LeftList(op, p, p);
    Make_RightList(op, q, q);
  }
}

void TSGrep::Sort_Repeat() {
  const auto inList = [this](int32_t i) { return i >= 0 && i < static_cast<int32_t>(opList_.size()); };
  for (size_t from = 0; valid_;) {
    ClearMarks();
    int32_t r = -1;
    for (size_t k = from; k < opList_.size() && r < 0; ++k) {
      const TSGrepOpcode& o = opList_[k];
      if (o.Alive && o.Op == 'R' && o.BranchA == -1 && o.BranchB == -1) r = static_cast<int32_t>(k);
    }
    if (r < 0) return;
    from = static_cast<size_t>(r) + 1;
    const int32_t item = opList_[static_cast<size_t>(r)].Next;
    const int32_t after = inList(item) ? opList_[static_cast<size_t>(item)].Next : -1;
    int32_t end = -1;
    for (int32_t i = after; inList(i); i = opList_[static_cast<size_t>(i)].Next) {
      TSGrepOpcode& o = opList_[static_cast<size_t>(i)];
      if (o.Visited) {
        ReportError("Sort_Repeat: circular reference at " + std::to_string(i));
        return;
      }
      o.Visited = true;
      if (o.Op == 'T' || o.Op == 't') {
        end = i;
        break;
      }
    }
    const int32_t last = inList(end) ? opList_[static_cast<size_t>(end)].Prev : -1;
    if (!inList(item) || !inList(after) || !inList(end) || !inList(last)) {
      ReportError("Sort_Repeat: invalid repeat code at " + std::to_string(r));
      return;
    }
    Make_RightList(r, item, item);
    if (after == end) {
      Link(r, after);
    } else {
      Make_LeftList(r, after, last);
      Link(r, end);
    }
  }
}

// Depth of sub-chain nesting below the chain that starts at head: the number
// of nested Eval_List calls the matcher makes for it. memo holds -1 for a
// chain not seen yet, -2 for one being measured (met again: a cycle) and the
// depth otherwise. Returns kMaxNestingDepth + 1 as soon as the limit is passed.
int TSGrep::ChainDepth(int32_t head, std::vector<int>& memo, int level) {
  constexpr int kTooDeep = kMaxNestingDepth + 1;
  const auto size = static_cast<int32_t>(opList_.size());
  if (head < 0 || head >= size) return 0;
  if (level > kMaxNestingDepth) return kTooDeep;
  int& known = memo[static_cast<size_t>(head)];
  if (known == -2) {
    ReportError("Check_Nesting: circular reference at " + std::to_string(head));
    return kTooDeep;
  }
  if (known >= 0) return known;
  known = -2;
  int depth = 0;
  int32_t walked = 0;
  for (int32_t i = head; i >= 0 && i < size && depth <= kMaxNestingDepth && valid_;) {
    if (++walked > size) {
      ReportError("Check_Nesting: circular reference at " + std::to_string(i));
      return kTooDeep;
    }
    const TSGrepOpcode& op = opList_[static_cast<size_t>(i)];
    if (!op.Alive || op.Op == 'T' || op.Op == 't') break;
    if (op.Op == '&' || op.Op == '|' || op.Op == 'R') {
      const int32_t a = op.BranchA, b = op.BranchB;  // op may not outlive the calls below
      const int below = std::max(ChainDepth(a, memo, level + 1), ChainDepth(b, memo, level + 1));
      depth = std::max(depth, below + 1);
    }
    i = opList_[static_cast<size_t>(i)].Next;
  }
  memo[static_cast<size_t>(head)] = depth;
  return depth;
}

void TSGrep::Check_Nesting() {
  if (!valid_) return;
  int32_t head = -1;
  for (const TSGrepOpcode& op : opList_)
    if (op.Op == 'H') head = op.Index;
  std::vector<int> memo(opList_.size(), -1);
  if (ChainDepth(head, memo, 0) > kMaxNestingDepth && valid_)
    ReportError("Check_Nesting: pattern nested deeper than " + std::to_string(kMaxNestingDepth) +
                " levels");
}

}  // namespace velmor
