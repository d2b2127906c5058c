/*
 * Builds two texts side by side from the edited condition and action rows. The sentence uses the
 * tables' own wording, and the title uses shorter phrases. Conditions come first, then ", then",
 * then the actions, and the sentence alone ends with a period. At the first row whose kind is
 * unknown or whose needed value is blank, both texts end with "..." and the result stays
 * incomplete. An empty condition or action list also leaves it incomplete.
 */
#include "rules/RuleSentence.h"

#include "mime/Addresses.h"
#include "mime/Subjects.h"
#include "rules/Rules.h"
#include "text/TextUtils.h"

namespace velmor {

namespace {

constexpr const char* kUnfinished = "...";

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// The folder's own name: the last component of its path.
std::string LastComponent(const std::string& path) {
  // For example, "In\Work" gives "Work", and a path without a backslash is returned whole.
  const size_t slash = path.rfind('\\');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A value of only whitespace counts as missing.
bool HasValue(const std::string& value) { return !Trim(value).empty(); }

std::string ConditionPhrase(const TRuleDraftCondition& c) {
  const std::string text = RuleConditionTable().TextOf(c.Kind);
  if (!RuleConditionNeedsValue(c.Kind)) return text;
  if (c.Kind == rcHasKeyword) return text + " " + NormalizeKeywordList(c.Value);
  return text + " " + c.Value;
}

std::string ConditionSummary(const TRuleDraftCondition& c) {
  switch (c.Kind) {
    // The title shows the value through NameOrAddress, while the sentence shows the raw value.
    case rcSentBy: return "send by " + Quoted(NameOrAddress(c.Value));
    case rcSentTo: return "send to " + Quoted(NameOrAddress(c.Value));
    case rcFromDomain: return "from domain " + c.Value;
    case rcToDomain: return "to domain " + c.Value;
    case rcSubjectIs: return "subject is " + c.Value;
    case rcSubjectContains: return "subject has " + c.Value;
    case rcHasKeyword: return "has keyword " + NormalizeKeywordList(c.Value);
    case rcEntersFolder: return "enter";
    case rcHasVCard: return "has vCard";
    // DescribeRule rejects codes outside the table before calling this, so the default covers only
    // table codes missing from the switch.
    default: return kUnfinished;
  }
}

std::string ActionPhrase(const TRuleDraftAction& a) {
  const std::string text = RuleActionTable().TextOf(a.Kind);
  if (!RuleActionNeedsValue(a.Kind)) return text;
  if (a.Kind == raRemoveKeyword) return text + " " + NormalizeKeywordList(a.Value);
  return text + " " + a.Value;
}

std::string ActionSummary(const TRuleDraftAction& a) {
  switch (a.Kind) {
    case raMove: return "move to " + Quoted(LastComponent(a.Value));
    case raCopy: return "copy to " + Quoted(LastComponent(a.Value));
    case raAddVCard: return "add vCard to " + Quoted(LastComponent(a.Value));
    case raRemoveKeyword: return "remove keyword " + NormalizeKeywordList(a.Value);
    case raDelete: return "delete";
    case raMarkRead: return "mark read";
    case raMarkUnread: return "mark unread";
    case raRemoveVCard: return "remove vCard";
    default: return kUnfinished;
  }
}

}  // namespace

bool RuleConditionNeedsValue(int kind) {
  // An unknown code such as -1 ("none chosen") gives nullptr, so the kind counts as taking no
  // value.
  const TRuleCondition* c = RuleConditionTable().At(kind);
  return c && c->ParamKind != rpNone;
}

bool RuleActionNeedsValue(int kind) {
  const TRuleCondition* a = RuleActionTable().At(kind);
  return a && a->ParamKind != rpNone;
}

TRuleDescription DescribeRule(const std::vector<TRuleDraftCondition>& conditions,
                              const std::vector<TRuleDraftAction>& actions) {
  TRuleDescription d;
  d.Sentence = "If an EMail arrives which ";
  d.Title = "On ";
  // Appends "..." to both texts and returns a copy of d as it stands.
  auto unfinished = [&d] {
    d.Sentence += kUnfinished;
    d.Title += kUnfinished;
    return d;
  };
  for (size_t i = 0; i < conditions.size(); ++i) {
    const TRuleDraftCondition& c = conditions[i];
    // The joiner is added before the row is checked. For example, an invalid second row gives
    // "...which was send by x and ...".
    if (i > 0) {
      const char* join = c.Or ? " or " : " and ";
      d.Sentence += join;
      d.Title += join;
    }
    if (!RuleConditionTable().At(c.Kind) || (RuleConditionNeedsValue(c.Kind) && !HasValue(c.Value)))
      return unfinished();
    d.Sentence += ConditionPhrase(c);
    d.Title += ConditionSummary(c);
  }
  // With no conditions the texts are "If an EMail arrives which ..." and "On ...".
  if (conditions.empty()) return unfinished();
  d.Sentence += ", then ";
  d.Title += ", ";
  // With no actions the texts stop after ", then " and ", ".
  if (actions.empty()) return unfinished();
  for (size_t i = 0; i < actions.size(); ++i) {
    const TRuleDraftAction& a = actions[i];
    if (i > 0) {
      // Actions are always joined with "and", since action rows have no Or flag.
      d.Sentence += " and ";
      d.Title += " and ";
    }
    if (!RuleActionTable().At(a.Kind) || (RuleActionNeedsValue(a.Kind) && !HasValue(a.Value))) return unfinished();
    d.Sentence += ActionPhrase(a);
    d.Title += ActionSummary(a);
  }
  // Only the sentence gets the final period. The title ends with its last action summary.
  d.Sentence += ".";
  d.Complete = true;
  return d;
}

}  // namespace velmor
