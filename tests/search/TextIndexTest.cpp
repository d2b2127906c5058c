// The store's text index and the search that uses it: the indexed search
// finds exactly what the full scan finds, for every kind of query, and the
// index follows every store, edit and delete of mail, also in stores made
// before it existed.
#include "search/MailSearchRun.h"
#include "search/TextCandidates.h"

#include "SearchTestMail.h"
#include "store/DataThread.h"
#include "store/StoreFolders.h"
#include "store/StoreKey.h"
#include "store/StoreSchema.h"
#include "store/TextIndex.h"
#include "support/TestSupport.h"

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <random>

using namespace velmor;
using namespace velmor::test;

namespace {

// A store with a search data thread, as the data module sets one up.
class TextIndexTest : public ::testing::Test {
protected:
  void SetUp() override {
    TFixedKeyProvider create(MakeStoreKey(""));
    CreateStoreTables(tmp.Path(), create);
    center = std::make_unique<TMDataCenter>(gui);
    find = std::make_unique<TMDataThread>(*center, "DTFind");
    find->SetDirectory(tmp.Path());
    find->SetPasswordProvider(&keys);
    find->SetActive(true);
    mails = std::make_unique<TMDataSet>("TblFindEMail");
    SetUpFindMailSet(*mails, *find);
    CreateSystemRecords(Db());
    ASSERT_TRUE(TextIndexPresent(Db()));  // every new store has it
  }
  void TearDown() override {
    mails.reset();
    find.reset();
  }

  TStoreDb& Db() { return find->Db(); }

  // "key:foundIn" of every hit, sorted, and the summary.
  std::pair<std::vector<std::string>, TSearchSummary> Search(TSearchCriteria c) {
    std::vector<std::string> hits;
    std::atomic<bool> cancel{false};
    TSearchSummary s = RunMailSearch(
        *find, *mails, c, cancel,
        [&](const TSearchHit& h) { hits.push_back(std::to_string(h.RecKey) + ":" + std::to_string(h.FoundIn)); },
        At(2026, 3, 17));
    EXPECT_EQ(s.End, TSearchEnd::Completed) << s.Error;
    std::sort(hits.begin(), hits.end());
    return {hits, s};
  }

  static TSearchCriteria AllFields(const std::string& text, bool pattern) {
    TSearchCriteria c;
    c.FindText = text;
    c.UsePattern = pattern;
    c.InSubject = c.InAddresses = c.InSender = c.InHeader = c.InText = c.InAttachNames = true;
    return c;
  }

  // Compares the indexed search with the full scan; returns whether the
  // index narrowed.
  bool ExpectSameAsScan(TSearchCriteria c) {
    SCOPED_TRACE((c.UsePattern ? "pattern " : "text ") + c.FindText);
    c.UseTextIndex = false;
    const auto scan = Search(c);
    c.UseTextIndex = true;
    const auto indexed = Search(c);
    EXPECT_EQ(indexed.first, scan.first);
    EXPECT_FALSE(scan.second.UsedTextIndex);
    return indexed.second.UsedTextIndex;
  }

  int64_t Count(const char* sql) {
    TStoreStatement st(Db(), sql);
    return st.Step() ? st.Int(0) : -1;
  }
  // Rows the index holds besides the vocabulary.
  int64_t IndexRows() {
    return Count("SELECT (SELECT count(*) FROM main.TextLog) + (SELECT count(*) FROM main.TextPostings) + "
                 "(SELECT count(*) FROM main.TextIndexed)");
  }

