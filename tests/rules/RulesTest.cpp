// Rules: matching a message, the stored record, the rules folder of a mail
// folder, creating and editing through an editor, in a real store.
#include "rules/Rules.h"

#include "store/AddInfo.h"
#include "store/StoreFixture.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace velmor {
namespace {

// ---- matching

TITMsg Msg(std::string subject = "[b] report", bool withCard = true) {
  // The sender has a display name and a mixed-case address, the two receivers are separated by
  // ';', the .VCF attachment is upper case and left out when withCard is false, and a plain text
  // attachment is always there.
  TITMsg m;
  m.From = "Jo Smith <JO@Example.com>";
  m.To = "Ann <ann@host.org>; bob@other.net";
  m.Subject = std::move(subject);
  if (withCard) m.Attachments.push_back({"c1", "card.VCF", "BEGIN:VCARD"});
  m.Attachments.push_back({"c2", "notes.txt", "x"});
  return m;
}

// Each test must be accepted as a condition; one mark-read action is added so every rule has an
// action and only its conditions decide the match.
TRule RuleOf(std::vector<TRuleTest> tests) {
  TRule r;
  for (TRuleTest& t : tests) EXPECT_TRUE(r.AddCondition(std::move(t)));
  r.AddAction({raMarkRead, 0, ""});
  return r;
}

// Join codes: each condition after the first combines its own value with the running result by its
// join.
constexpr int32_t And = 0, Or = 1;

struct TMatchCase {
  const char* what;
  std::vector<TRuleTest> tests;
  bool expected;
  std::string subject = "[b] report";
  bool withCard = true;
};

// Sender and receiver patterns must equal a whole display name or address in any case, a pattern
// holding both is compared by its address, and a domain test searches the whole entry text, name
// included.
TEST(RulesMatch, ConditionTable) {
  const std::vector<TMatchCase> cases = {
      {"sender by display name, any address", {{rcSentBy, "Jo Smith", And}}, true},
      {"sender by bare address, any case", {{rcSentBy, "jo@example.COM", And}}, true},
      {"pattern with name and address uses the address", {{rcSentBy, "Someone <jo@example.com>", And}}, true},
      {"part of a name is no match", {{rcSentBy, "Jo", And}}, false},
      {"empty pattern never matches", {{rcSentBy, "  ", And}}, false},
      {"receiver, second entry after ';'", {{rcSentTo, "BOB@other.net", And}}, true},
      {"receiver by name", {{rcSentTo, "ann", And}}, true},
      {"sender is not a receiver", {{rcSentTo, "Jo Smith", And}}, false},
      {"domain text in the address", {{rcFromDomain, " EXAMPLE.com ", And}}, true},
      {"domain test sees the display name too", {{rcFromDomain, "smith", And}}, true},
      {"receiver domain", {{rcToDomain, "other.net", And}}, true},
      {"receiver domain missing", {{rcToDomain, "example.com", And}}, false},
      {"whole subject, any case", {{rcSubjectIs, "[B] REPORT", And}}, true},
      {"whole subject, not a part", {{rcSubjectIs, "report", And}}, false},
      {"subject contains", {{rcSubjectContains, "REP", And}}, true},
      {"subject does not contain", {{rcSubjectContains, "budget", And}}, false},
      {"keyword in a bracket group", {{rcHasKeyword, "[a,b]", And}}, true},
      {"keyword only as a word of the subject", {{rcHasKeyword, "[a,b]", And}}, false, "b report"},
      {"enters this folder", {{rcEntersFolder, "", And}}, true},
      {"vCard by extension, any case", {{rcHasVCard, "", And}}, true},
      {"no vCard", {{rcHasVCard, "", And}}, false, "[b] report", false},
      {"unknown code first is false", {{99, "", And}}, false},
      {"unknown code repeats the value before it", {{rcEntersFolder, "", And}, {99, "", And}}, true},
      {"unknown code repeats a false value", {{rcSubjectIs, "x", And}, {-1, "", Or}}, false},
      {"the first join is ignored", {{rcEntersFolder, "", Or}}, true},
      // ((sender is jo) or (subject is x)) and (has vCard)
      {"or then and, vCard present",
       {{rcSentBy, "jo@example.com", And}, {rcSubjectIs, "x", Or}, {rcHasVCard, "", And}},
       true},
      {"or then and, no vCard",
       {{rcSentBy, "jo@example.com", And}, {rcSubjectIs, "x", Or}, {rcHasVCard, "", And}},
       false,
       "[b] report",
       false},
      // 'true or false and false': left to right false (with precedence it would be true)
      {"no precedence of and over or",
       {{rcEntersFolder, "", And}, {rcSubjectIs, "x", Or}, {rcSubjectIs, "y", And}},
       false},
      {"and then or", {{rcSubjectIs, "x", And}, {rcSubjectIs, "y", And}, {rcEntersFolder, "", Or}}, true},
  };
  // Conditions are evaluated left to right with no precedence: true or false and false is (true or
  // false) and false, which is false. An unknown code takes the running value, and false when it
  // comes first.
  for (const TMatchCase& c : cases)
    EXPECT_EQ(Matches(RuleOf(c.tests), Msg(c.subject, c.withCard)), c.expected) << c.what;
}

TEST(RulesMatch, CountsDecideWhatIsEvaluated) {
  // RuleOf({}) leaves the count at 0, so the slot written here is never read.
  TRule none = RuleOf({});
  none.Conditions[0] = {rcEntersFolder, "", And};  // beyond the count
  EXPECT_FALSE(Matches(none, Msg())) << "no conditions never matches, even with actions";

  TRule r = RuleOf({{rcEntersFolder, "", And}});
  r.Conditions[1] = {rcSubjectIs, "nothing like it", And};
  EXPECT_TRUE(Matches(r, Msg())) << "a slot beyond Integer0 is ignored";

  r.ConditionCount = 12;  // read from a damaged record: only eight slots exist
  // All eight slots now hold true conditions, so the count clamped to eight still matches.
  for (int n = 1; n < kRuleSlotCount; ++n) r.Conditions[static_cast<size_t>(n)] = {rcEntersFolder, "", And};
  EXPECT_TRUE(Matches(r, Msg()));
  EXPECT_EQ(r.UsedConditions().size(), 8u);
  // A negative count reads no slot, and a rule without conditions never matches.
  r.ConditionCount = -3;
  EXPECT_TRUE(r.UsedConditions().empty());
  EXPECT_FALSE(Matches(r, Msg()));
}

TEST(RulesMatch, SubjectIsTheCurrentOne) {
  TITMsg m = Msg();
  m.ThreadSubject = m.Subject;
  m.Subject = "report";  // a keyword removal took '[b]' away
  // Matching reads Subject, not ThreadSubject.
  EXPECT_FALSE(Matches(RuleOf({{rcHasKeyword, "[b]", And}}), m));
}

// CodeOf compares the text exactly, while TextOf gives an empty string and At gives null for a
// code outside the table.
TEST(RulesTables, CodesAndTexts) {
  const TRuleConditions& c = RuleConditionTable();
  EXPECT_EQ(c.Count(), 9);
  EXPECT_EQ(c.CodeOf("has a subject which contains"), rcSubjectContains);
  EXPECT_EQ(c.CodeOf("Has a vCard"), -1) << "looked up exactly";
  EXPECT_EQ(c.TextOf(rcEntersFolder), "enters this folder");
  EXPECT_EQ(c.At(rcEntersFolder)->ParamKind, rpNone);
  EXPECT_EQ(c.TextOf(9), "");
  const TRuleConditions& a = RuleActionTable();
  EXPECT_EQ(a.Count(), 8);
  EXPECT_EQ(a.CodeOf("add the vCard to"), raAddVCard);
  EXPECT_EQ(a.At(raMove)->ParamKind, rpFolder);
  EXPECT_EQ(a.At(raRemoveKeyword)->ParamKind, rpText);
  EXPECT_EQ(a.At(-1), nullptr);
}

// ---- the store

class RulesStoreTest : public test::StoreFixture {
protected:
  // Each test gets a fresh store from the fixture and a rule table over it.
  void SetUp() override {
    StoreFixture::SetUp();
    rules = std::make_unique<TRuleTable>(*db);
  }

