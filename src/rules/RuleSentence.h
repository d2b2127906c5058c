// The sentence and the generated title that describe a rule while it is being
// edited: "If an EMail arrives which has as subject x or has a vCard, then
// delete it." and "On subject is x or has vCard, delete". A row without a
// kind, or without the value its kind needs, ends both with "..." and makes
// the rule incomplete (it cannot be saved).
//
// Threads: any.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmor {

// One condition row as edited: Kind is a condition code (-1: none chosen).
struct TRuleDraftCondition {
  int Kind = -1;
  std::string Value;
  bool Or = false;  // joined to the row before with "or" (ignored on the first)
};

// One action row as edited: Value is the folder path ("In\Work") for folder
// kinds, the keyword list for "remove keyword".
struct TRuleDraftAction {
  int Kind = -1;
  std::string Value;
  int64_t FolderKey = 0;
};

struct TRuleDescription {
  std::string Sentence;
  std::string Title;
  bool Complete = false;
};

TRuleDescription DescribeRule(const std::vector<TRuleDraftCondition>& conditions,
                              const std::vector<TRuleDraftAction>& actions);

// Whether a condition or action kind takes a value.
bool RuleConditionNeedsValue(int kind);
bool RuleActionNeedsValue(int kind);

}  // namespace velmor