  TTempDir tmp;
  TQueueDispatcher gui;
  TFixedKeyProvider keys{MakeStoreKey("")};
  std::unique_ptr<TMDataCenter> center;
  std::unique_ptr<TMDataThread> find;
  std::unique_ptr<TMDataSet> mails;
};

const char* const kWords[] = {"invoice", "Invoices", "budget", "M\xC3\xBCller", "MÜLLER", "caf\xC3\xA9", "Ŀuk",
                              "ŀuk",     "report",   "re-port", "2026",        "a.b",     "voice",       "x",
                              "in",      "<b>",      "</b>",    "<a href=x>",  "Ünïcödé", "\xFF\xFE", "ce"};

std::string RandomText(std::mt19937& rng, int words) {
  std::string out;
  for (int i = 0; i < words; ++i) {
    std::string w = kWords[rng() % std::size(kWords)];
    if (rng() % 3 == 0)
      for (char& ch : w) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const char* seps[] = {" ", " ", "", ",", "\r\n", "<", ">", "."};
    out += w + seps[rng() % std::size(seps)];
  }
  return out;
}

// Mail of every shape: long split subjects, addresses, headers, bodies with
// angle groups, attachment names.
void FillStore(TStoreDb& db, int count, unsigned seed) {
  std::mt19937 rng(seed);
  TStoreTransaction t(db);
  for (int i = 0; i < count; ++i) {
    TMailSpec m;
    m.subject = RandomText(rng, 1 + static_cast<int>(rng() % 30));  // often longer than the 64-character column
    m.sender = RandomText(rng, static_cast<int>(rng() % 3)) + "<s@example.org>";
    m.receiver = RandomText(rng, static_cast<int>(rng() % 3));
    m.cc = rng() % 4 == 0 ? RandomText(rng, 2) : "";
    m.bcc = rng() % 4 == 0 ? RandomText(rng, 2) : "";
    m.header = "X-Test: " + RandomText(rng, static_cast<int>(rng() % 5));
    m.body = RandomText(rng, static_cast<int>(rng() % 400));
    if (rng() % 3 == 0) m.files = {RandomText(rng, 2) + ".pdf"};
    AddTestMail(db, m);
  }
  t.Commit();
}

const std::vector<std::pair<std::string, bool>> kQueries = {
    // words, substrings inside words, case and diacritics
    {"invoice", false}, {"voice", false}, {"INVOICE", false}, {"müller", false}, {"MÜLLER", false},
    {"CAFÉ", false}, {"ŀUK", false}, {"ünïcödé", false}, {"nïc", false},
    // across word boundaries and punctuation
    {"ce inv", false}, {"a.b", false}, {"re-port", false}, {"e\r\nbud", false}, {"> in", false},
    // short strings and texts without any word
    {"x", false}, {"in", false}, {"e", false}, {".", false}, {"--", false}, {"\xFF", false},
    // absent words
    {"zebra", false}, {"voicex", false},
    // patterns with literals every match must contain
    {"inv*ce", true}, {"\"budget\"%W\"report\"", true}, {"{2}\"port\"", true}, {"(in|xx)voice", true},
    {"m?ller", true}, {"%Ninvoice", true}, {"*2026@-1", true}, {"invoice|zebra", true},
    // patterns without one
    {"%A@-1", true}, {"[a-c]{2}", true}, {"?", true}, {"x|y", true}, {"{0:1}zebra", true},
};

}  // namespace

TEST_F(TextIndexTest, IndexedSearchFindsExactlyWhatTheScanFinds) {
  FillStore(Db(), 150, 7);
  for (const auto& [text, pattern] : kQueries) ExpectSameAsScan(AllFields(text, pattern));
  // Single fields: the index covers them all, the check keeps them apart.
  for (const char* text : {"invoice", "budget", "report"}) {
    TSearchCriteria c = AllFields(text, false);
    c.InSubject = c.InAddresses = c.InSender = c.InHeader = c.InText = false;
    EXPECT_TRUE(ExpectSameAsScan(c));  // attachment names alone
    c.InAttachNames = false;
    c.InHeader = true;
    EXPECT_TRUE(ExpectSameAsScan(c));
  }
  // The index narrows words and literals; short and literal-free ones scan.
  EXPECT_TRUE(ExpectSameAsScan(AllFields("voice", false)));
  EXPECT_TRUE(ExpectSameAsScan(AllFields("zebra", false)));
  EXPECT_TRUE(ExpectSameAsScan(AllFields("inv*ce", true)));
  EXPECT_FALSE(ExpectSameAsScan(AllFields("%A@-1", true)));
  EXPECT_FALSE(ExpectSameAsScan(AllFields("--", false)));
  CheckTextIndex(Db());
}

