// Subject keywords, number tags, prefixes and the thread checksums.
#include "mime/Crc16.h"
#include "mime/Subjects.h"

#include <gtest/gtest.h>

using namespace velmor;

TEST(Subjects, HasKeywordFindsItemsOfBracketGroupsOnly) {
  struct Case { const char* keyword; const char* subject; long pos; };
  const Case cases[] = {
      {"a", "[a]", 2},
      {"a", "x a", 0},           // not in a group
      {"ab", "[abc]", 0},        // only whole items
      {"WORK", "Re: [x, work] y", 9},
      {"b", "[a b]", 4},         // blanks separate items when testing
      {"c", "[a;c] [d]", 4},
      {"d", "[a] x [d]", 8},     // a later group
      {"a", "[a", 0},            // the last run of the subject is not found
      {"", "[a]", 0},
      {"keyword-longer-than-subject", "[k]", 0},
      {"a", "", 0},
  };
  // Positions are one-based and 0 means not found: in "Re: [x, work] y" the item work starts at
  // index 8, so 9 is expected, and keyword and subject may differ in case.
  for (const Case& c : cases) EXPECT_EQ(HasKeyword(c.keyword, c.subject), c.pos) << c.keyword << " in " << c.subject;
}

TEST(Subjects, AddAndRemoveKeywords) {
  // AddKeyword puts a new group in front with no blank between, and returns the subject unchanged
  // when the keyword is already there in any case.
  EXPECT_EQ(AddKeyword("Budget", "work"), "[work]Budget");
  EXPECT_EQ(AddKeyword("[Work] Budget", "work"), "[Work] Budget");

  struct Case { const char* subject; const char* keyword; const char* result; };
  const Case cases[] = {
      {"[a,b,c] x", "b", "[a,c] x"},
      {"[a,b] x", "a", "[b] x"},
      {"[a, b ,c] x", "b", "[a,c] x"},
      {"[a] Hello", "a", "Hello"},
      {"Re: [Work] Hello", "work", "Re: Hello"},
      {"Hello [a]", "a", "Hello"},
      {"Hello  [a]  ", "a", "Hello"},
      {"[a b] x", "b", "[a] x"},
      {"[a b] x", "a", "[b] x"},
      {"no groups", "a", "no groups"},
  };
  // Remaining items are rejoined with ',' and no blanks, whatever separated them before; a group
  // left empty goes away with one blank beside it, and the result is trimmed.
  for (const Case& c : cases) EXPECT_EQ(RemoveKeyword(c.subject, c.keyword), c.result) << c.subject;
}

TEST(Subjects, KeywordListsAndGroups) {
  TStringList list;
  // Items are lower-cased and trimmed and empty ones dropped; an unclosed last group still counts
  // here, unlike in HasKeyword.
  ParseSubjectKeywords("x [Work, Urgent;;] y [ Home ] [open", list);
  EXPECT_EQ(list, (TStringList{"work", "urgent", "home", "open"}));
  list.clear();
  // Brackets split items as ',' and ';' do, so "[C]d" yields c and d.
  SplitKeywordList(" A , b;[C]d ", list);
  EXPECT_EQ(list, (TStringList{"a", "b", "c", "d"}));
  EXPECT_EQ(NormalizeKeywordList("Work; home,"), "[work,home]");
  EXPECT_EQ(NormalizeKeywordList(" , ; "), "");
  // Closed groups and an unclosed trailing one are removed; only the ends are trimmed, so the two
  // blanks around [b] stay.
  EXPECT_EQ(RemoveBracketGroups(" [a] x [b] y [c"), "x  y");
  EXPECT_TRUE(HasNumberTag("x {12} y"));
  EXPECT_TRUE(HasNumberTag("{}"));
  EXPECT_FALSE(HasNumberTag("{1a} {"));
  // Only the first digits-only tag goes; "{a}" is skipped, and the blanks beside the removed tag
  // are kept.
  EXPECT_EQ(RemoveNumberTag("{a} {3} {4}"), "{a}  {4}");
}

TEST(Subjects, NormalizeReplyAndPrefixes) {
  struct Norm { const char* subject; const char* normal; };
  const Norm norms[] = {
      {"RE: Sv: [list] Report {12}", "Report"},
      {"Fwd: Re: x", "x"},
      {"Re:", ""},
      {"Re: AW: Fwd: [x] {2} Plan", "Plan"},
      {"Antw: FW: s3: Plan: B", "Plan: B"},
      {"Meeting: today", "Meeting: today"},
      // Nothing trims after the number tag unless a prefix is stripped.
      {"{3} Plan", " Plan"},
      {"[x] {3}  Plan ", "  Plan"},
      {"{3} Re: Plan", "Plan"},
  };
  // Prefixes, bracket groups and a number tag are stripped again and again, while words outside
  // the prefix list, such as Meeting:, stay. In "{3} Re: Plan" the tag goes first, then stripping
  // Re: trims the rest.
  for (const Norm& n : norms) EXPECT_EQ(NormalizeSubject(n.subject), n.normal) << n.subject;

  struct Reply { const char* subject; bool reply; };
  const Reply replies[] = {{"Fwd: x", false}, {"AW: x", true}, {"{7} x", true}, {":x", false},
                           {"[list] Re: x", true}, {"Report: re", false}};
  for (const Reply& r : replies) EXPECT_EQ(IsReplySubject(r.subject), r.reply) << r.subject;

  // One leading reply prefix is removed and Re: or Fwd: is glued to the trimmed rest, so in "Re:
  // Re: x" the second Re: survives.
  EXPECT_EQ(MakeReplySubject("Re: Re: x", true), "Re:Re: x");
  EXPECT_EQ(MakeReplySubject("Re: Plan", true), "Re:Plan");
  EXPECT_EQ(MakeReplySubject("Plan", true), "Re:Plan");
  EXPECT_EQ(MakeReplySubject(" x ", false), "Fwd:x");

  // Blanks around the prefix and before the colon are allowed and case is ignored; no value comes
  // back when no prefix of the given list is found.
  auto s = StripPrefix(" SV : rest ", ReplyPrefixes);
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(*s, "rest");
  EXPECT_FALSE(StripPrefix("Fwd: x", ReplyPrefixes).has_value());
  EXPECT_FALSE(StripPrefix("no colon", SubjectPrefixes).has_value());
}

TEST(Crc16, ChecksumsOfIdsAndSubjects) {
  EXPECT_EQ(Crc16(""), 0);
  EXPECT_EQ(Crc16("123456789"), 0xBB3D);
  EXPECT_EQ(MessageIdCrc("  <abc@Example.org> "), Crc16("<ABC@EXAMPLE.ORG>"));
  // SubjectCrc checksums the upper-cased normalised subject, so prefixes, bracket groups and case
  // do not change it.
  EXPECT_EQ(SubjectCrc("Re: [list] Budget plan"), SubjectCrc("budget PLAN"));
  EXPECT_EQ(SubjectCrc("Budget"), Crc16("BUDGET"));
  EXPECT_EQ(SubjectCrc("{3} Plan"), Crc16(" PLAN"));  // threads match on this exact form
  EXPECT_NE(SubjectCrc("{3} Plan"), SubjectCrc("Plan"));
  // Bytes >= 0x80 are not case-folded.
  EXPECT_NE(SubjectCrc("\xc3\xa9"), SubjectCrc("\xc3\x89"));
}
