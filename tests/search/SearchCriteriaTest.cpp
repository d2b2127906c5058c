// The pure parts of the mail search: flag restrictions, date bounds,
// correspondents, the text matcher, and the result list.
#include "search/Correspondents.h"
#include "search/SearchCriteria.h"
#include "search/SearchResults.h"
#include "search/SearchText.h"

#include "SearchTestMail.h"
#include "text/TextUtils.h"

#include <random>

#include <gtest/gtest.h>

using namespace velmor;
using velmor::test::At;

// Two flags of one pair (received/sent, unread/read) set together restrict nothing, so "received
// and sent" passes both a received and a sent mail; the single flags each restrict.
TEST(SearchRestrictions, PairsRestrictOnlyWhenExactlyOneIsSet) {
  // `name` is streamed with a failing expectation so the table row can be found; `passes` is what
  // PassesRestrictions must return for `c` against `mail`.
  struct Case {
    const char* name;
    TSearchCriteria c;
    TMailFlags mail;
    bool passes;
  };
  // Builds default criteria and lets the row's lambda set the flags under test; the generic
  // parameter accepts each row's own lambda type.
  auto crit = [](auto set) {
    TSearchCriteria c;
    set(c);
    return c;
  };
  // TMailFlags is filled by position; going by the rows below, the fields are priority,
  // attachments, received, unread and draft, in that order.
  const TMailFlags receivedUnread{0, false, true, true, false};
  // All flags false and priority 0: a sent, read mail without attachments that is no draft.
  const TMailFlags sentRead{0, false, false, false, false};
  // The case names call priority 1 high and 2 low; OnlyHighPriority passes only 1, so both 0 and 2
  // fail.
  const std::vector<Case> cases = {
      {"nothing", {}, sentRead, true},
      {"received only, received", crit([](auto& c) { c.OnlyReceived = true; }), receivedUnread, true},
      {"received only, sent", crit([](auto& c) { c.OnlyReceived = true; }), sentRead, false},
      {"sent only, sent", crit([](auto& c) { c.OnlySent = true; }), sentRead, true},
      {"sent only, received", crit([](auto& c) { c.OnlySent = true; }), receivedUnread, false},
      {"received and sent", crit([](auto& c) { c.OnlyReceived = c.OnlySent = true; }), sentRead, true},
      {"received and sent 2", crit([](auto& c) { c.OnlyReceived = c.OnlySent = true; }), receivedUnread, true},
      {"unread only, read", crit([](auto& c) { c.OnlyUnread = true; }), sentRead, false},
      {"read only, unread", crit([](auto& c) { c.OnlyRead = true; }), receivedUnread, false},
      {"unread and read", crit([](auto& c) { c.OnlyUnread = c.OnlyRead = true; }), receivedUnread, true},
      {"high, normal", crit([](auto& c) { c.OnlyHighPriority = true; }), sentRead, false},
      {"high, low", crit([](auto& c) { c.OnlyHighPriority = true; }), {2, false, false, false, false}, false},
      {"high, high", crit([](auto& c) { c.OnlyHighPriority = true; }), {1, false, false, false, false}, true},
      {"attachments", crit([](auto& c) { c.OnlyWithAttachments = true; }), sentRead, false},
      {"attachments 2", crit([](auto& c) { c.OnlyWithAttachments = true; }), {0, true, false, false, false}, true},
      {"drafts", crit([](auto& c) { c.OnlyDrafts = true; }), sentRead, false},
      {"drafts 2", crit([](auto& c) { c.OnlyDrafts = true; }), {0, false, false, false, true}, true},
  };
  for (const Case& k : cases) EXPECT_EQ(PassesRestrictions(k.c, k.mail), k.passes) << k.name;
}

// Between ignores the clock times of both dates: 17:45 to 08:00 on 2026-03-10 becomes 2026-03-10
// 00:00 through 2026-03-11 00:00, with both ends included.
TEST(SearchDates, BetweenTheSameDateTwiceIsThatWholeDay) {
  TSearchCriteria c;
  c.DateMode = TDateMode::Between;
  c.FromDate = At(2026, 3, 10, 17, 45);  // the pickers' times do not count
  c.ToDate = At(2026, 3, 10, 8, 0);
  const TDateBounds b = SendDateBounds(c, At(2030, 1, 1));
  EXPECT_FALSE(b.Contains(At(2026, 3, 9, 23, 59, 59)));
  EXPECT_TRUE(b.Contains(At(2026, 3, 10)));
  EXPECT_TRUE(b.Contains(At(2026, 3, 10, 0, 0, 1)));
  EXPECT_TRUE(b.Contains(At(2026, 3, 10, 23, 59, 59)));
  EXPECT_TRUE(b.Contains(At(2026, 3, 11)));  // the upper bound itself is included
  EXPECT_FALSE(b.Contains(At(2026, 3, 11, 0, 0, 1)));
}

