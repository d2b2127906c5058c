#include "search/TextCandidates.h"

#include "store/TextIndex.h"

namespace velmor {

namespace {

// Collects the literals a chain must match for the chain to succeed. `piece`
// holds the literal run under way: literal opcodes that follow each other
// directly match side by side.
class TLiteralWalk {
public:
  explicit TLiteralWalk(const std::vector<TSGrepOpcode>& ops) : ops_(ops) {}

  void Chain(int32_t i, int depth) {
    std::string piece;
    // A valid program has no cycles; the step bound only keeps this safe.
    for (size_t steps = 0; i >= 0 && i < static_cast<int32_t>(ops_.size()) && steps <= ops_.size(); ++steps) {
      const TSGrepOpcode& op = ops_[static_cast<size_t>(i)];
      if (!op.Alive) break;
      switch (op.Op) {
        case 'L': piece += op.S; break;
        case 'H':
        case 'l':
        case 'r':
        case ' ':
          break;  // no effect on the position
        case '&':
          Flush(piece);
          if (depth < TSGrep::kMaxNestingDepth) {
            Chain(op.BranchA, depth + 1);
            Chain(op.BranchB, depth + 1);
          }
          break;
        case 'R':
          Flush(piece);
          if (depth < TSGrep::kMaxNestingDepth) {
            // With a minimum the item matches at least once; the
            // continuation must match for the repeat to succeed.
            if (op.I1 >= 1) Chain(op.BranchB, depth + 1);
            Chain(op.BranchA, depth + 1);
          }
          break;
        default:
          // T and t end the chain; sets, any-character, anchors, outputs and
          // alternatives end the piece (an alternative's sides are optional).
          Flush(piece);
          if (op.Op == 'T' || op.Op == 't') return;
          break;
      }
      i = op.Next;
    }
    Flush(piece);
  }

  std::vector<std::string> literals;

private:
  void Flush(std::string& piece) {
    if (!piece.empty()) literals.push_back(std::move(piece));
    piece.clear();
  }
  const std::vector<TSGrepOpcode>& ops_;
};

}  // namespace

std::vector<std::string> PatternLiterals(const TSGrep& grep) {
  if (!grep.Valid() || !grep.Compiled()) return {};
  const std::vector<TSGrepOpcode>& ops = grep.OpList();
  int32_t head = -1;
  for (const TSGrepOpcode& op : ops)
    if (op.Op == 'H') head = op.Index;
  if (head < 0) return {};
  TLiteralWalk walk(ops);
  walk.Chain(head, 0);
  return std::move(walk.literals);
}

std::optional<std::vector<int64_t>> SearchCandidates(TStoreDb& db, const TSearchCriteria& c, std::string_view findText,
                                                     const TSGrep* grep) {
  if (!c.UseTextIndex || findText.empty()) return std::nullopt;
  TTextCandidateQuery q;
  q.withMailTexts = c.InSubject || c.InAddresses || c.InSender || c.InHeader || c.InText;
  q.withAttachments = c.InAttachNames;
  if (!q.withMailTexts && !q.withAttachments) return std::nullopt;
  if (grep) {
    for (const std::string& literal : PatternLiterals(*grep))
      for (std::string& run : TextIndexRuns(literal)) q.runs.push_back(std::move(run));
  } else {
    q.runs = TextIndexRuns(findText);
  }
  if (q.runs.empty()) return std::nullopt;
  return TextIndexCandidates(db, q);
}

}  // namespace velmor
