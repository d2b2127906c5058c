// The text criterion of the mail search: a plain substring found without
// regard to letter case (TFoldedText), or a TSGrep pattern compiled once for
// the whole search.
//
// Threads: one instance belongs to the search thread. The cancel flag may be
// raised from any thread; it ends a pattern match under way.
#pragma once

#include "search/FoldedText.h"
#include "search/SGrep.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace velmor {

class TSearchText {
public:
  // findText is used as given (the caller trims it). A pattern that does not
  // compile never matches; PatternError() tells why.
  TSearchText(std::string_view findText, bool usePattern, const std::atomic<bool>* cancel = nullptr,
              uint64_t stepBudget = TSGrep::kDefaultStepBudget);
  TSearchText(const TSearchText&) = delete;
  TSearchText& operator=(const TSearchText&) = delete;

  // True when there is no text to look for.
  bool Empty() const { return empty_; }

  // True when the text occurs in fieldText. Never true when Empty().
  bool MatchesText(std::string_view fieldText);
  // MatchesText(StripAngleGroups(body)): the body as the search sees it, with
  // every outermost group in angle brackets one blank. A plain text without
  // a blank can only occur in the stripped body where it occurs in the body
  // itself (stripping joins no two pieces without a blank between them), so
  // the body is stripped only when the text occurs in it.
  bool MatchesBody(std::string_view body);

  bool UsesPattern() const { return grep_ != nullptr; }
  // The compiled pattern; nullptr for a plain text.
  const TSGrep* Grep() const { return grep_.get(); }
  // "" for a plain text or a valid pattern; else the compiler's first error.
  const std::string& PatternError() const { return patternError_; }
  // Pattern matches that ran out of steps: their field could not be searched
  // completely (MatchesText answered false, but a match may have been missed).
  uint64_t StepLimitCount() const { return stepLimits_; }

private:
  bool empty_;
  bool plainWithoutBlank_;
  TFoldedText plain_;
  std::unique_ptr<TSGrep> grep_;
  std::string patternError_;
  uint64_t stepLimits_ = 0;
};

}  // namespace velmor