// WithinWeeks sets only a lower bound, at midnight of the current day minus seven days per week:
// 2026-03-17 15:30 with 1 week gives 2026-03-10 00:00.
TEST(SearchDates, WithinWeeksCountsFromTheStartOfTheDay) {
  TSearchCriteria c;
  c.DateMode = TDateMode::WithinWeeks;
  c.Weeks = 1;
  const TDateBounds b = SendDateBounds(c, At(2026, 3, 17, 15, 30));
  ASSERT_TRUE(b.From);
  EXPECT_EQ(*b.From, At(2026, 3, 10));
  EXPECT_FALSE(b.To);
  c.Weeks = 3;
  // Three weeks back from 2026-03-17 is 21 days: 17 - 21 = -4, which lands on February 24 because
  // February 2026 has 28 days.
  EXPECT_EQ(*SendDateBounds(c, At(2026, 3, 17, 0, 0, 1)).From, At(2026, 2, 24));
  // Zero or negative weeks give neither bound, the same as no date mode at all.
  for (int weeks : {0, -2}) {  // an empty weeks box restricts nothing
    c.Weeks = weeks;
    const TDateBounds none = SendDateBounds(c, At(2026, 3, 17));
    EXPECT_FALSE(none.From || none.To) << weeks;
  }
  // Weeks is ignored unless the mode is WithinWeeks.
  c.DateMode = TDateMode::None;
  c.Weeks = 1;
  EXPECT_FALSE(SendDateBounds(c, At(2026, 3, 17)).From);
}

// The wanted text is split into entries on commas and semicolons. An entry matches when its whole
// address or its display name equals one in the field, ignoring case, also for non-ASCII letters.
// A list without entries matches every field, even an empty one.
TEST(SearchCorrespondents, MatchByAddressOrNameInAnyCase) {
  struct Case {
    const char* wanted;
    const char* field;
    bool matches;
  };
  for (const Case& k : std::vector<Case>{
           {"", "anyone@example.org", true},
           {"", "", true},
           {"carl@example.net", "\"Carl Jensen\" <CARL@Example.NET>", true},
           {"CARL@EXAMPLE.NET", "Someone Else <carl@example.net>", true},
           {"carl@example.net", "anna@example.org, carl@example.net (Carl)", true},
           {"carl@example.net", "anna@example.org; Bob <bob@example.com>", false},
           {"Anna <nobody@example.org>", "ANNA <anna@example.org>", true},  // the name matches
           {"bob@example.com, M\xC3\xBCller <x@y.z>", "M\xC3\x9CLLER <m@example.de>", true},
           {"carl@example.net", "", false},
           {"carl@example.net", "carl@example.network", false},  // whole addresses only
           {" , ;", "anyone@example.org", true},                 // no entries: no restriction
       }) {
    TCorrespondentList list(k.wanted);
    EXPECT_EQ(list.MatchesCorrespondent(k.field), k.matches) << k.wanted << " / " << k.field;
  }
}

// Received mail shows the sender, other mail the receiver. Only the first address of a list is
// used: its display name, or the bare address when it has none.
TEST(SearchCorrespondents, ShownTextIsTheSenderForReceivedMailElseTheReceiver) {
  EXPECT_EQ(CorrespondentText(true, "Anna <anna@example.org>", "Bob <bob@example.com>"), "Anna");
  EXPECT_EQ(CorrespondentText(false, "Anna <anna@example.org>", "bob@example.com, Carl <c@x.y>"), "bob@example.com");
  EXPECT_EQ(CorrespondentText(true, "", "Bob <bob@example.com>"), "");
}

// Plain text folds case, also for non-ASCII letters, but does not fold an accented letter to its
// base letter, so "Muller" is not found. An empty text is reported Empty() and matches nothing.
TEST(SearchText, PlainTextFoldsCasePatternCompilesOnce) {
  TSearchText plain("M\xC3\x9CLLER", false);
  EXPECT_TRUE(plain.MatchesText("Dear Mr M\xC3\xBCller,"));
  EXPECT_FALSE(plain.MatchesText("Dear Mr Muller,"));
  EXPECT_FALSE(plain.UsesPattern());

  TSearchText empty("", false);
  EXPECT_TRUE(empty.Empty());
  EXPECT_FALSE(empty.MatchesText("anything"));

  // In pattern mode the quoted literal matches in any case; what follows it accepts "2041" but
  // rejects "is".
  TSearchText pattern("\"invoice \"%n%N", true);
  EXPECT_TRUE(pattern.UsesPattern());
  EXPECT_EQ(pattern.PatternError(), "");
  EXPECT_TRUE(pattern.MatchesText("Your INVOICE 2041 is due"));
  EXPECT_FALSE(pattern.MatchesText("Your invoice is due"));

  // A pattern that does not compile keeps its message in PatternError() and matches nothing, not
  // even its own text.
  TSearchText broken("\"unclosed", true);  // a broken pattern finds nothing, silently to the user
  EXPECT_NE(broken.PatternError(), "");
  EXPECT_FALSE(broken.MatchesText("\"unclosed"));
}