TEST_F(TextIndexTest, IndexFollowsEditsAndDeletes) {
  FillStore(Db(), 40, 11);
  const int64_t key = AddTestMail(Db(), {.subject = "quarterly zebra", .body = "see <b>attached</b>", .files = {"zoo.pdf"}});
  TSearchCriteria zebra = AllFields("zebra", false);
  EXPECT_EQ(Search(zebra).first, std::vector<std::string>{std::to_string(key) + ":1"});

  // Edit the subject and body through the table object, as every writer does.
  TMTable table(Db(), TStoreFile::Mail, rtMail, rtMail);
  DeclareMailFields(table);
  table.Open();
  ASSERT_TRUE(table.Locate(key));
  table.Edit();
  table.FieldByName(fld::Subject).SetAsString("quarterly report");
  table.FieldByName(fld::Text).SetAsString("now an okapi lives here");
  table.Post();
  EXPECT_TRUE(Search(zebra).first.empty());
  EXPECT_EQ(Search(AllFields("okapi", false)).first, std::vector<std::string>{std::to_string(key) + ":8"});
  // A change of flags alone leaves the words (and the index) as they are.
  const int64_t indexRows = IndexRows();
  ASSERT_TRUE(table.Locate(key));
  table.Edit();
  table.FieldByName(fld::Unread).SetAsBoolean(true);
  table.Post();
  EXPECT_EQ(Search(AllFields("okapi", false)).first.size(), 1u);
  EXPECT_EQ(IndexRows(), indexRows);
  CheckTextIndex(Db());

  // Attachments: renamed, then deleted with the mail.
  Db().Exec("UPDATE main.Attachments SET FileName = 'gnu.pdf'");
  EXPECT_TRUE(Search(AllFields("zoo", false)).first.empty());
  EXPECT_FALSE(Search(AllFields("gnu", false)).first.empty());
  Db().Exec("DELETE FROM main.Mail WHERE RecKey IN (SELECT RecKey FROM main.Mail ORDER BY RecKey LIMIT 10)");
  Db().Exec("DELETE FROM main.Attachments");
  CheckTextIndex(Db());
  for (const char* text : {"okapi", "gnu", "invoice", "voice"}) ExpectSameAsScan(AllFields(text, false));

  // A change rolled back leaves the index as it was; so does a savepoint
  // rolled back inside a transaction that commits.
  {
    TStoreTransaction t(Db());
    AddTestMail(Db(), {.subject = "ephemeral gnu"});
  }
  {
    TStoreTransaction outer(Db());
    AddTestMail(Db(), {.subject = "kept ibex"});
    {
      TStoreTransaction inner(Db());
      AddTestMail(Db(), {.subject = "fleeting ibex"});
    }
    outer.Commit();
  }
  for (const char* word : {"ephemeral", "fleeting"}) {
    EXPECT_TRUE(Search(AllFields(word, false)).first.empty());
    EXPECT_EQ(TextIndexCandidates(Db(), {.runs = {word}}), std::vector<int64_t>{}) << word;
  }
  EXPECT_EQ(Search(AllFields("ibex", false)).first.size(), 1u);
  CheckTextIndex(Db());
}

