// The sentence and generated title of a rule being edited.
#include "rules/RuleSentence.h"

#include "rules/Rules.h"

#include <gtest/gtest.h>

namespace velmor {
namespace {

// A null sentence or title leaves that part unchecked.
struct TCase {
  const char* name;
  std::vector<TRuleDraftCondition> conditions;
  std::vector<TRuleDraftAction> actions;
  const char* sentence;
  const char* title;
  bool complete;
};

TEST(RuleSentenceTest, SentencesAndTitles) {
  // Three dots stand for whatever is still missing, a value, a condition kind, any action or a
  // folder, and each such rule is not Complete; the third value true in a condition joins it with
  // or.
  const TCase cases[] = {
      {"sender without value", {{rcSentBy, ""}}, {{raDelete}}, "If an EMail arrives which ...", "On ...", false},
      {"subject or vCard, delete",
       {{rcSubjectIs, "x"}, {rcHasVCard, "", true}},
       {{raDelete}},
       "If an EMail arrives which has as subject x or has a vCard, then delete it.",
       "On subject is x or has vCard, delete",
       true},
      {"move to a sub-folder",
       {{rcEntersFolder}},
       {{raMove, "In\\Work", 7}, {raMarkRead}},
       "If an EMail arrives which enters this folder, then move it to folder In\\Work and mark it as read.",
       "On enter, move to 'Work' and mark read",
       true},
      {"sender by name, keywords normalised",
       {{rcSentBy, "Jo Smith <jo@example.org>"}, {rcHasKeyword, "[ b , a ]"}},
       {{raRemoveKeyword, "[a]"}},
       nullptr,
       nullptr,
       true},
      {"no kind chosen", {{-1}}, {{raDelete}}, "If an EMail arrives which ...", "On ...", false},
      {"no action", {{rcHasVCard}}, {}, "If an EMail arrives which has a vCard, then ...", "On has vCard, ...", false},
      {"action without folder",
       {{rcHasVCard}},
       {{raDelete}, {raCopy, ""}},
       "If an EMail arrives which has a vCard, then delete it and ...",
       "On has vCard, delete and ...",
       false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The sentence joins conditions by their join word and actions by and; the title shortens each
    // part and names a move target by the last part of its folder path, Work for In\Work.
    const TRuleDescription d = DescribeRule(c.conditions, c.actions);
    if (c.sentence) EXPECT_EQ(d.Sentence, c.sentence);
    if (c.title) EXPECT_EQ(d.Title, c.title);
    EXPECT_EQ(d.Complete, c.complete);
  }
}

TEST(RuleSentenceTest, SenderTitleUsesTheNameAndKeywordsAreNormalised) {
  const TRuleDescription d =
      DescribeRule({{rcSentBy, "Jo Smith <jo@example.org>"}, {rcHasKeyword, "[ b , a ]"}}, {{raRemoveKeyword, "[a]"}});
  // The title names the sender by the display name only, and the sentence shows the keyword list
  // normalised rather than as typed.
  EXPECT_EQ(d.Title.rfind("On send by 'Jo Smith' and has keyword ", 0), 0u) << d.Title;
  EXPECT_EQ(d.Sentence.find("[ b , a ]"), std::string::npos) << d.Sentence;
}

}  // namespace
}  // namespace velmor
