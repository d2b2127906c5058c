/*
 * Matches one search text against mail fields. A plain text uses the case-folding substring
 * search. A pattern uses a TSGrep that the constructor compiles once, keeping its first compile
 * error and attaching the step budget and cancel flag.
 */
#include "search/SearchText.h"

#include "text/TextUtils.h"

namespace velmor {

TSearchText::TSearchText(std::string_view findText, bool usePattern, const std::atomic<bool>* cancel,
                         uint64_t stepBudget)
    : empty_(findText.empty()),
      plainWithoutBlank_(!usePattern && findText.find(' ') == std::string_view::npos),
      plain_(usePattern ? std::string_view() : findText) {
  if (!usePattern || empty_) return;
  grep_ = std::make_unique<TSGrep>();
  grep_->OnError = [this](TSGrep&, const std::string& message) {
    if (patternError_.empty()) patternError_ = message;
  };
  grep_->SetPattern(findText);
  grep_->Compile();
  grep_->SetStepBudget(stepBudget);
  grep_->SetCancelFlag(cancel);
}

bool TSearchText::MatchesText(std::string_view fieldText) {
  if (empty_) return false;
  if (!grep_) return plain_.OccursIn(fieldText);
  if (!grep_->Valid()) return false;
  bool found = grep_->MatchFirst(fieldText) >= 0;
  if (grep_->LastOutcome() == TSGrepOutcome::StepLimit) ++stepLimits_;
  return found;
}

bool TSearchText::MatchesBody(std::string_view body) {
  if (empty_) return false;
  // The cheap plain check runs on the raw body first, so StripAngleGroups runs only for bodies
  // that can match.
  if (!grep_ && plainWithoutBlank_ && !plain_.OccursIn(body)) return false;
  return MatchesText(StripAngleGroups(body));
}

}  // namespace velmor