  // A folder of any record type, written directly.
  int64_t RawFolder(int recType, int64_t folder, int64_t parent) {
    // RawFolder writes a Support row of any record type directly, to build rules and contacts
    // folders under any parent.
    TStoreStatement st(*db,
                       "INSERT INTO main.Support (RecType, Folder, ParentKey, SortOrder, bFirstLabel0) "
                       "VALUES (?1, ?2, ?3, 0, 'f')");
    st.Bind(1, int64_t{recType}).Bind(2, folder).Bind(3, parent).Step();
    return db->LastInsertRowid();
  }
  void SetParent(int64_t folder, int64_t parent) {
    // SetParent rewrites ParentKey directly, so tests can make cycles and dangling parents.
    TStoreStatement st(*db, "UPDATE main.Support SET ParentKey = ?1 WHERE RecKey = ?2");
    st.Bind(1, parent).Bind(2, folder).Step();
  }

  static TRule FullRule() {
    // Every slot of both lists gets distinct values: condition n has code n+1, text "text n" and
    // join n%2; action n has code n, folder 100+n and text "[kn]"; the title is longer than thirty
    // characters.
    TRule r;
    r.Folder = kRulesFolderKey;
    r.Title = "A title longer than the thirty characters of its label";
    for (int n = 0; n < kRuleSlotCount; ++n) {
      r.AddCondition({n + 1, "text " + std::to_string(n), n % 2});
      r.AddAction({n, 100 + n, "[k" + std::to_string(n) + "]"});
    }
    return r;
  }