TEST_F(TextIndexTest, ManySmallCommitsGoThroughTheLogIntoThePostings) {
  // Filing commits one mail at a time: each commit writes one log row, and
  // the log is folded into the postings when it is full.
  for (int i = 0; i < 150; ++i) AddTestMail(Db(), {.subject = "note " + std::to_string(i), .body = i % 2 ? "invoice" : "budget"});
  TStoreStatement rows(Db(), "SELECT (SELECT count(*) FROM main.TextLog), (SELECT count(*) FROM main.TextPostings)");
  ASSERT_TRUE(rows.Step());
  EXPECT_GT(rows.Int(0), 0);
  EXPECT_LT(rows.Int(0), 64);
  EXPECT_GT(rows.Int(1), 0);
  rows.Reset();
  CheckTextIndex(Db());
  for (const char* text : {"invoice", "voice", "budget", "note 7", "149"}) EXPECT_TRUE(ExpectSameAsScan(AllFields(text, false)));
  EXPECT_EQ(Search(AllFields("invoice", false)).first.size(), 75u);
  // A rebuild leaves one segment per word and an empty log.
  BuildTextIndex(Db());
  ASSERT_TRUE(rows.Step());
  EXPECT_EQ(rows.Int(0), 0);
  EXPECT_EQ(Count("SELECT count(*) FROM (SELECT WordId FROM main.TextPostings GROUP BY WordId HAVING count(*) > 1)"), 0);
  EXPECT_EQ(Search(AllFields("invoice", false)).first.size(), 75u);
}

TEST_F(TextIndexTest, CheckFindsAnIndexThatMissedAChange) {
  FillStore(Db(), 5, 3);
  const int64_t key = AddTestMail(Db(), {.subject = "plain walrus"});
  CheckTextIndex(Db());
  // A writer that went around the store's connections (and so the index).
  {
    TFixedKeyProvider k(MakeStoreKey(""));
    TStoreKeyRing ring(k);
    sqlite3* raw = OpenKeyedStoreFile(Db().FilePath(), ring);
    const std::string sql = "UPDATE Mail SET bSubject2 = 'unindexed narwhal' WHERE RecKey = " + std::to_string(key);
    EXPECT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
  }
  EXPECT_THROW(CheckTextIndex(Db()), EStoreError);
  // Rebuilding mends it.
  BuildTextIndex(Db());
  CheckTextIndex(Db());
  EXPECT_EQ(Search(AllFields("narwhal", false)).first.size(), 1u);
  // Lost postings are caught too.
  Db().Exec("DELETE FROM main.TextPostings WHERE WordId IN (SELECT WordId FROM main.TextWords WHERE Word = 'narwhal')");
  EXPECT_THROW(CheckTextIndex(Db()), EStoreError);
}

TEST_F(TextIndexTest, AnFts4IndexOfEarlierBuildsIsReplacedOnUpgrade) {
  FillStore(Db(), 20, 9);
  const int64_t key = AddTestMail(Db(), {.subject = "old okapi", .files = {"hoof.txt"}});
  // A store as earlier builds left it after reindex: FTS4 tables, a
  // vocabulary without ids, a trigger (its function no longer exists).
  DropTextIndex(Db());
  Db().Exec(
      "CREATE VIRTUAL TABLE main.MailTextIndex USING fts4(Words);"
      "CREATE VIRTUAL TABLE main.AttachTextIndex USING fts4(Words);"
      "CREATE TABLE main.TextVocab (Word TEXT PRIMARY KEY) WITHOUT ROWID;"
      "CREATE TRIGGER main.MailTextDelete BEFORE DELETE ON Mail BEGIN DELETE FROM MailTextIndex WHERE docid = old.RecKey; END;");
  Db().SetUserVersion(TStoreFile::Support, 3);
  EXPECT_TRUE(UpgradeStore(Db()));
  EXPECT_EQ(Count("SELECT count(*) FROM main.sqlite_master WHERE name LIKE 'MailText%' OR name LIKE 'AttachText%' "
                  "OR name = 'TextVocab'"),
            0);
  EXPECT_TRUE(TextIndexPresent(Db()));
  CheckTextIndex(Db());
  EXPECT_EQ(Search(AllFields("okapi", false)).first, std::vector<std::string>{std::to_string(key) + ":1"});
  EXPECT_TRUE(ExpectSameAsScan(AllFields("hoof", false)));

  // A store of the same age without any index keeps scanning until reindex.
  DropTextIndex(Db());
  Db().SetUserVersion(TStoreFile::Support, 3);
  UpgradeStore(Db());
  EXPECT_FALSE(TextIndexPresent(Db()));
  AddTestMail(Db(), {.subject = "newer okapi"});  // stored without an index
  EXPECT_FALSE(Search(AllFields("okapi", false)).second.UsedTextIndex);
  EXPECT_EQ(Search(AllFields("okapi", false)).first.size(), 2u);
}