// MatchesBody blanks every closed <...> group before matching. Words split by a tag are therefore
// not found, text inside a tag is hidden, the blank can complete "a b", and a lone "<" stays text.
TEST(SearchText, BodyIsSearchedWithItsAngleGroupsBlanked) {
  struct Case {
    const char* find;
    bool pattern;
    const char* body;
    bool found;
  };
  for (const Case& k : std::vector<Case>{
           {"quixotic", false, "so <b>QUIXOTIC</b>!", true},
           {"quixotic", false, "quix<b>otic", false},        // a group becomes a blank
           {"quixotic", false, "<a title=\"quixotic\">", false},  // inside a group
           {"a b", false, "a<br>b", true},                    // the blank a group leaves
           {"quixotic", false, "price < 100: quixotic", true},  // an unclosed group is text
           {"\"a b\"", true, "a<br>b", true},
           {"\"x \"%n", true, "x<i>5</i>", true},
       }) {
    TSearchText text(k.find, k.pattern);
    EXPECT_EQ(text.MatchesBody(k.body), k.found) << k.find << " in " << k.body;
  }
  // The shortcut for plain texts without a blank agrees with stripping first.
  std::mt19937 rng(11);
  for (int round = 0; round < 2000; ++round) {
    std::string body;
    // The seven characters of this string include two bytes of one UTF-8 letter, so random bodies
    // can hold split or broken sequences as well as unbalanced angle brackets.
    for (int n = static_cast<int>(rng() % 30); n > 0; --n) body += "ab<> \xC3\x84"[rng() % 7];
    for (const char* find : {"ab", "ba", "a", "\xC3\xA4b", "a b", "b a"}) {
      TSearchText text(find, false);
      EXPECT_EQ(text.MatchesBody(body), text.MatchesText(StripAngleGroups(body))) << find << " in " << body;
    }
  }
}

// The last constructor argument is the step budget. Once a match exceeds it, MatchesText answers
// false and StepLimitCount() records the event, which is the only way to tell it from a plain
// miss.
TEST(SearchText, StepLimitIsCounted) {
  // The output directive keeps the matcher from remembering failed positions.
  TSearchText costly("*a*a*a*b!A", true, nullptr, 10'000);
  EXPECT_FALSE(costly.MatchesText(std::string(2000, 'a')));
  EXPECT_EQ(costly.StepLimitCount(), 1u);
}

// The key counts milliseconds, so one second after midnight lies exactly 1000 above midnight and
// sorts well before noon.
TEST(SearchResults, DateSortKeyOrdersTheFirstSecondsAfterMidnight) {
  // A key made of the day and the fraction of the day as text ("%.5g" writes
  // one second as 1.1574e-05) would put 00:00:01 after noon.
  const TDateTime justAfterMidnight = At(2026, 3, 10, 0, 0, 1), noon = At(2026, 3, 10, 12, 0, 0),
                  lateBefore = At(2026, 3, 9, 23, 59, 59), midnight = At(2026, 3, 10);
  EXPECT_LT(SendDateSortKey(lateBefore), SendDateSortKey(midnight));
  EXPECT_LT(SendDateSortKey(midnight), SendDateSortKey(justAfterMidnight));
  EXPECT_LT(SendDateSortKey(justAfterMidnight), SendDateSortKey(noon));
  EXPECT_EQ(SendDateSortKey(justAfterMidnight) - SendDateSortKey(midnight), 1000);

  TSearchResults r;
  for (auto [key, t] : {std::pair{11, noon}, {12, justAfterMidnight}, {13, lateBefore}, {14, midnight}}) {
    TSearchHit h;
    h.RecKey = key;
    h.SendDateTime = t;
    r.AddResult(h);
  }
  // The hits are added out of order; sorting with false gives oldest first: 13 (03-09 23:59:59),
  // 14 (midnight), 12 (00:00:01), then 11 (noon).
  r.SortByDate(false);
  std::vector<int64_t> order;
  for (const TSearchHit& h : r.Rows()) order.push_back(h.RecKey);
  EXPECT_EQ(order, (std::vector<int64_t>{13, 14, 12, 11}));
}

// RemoveResult reports whether the key was present, so a second removal of 12 returns false.
// StatusText counts the remaining rows and adds a note while canceled; Clear drops both the rows
// and that note.
TEST(SearchResults, RemoveResultAndStatusText) {
  TSearchResults r;
  for (int64_t key : {11, 12, 13}) {
    TSearchHit h;
    h.RecKey = key;
    r.AddResult(h);
  }
  EXPECT_EQ(r.StatusText(), "3 found");
  EXPECT_TRUE(r.RemoveResult(12));
  EXPECT_FALSE(r.RemoveResult(12));
  EXPECT_EQ(r.Rows().size(), 2u);
  r.SetCanceled(true);
  EXPECT_EQ(r.StatusText(), "2 found (search was canceled)");
  r.Clear();
  EXPECT_EQ(r.StatusText(), "0 found");
}