  std::unique_ptr<TRuleTable> rules;
};

TEST_F(RulesStoreTest, RecordRoundTripInItsTags) {
  TRule r = FullRule();
  const int64_t key = rules->Add(r);
  EXPECT_EQ(r.RecKey, key);
  std::optional<TRule> back = rules->Find(key);
  ASSERT_TRUE(back);
  // Add sets RecKey to the new key, and Find gives back an equal rule, whole title included.
  EXPECT_EQ(*back, r);

  // Each slot in its own tag: ActionCount 2, CONDn 8+n, CSPn 16+n, COPn 24+n,
  // ACTn 32+n, AIPn 40+n, ASPn 48+n; Integer0 is the physical column.
  TStoreStatement st(*db, "SELECT Integer0, AddInfo, ParentKey FROM main.Support WHERE RecKey = ?1");
  ASSERT_TRUE(st.Bind(1, key).Step());
  // Integer0 holds the condition count, and a rule has ParentKey 0.
  EXPECT_EQ(st.Int(0), 8);
  EXPECT_EQ(st.Int(2), 0);
  const std::string blob = st.Blob(1);
  // An integer entry is four bytes, lowest first; read from the top byte down, bytes 0x69 0 0 0
  // give 105.
  const auto integer = [&](uint8_t tag) {
    std::string data;
    EXPECT_EQ(FindAddInfoEntry(blob, tag, data, true), TAddInfoResult::Found) << int(tag);
    int32_t v = 0;
    for (int b = 3; b >= 0; --b) v = (v << 8) | static_cast<unsigned char>(data[static_cast<size_t>(b)]);
    return v;
  };
  const auto text = [&](uint8_t tag) {
    std::string data;
    FindAddInfoEntry(blob, tag, data);
    return data;
  };
  EXPECT_EQ(integer(2), 8);
  // Condition 3 holds code 4 and join 1, action 5 holds code 5 and folder 105, and action 7 the
  // text [k7].
  EXPECT_EQ(integer(8 + 3), 4);
  EXPECT_EQ(text(16 + 3), "text 3");
  EXPECT_EQ(integer(24 + 3), 1);
  EXPECT_EQ(integer(32 + 5), 5);
  EXPECT_EQ(integer(40 + 5), 105);
  EXPECT_EQ(text(48 + 7), "[k7]");
}

// Fault: counts above 8 read slots that do not exist.
TEST_F(RulesStoreTest, CountsAboveEightAreClamped) {
  TRule r = FullRule();
  const int64_t key = rules->Add(r);
  // Counts above eight are written directly: Integer0 by SQL and ActionCount through an edit of
  // the table record.
  TStoreStatement st(*db, "UPDATE main.Support SET Integer0 = ?1 WHERE RecKey = ?2");
  st.Bind(1, int64_t{12}).Bind(2, key).Step();
  TMTable& t = rules->Table();
  ASSERT_TRUE(t.Locate(key));
  t.Edit();
  t.FieldByName(fld::ActionCount).SetAsInteger(200);
  t.Post();

  std::optional<TRule> back = rules->Find(key);
  ASSERT_TRUE(back);
  // Find clamps both counts to the eight slots.
  EXPECT_EQ(back->ConditionCount, 8);
  EXPECT_EQ(back->ActionCount, 8);
  EXPECT_EQ(back->UsedActions().size(), 8u);

  // Saving writes the clamped counts.
  back->ConditionCount = 40;
  back->ActionCount = -2;
  // Update clamps before writing: 40 becomes 8 and -2 becomes 0.
  rules->Update(*back);
  back = rules->Find(key);
  EXPECT_EQ(back->ConditionCount, 8);
  EXPECT_EQ(back->ActionCount, 0);
}

TEST_F(RulesStoreTest, RulesOfAFolderInListOrder) {
  // A second rules folder under In gets one rule, to show that RulesOf filters by folder.
  const int64_t other = RawFolder(rtRulesFolder, kInFolderKey, 0);
  std::vector<int64_t> keys;
  for (const char* title : {"first", "second", "third"}) {
    TRule r = FullRule();
    r.Title = title;
    keys.push_back(rules->Add(r));
  }
  TRule elsewhere = FullRule();
  elsewhere.Folder = other;
  rules->Add(elsewhere);

  // The list order of the store: newest first among rules of equal SortOrder.
  std::vector<int64_t> walk;
  for (const TRule& r : LoadRules(*db, kRulesFolderKey)) walk.push_back(r.RecKey);
  EXPECT_EQ(walk, (std::vector<int64_t>{keys[2], keys[1], keys[0]}));
  EXPECT_EQ(rules->RulesOf(other).size(), 1u);
  EXPECT_TRUE(rules->RulesOf(999).empty());

  // Remove reports whether a rule was deleted, so the second call gives false.
  EXPECT_TRUE(rules->Remove(keys[1]));
  EXPECT_FALSE(rules->Remove(keys[1]));
  EXPECT_EQ(rules->RulesOf(kRulesFolderKey).size(), 2u);
  TRule gone = FullRule();
  gone.RecKey = keys[1];
  // Update of a key that is no longer stored throws EVelmor.
  EXPECT_THROW(rules->Update(gone), EVelmor);
}

TEST_F(RulesStoreTest, RulesFolderOfWalksUp) {
  // RulesFolderOf walks from a mail folder up its parents to the first that has a rules folder,
  // taking the first one created there; the recycle bin and folders with none up to In give the
  // main rules folder, and an unknown key or a folder that is not a mail folder gives 0.
  const int64_t a = CreateMailFolder(*db, "A", kInFolderKey);
  const int64_t b = CreateMailFolder(*db, "B", a);
  const int64_t c = CreateMailFolder(*db, "C", b);
  const int64_t d = CreateMailFolder(*db, "D", kInFolderKey);
  const int64_t ruleA = RawFolder(rtRulesFolder, a, 0);
  const int64_t laterA = RawFolder(rtRulesFolder, a, 0);
  const int64_t binB = CreateBinFolder(*db, "Bin B", b);
  const int64_t contactsA = RawFolder(rtContactsFolder, a, 0);
  RawFolder(rtRulesFolder, kInFolderKey, 0);  // In keeps using the main rules folder

  EXPECT_EQ(RulesFolderOf(*db, kInFolderKey), kRulesFolderKey);
  EXPECT_EQ(RulesFolderOf(*db, a), ruleA);
  EXPECT_NE(laterA, ruleA);
  EXPECT_EQ(RulesFolderOf(*db, c), ruleA);
  EXPECT_EQ(RulesFolderOf(*db, binB), ruleA) << "a bin stands for its folder";
  EXPECT_EQ(RulesFolderOf(*db, kRecycleBinKey), kRulesFolderKey);
  EXPECT_EQ(RulesFolderOf(*db, d), kRulesFolderKey);
  EXPECT_EQ(RulesFolderOf(*db, 9999), 0);
  EXPECT_EQ(RulesFolderOf(*db, contactsA), 0) << "not a mail folder";
}

// Fault: the upward walk looped forever on parents that form a cycle.
TEST_F(RulesStoreTest, LoopsInTheParentsEndTheWalk) {
  // Parents that loop, a folder that is its own parent and a parent that is gone each end the walk
  // with the main rules folder.
  const int64_t x = CreateMailFolder(*db, "X", kInFolderKey);
  const int64_t y = CreateMailFolder(*db, "Y", x);
  const int64_t z = CreateMailFolder(*db, "Z", y);
  SetParent(x, y);  // x -> y -> x
  EXPECT_EQ(RulesFolderOf(*db, z), kRulesFolderKey);
  SetParent(z, z);  // a folder its own parent
  EXPECT_EQ(RulesFolderOf(*db, z), kRulesFolderKey);
  SetParent(y, 777);  // a parent that is gone
  EXPECT_EQ(RulesFolderOf(*db, y), kRulesFolderKey);
  // A rules folder on the loop is still found.
  const int64_t ry = RawFolder(rtRulesFolder, y, 0);
  SetParent(y, x);
  // With y's parent x and x's parent y, the walk from x meets y and returns its rules folder.
  EXPECT_EQ(RulesFolderOf(*db, x), ry);
}

TEST_F(RulesStoreTest, NewAndEditThroughTheEditor) {
  int shown = 0;
  // decline counts how often the editor is shown and refuses the rule.
  const auto decline = [&](TRule&) { ++shown; return false; };
  EXPECT_FALSE(NewRule(*rules, kRulesFolderKey, nullptr, decline));
  EXPECT_THROW(NewRule(*rules, kRulesFolderKey, nullptr, [](TRule&) -> bool { throw std::runtime_error("x"); }),
               std::runtime_error);
  EXPECT_THROW(NewRule(*rules, kRulesFolderKey, [](TRule&) { throw std::runtime_error("fill"); }, decline),
               std::runtime_error);
  // Only the first call reaches decline: the throwing fill stops NewRule before the editor is
  // shown.
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(rules->RulesOf(kRulesFolderKey).empty()) << "nothing stored";

  // The fill callback runs before the editor, and an accepted rule is stored and its key returned.
  const std::optional<int64_t> key = NewRule(
      *rules, kRulesFolderKey, [](TRule& r) { r.AddCondition({rcEntersFolder, "", 0}); },
      [](TRule& r) {
        EXPECT_EQ(r.ConditionCount, 1) << "filled before the editor shows it";
        EXPECT_EQ(r.Folder, kRulesFolderKey);
        r.Title = "accepted";
        r.AddAction({raDelete, 0, ""});
        return true;
      });
  ASSERT_TRUE(key);
  EXPECT_EQ(rules->Find(*key)->Title, "accepted");

  // An editor that refuses leaves the stored rule unchanged; one that accepts has its changes
  // saved.
  EXPECT_FALSE(EditRule(*rules, *key, [](TRule& r) { r.Title = "dropped"; return false; }));
  EXPECT_EQ(rules->Find(*key)->Title, "accepted");
  EXPECT_TRUE(EditRule(*rules, *key, [](TRule& r) { r.Title = "changed"; return true; }));
  EXPECT_EQ(rules->Find(*key)->Title, "changed");
  EXPECT_EQ(rules->Find(*key)->ActionCount, 1);
  // An unknown key gives false.
  EXPECT_FALSE(EditRule(*rules, 4242, [](TRule&) { return true; }));
}

TEST_F(RulesStoreTest, NewRuleFromAMail) {
  const int64_t a = CreateMailFolder(*db, "A", kInFolderKey);
  const int64_t sub = CreateMailFolder(*db, "Sub", a);
  // Sub has no rules folder, so the new rule goes to the one of its parent A.
  const int64_t rulesA = RawFolder(rtRulesFolder, a, 0);
  TITMsg m;
  m.From = "Jo <jo@example.com>";
  m.Subject = "Re: [Work, urgent] Budget";
  m.Attachments.push_back({"c", "jo.vcf", ""});
  TRule seen;
  ASSERT_TRUE(NewRuleFromMail(*rules, sub, m, [&](TRule& r) { seen = r; return true; }));
  EXPECT_EQ(seen.Folder, rulesA);
  // The sender, the keyword groups normalised, the subject without prefix and groups, and a vCard
  // test become conditions, all joined by and.
  const std::vector<TRuleTest> expected = {{rcSentBy, "Jo <jo@example.com>", 0},
                                           {rcHasKeyword, "[work,urgent]", 0},
                                           {rcSubjectContains, "Budget", 0},
                                           {rcHasVCard, "", 0}};
  EXPECT_EQ(std::vector<TRuleTest>(seen.UsedConditions().begin(), seen.UsedConditions().end()), expected);
  EXPECT_TRUE(Matches(seen, m)) << "a rule made from a mail matches that mail";

  TITMsg bare;
  TRule empty;
  // A message without sender, subject or vCard yields no conditions.
  FillRuleFromMail(empty, bare);
  EXPECT_EQ(empty.ConditionCount, 0);
}

}  // namespace
}  // namespace velmor