TEST_F(TextIndexTest, AStoreWithoutTheIndexGetsItByReindexWithProgress) {
  FillStore(Db(), 30, 5);
  const int64_t key = AddTestMail(Db(), {.subject = "legacy narwhal", .files = {"tusk.txt"}});
  // A store without the index (as every store is until reindex builds it).
  DropTextIndex(Db());
  EXPECT_FALSE(TextIndexPresent(Db()));
  EXPECT_EQ(TextIndexBytes(Db()), 0);
  EXPECT_FALSE(Search(AllFields("narwhal", false)).second.UsedTextIndex);  // the scan still works

  BuildTextIndex(Db());
  CheckTextIndex(Db());
  const auto found = Search(AllFields("narwhal", false));
  EXPECT_TRUE(found.second.UsedTextIndex);
  EXPECT_EQ(found.first, std::vector<std::string>{std::to_string(key) + ":1"});
  EXPECT_EQ(Search(AllFields("tusk", false)).first, std::vector<std::string>{std::to_string(key) + ":7"});
  EXPECT_GT(TextIndexBytes(Db()), 0);

  std::vector<std::pair<int64_t, int64_t>> progress;
  BuildTextIndex(Db(), [&](int64_t done, int64_t total) { progress.emplace_back(done, total); });
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back().first, progress.back().second);
  TStoreStatement rows(Db(), "SELECT (SELECT count(*) FROM main.Mail) + (SELECT count(*) FROM main.Attachments)");
  ASSERT_TRUE(rows.Step());
  EXPECT_EQ(progress.back().second, rows.Int(0));
  CheckTextIndex(Db());
}

TEST(TextCandidates, PatternLiteralsAreThoseEveryMatchContains) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"invoice", {"invoice"}},
      {"\"in\"voice", {"invoice"}},
      {"inv*ce", {"inv", "ce"}},
      {"(ab)(cd)", {"ab", "cd"}},
      {"a|b", {}},
      {"x(a|b)y", {"x", "y"}},
      {"{2}ab", {"a", "b"}},  // the item: a, then the continuation: b
      {"{0:3}ab", {"b"}},
      {"%Nabc%W", {"abc"}},
      {"[abc]", {}},
      {"*", {}},
      {"a!Sb", {"a", "b"}},
      {"\"unclosed", {}},
  };
  for (const auto& [pattern, literals] : cases) {
    SCOPED_TRACE(pattern);
    TSGrep grep(pattern);
    EXPECT_EQ(PatternLiterals(grep), literals);
  }
}

TEST_F(TextIndexTest, MailsAPatternRanOutOfStepsForAreReported) {
  const int64_t costly = AddTestMail(Db(), {.subject = "s", .body = std::string(3000, 'a') + "b"});
  AddTestMail(Db(), {.subject = "plain", .body = "nothing here"});
  TSearchCriteria c = AllFields("*a*a*a*b", true);
  c.PatternStepBudget = 1000;
  auto [hits, summary] = Search(c);
  EXPECT_TRUE(hits.empty());
  EXPECT_EQ(summary.IncompleteMails, 1u);
  EXPECT_EQ(IncompleteSearchText(summary.IncompleteMails), "1 mail could not be searched completely");
  EXPECT_EQ(IncompleteSearchText(3), "3 mails could not be searched completely");
  EXPECT_EQ(IncompleteSearchText(0), "");
  // Raising the budget (0: none) finds it.
  c.PatternStepBudget = 0;
  std::tie(hits, summary) = Search(c);
  EXPECT_EQ(hits, std::vector<std::string>{std::to_string(costly) + ":8"});
  EXPECT_EQ(summary.IncompleteMails, 0u);
}
