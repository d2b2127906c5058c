// The mail search over a real store: criteria, the folder walk, the hits.
// One store for the whole suite, read through one active search data thread
// (opening it derives keys slowly); each test reads its own folders.
#include "search/MailSearchRun.h"
#include "search/SearchFolders.h"

#include "SearchTestMail.h"
#include "search/SearchResults.h"
#include "store/DataThread.h"
#include "store/FolderTree.h"
#include "store/StoreFolders.h"
#include "store/StoreKey.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <map>
#include <memory>

using namespace velmor;
using namespace velmor::test;

namespace {

// Fixture for one store shared by every test of the suite: SetUpTestSuite builds it once and fills
// it with mail and folders, each test runs searches through the static Search helper, and
// TearDownTestSuite frees everything in reverse order of creation.
class MailSearchTest : public ::testing::Test {
protected:
  // The tables are created with one key provider. The search data thread then gets its directory
  // and its own provider holding the same key before SetActive(true), so both are in place when
  // the thread opens the store.
  static void SetUpTestSuite() {
    tmp = new TTempDir;
    TFixedKeyProvider create(MakeStoreKey(""));
    CreateStoreTables(tmp->Path(), create);
    gui = new TQueueDispatcher;
    center = new TMDataCenter(*gui);
    keys = new TFixedKeyProvider(MakeStoreKey(""));
    find = new TMDataThread(*center, "DTFind");
    find->SetDirectory(tmp->Path());
    find->SetPasswordProvider(keys);
    find->SetActive(true);
    mails = new TMDataSet("TblFindEMail");
    // The mail data set is bound to the search thread, and the test records below are written
    // through that thread's Db.
    SetUpFindMailSet(*mails, *find);
    db = &find->Db();
    CreateSystemRecords(*db);
    TStoreDb& d = *db;

    // In: mail of every kind, around one day.
    AddTestMail(d, {.subject = "Budget for M\xC3\xBCller", .sender = "Anna <anna@example.org>",
                    .receiver = "Bob <bob@example.com>", .body = "<p>The budget</p>", .received = true,
                    .unread = true, .sent = At(2026, 3, 10)});
    // Sent one second before the 10th begins, so the date test whose bounds lie on the 10th leaves
    // it out.
    AddTestMail(d, {.subject = "Lunch", .sender = "bob@example.com", .receiver = "anna@example.org",
                    .body = "The Budget is <b>big</b>", .received = true, .sent = At(2026, 3, 9, 23, 59, 59)});
    // The last second of the 10th, still inside that day. The receiver is stored in mixed case and
    // with a quoted name, for the address and correspondent tests.
    AddTestMail(d, {.subject = "Offer", .sender = "me@example.org", .receiver = "\"Carl\" <CARL@Example.NET>",
                    .cc = "Dora <dora@example.org>", .bcc = "eve@example.org",
                    .header = "X-Mailer: Budgeteer", .priority = 1, .sent = At(2026, 3, 10, 23, 59, 59)});
    // This mail has no sender and is sent exactly at midnight after the 10th. The date test still
    // finds it, so the end of a day bound includes this instant. Its second attachment name checks
    // that more than the first name is searched.
    AddTestMail(d, {.subject = "Draft", .receiver = "frank@example.org", .draft = true,
                    .sent = At(2026, 3, 11), .files = {"report-2026.pdf", "budget.xls"}});
    // One second after that midnight: the first instant outside the 10th.
    AddTestMail(d, {.subject = "Late", .sender = "gina@example.org", .received = true,
                    .sent = At(2026, 3, 11, 0, 0, 1)});
    // The bin of In: never searched from In.
    AddTestMail(d, {.folder = kRecycleBinKey, .subject = "Thrown away budget", .sent = At(2026, 3, 10)});

    // In > Work (with its bin) > Projects > Archive.
    folders["Work"] = AddTestFolder(d, "Work", kInFolderKey);
    // A bin folder below Work. It is searched only when bins are wanted and the walk starts above
    // it.
    folders["Work bin"] = AddTestFolder(d, "Work bin", folders["Work"], rtBinFolder);
    folders["Projects"] = AddTestFolder(d, "Projects", folders["Work"]);
    folders["Archive"] = AddTestFolder(d, "Archive", folders["Projects"]);
    folders["Other"] = AddTestFolder(d, "Other", kInFolderKey);
    // One mail per folder whose subject names its folder, so a hit shows which folder was
    // searched.
    for (const char* name : {"Work", "Work bin", "Projects", "Archive", "Other"})
      AddTestMail(d, {.folder = folders[name], .subject = std::string("budget in ") + name, .sent = At(2026, 1, 1)});

    // Two folders that are each other's parent.
    folders["Loop1"] = AddTestFolder(d, "Loop1", 0);
    // Loop1 was created as a root so that Loop2 and Loop3 can hang below it before the cycle is
    // closed.
    folders["Loop2"] = AddTestFolder(d, "Loop2", folders["Loop1"]);
    folders["Loop3"] = AddTestFolder(d, "Loop3", folders["Loop2"]);
    // Making Loop1 a child of Loop2 closes the cycle Loop1 → Loop2 → Loop1. None of these folders
    // lie below In, so the other tests never reach them.
    SetFolderParent(d, folders["Loop1"], folders["Loop2"]);
    for (const char* name : {"Loop1", "Loop2", "Loop3"})
      AddTestMail(d, {.folder = folders[name], .subject = std::string("mail in ") + name});
  }
  // Reverse order of creation: the data set and thread go before the key provider and data center
  // they use, and the temporary directory is removed last.
  static void TearDownTestSuite() {
    delete mails;
    delete find;
    delete keys;
    delete center;
    delete gui;
    delete tmp;
  }

  // One search's outcome: its summary and the hits in the order the callback received them.
  struct TResult {
    TSearchSummary summary;
    std::vector<TSearchHit> hits;
    // "subject|found-in" of each hit, in order.
    std::vector<std::string> Found() const {
      std::vector<std::string> out;
      for (const TSearchHit& h : hits) out.push_back(h.Subject + "|" + FoundInText(h.FoundIn));
      return out;
    }
    // Sorted so that a comparison does not depend on folder walk or table order.
    std::vector<std::string> Subjects() const {
      std::vector<std::string> out;
      for (const TSearchHit& h : hits) out.push_back(h.Subject);
      std::sort(out.begin(), out.end());
      return out;
    }
  };

  // Runs the search synchronously on the shared thread with a cancel flag that is never set,
  // collecting each hit through the callback. now defaults to noon on 2026-03-17 for the relative
  // date modes. Every call also checks that the search completed and that its summary counts
  // exactly the hits delivered.
  static TResult Search(const TSearchCriteria& c, TDateTime now = At(2026, 3, 17, 12)) {
    TResult r;
    std::atomic<bool> cancel{false};
    r.summary = RunMailSearch(*find, *mails, c, cancel, [&](const TSearchHit& h) { r.hits.push_back(h); }, now);
    EXPECT_EQ(r.summary.End, TSearchEnd::Completed) << r.summary.Error;
    EXPECT_EQ(r.summary.Hits, static_cast<int64_t>(r.hits.size()));
    return r;
  }

  static std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  }

  // Static members, shared by all tests and built in SetUpTestSuite. folders maps each test
  // folder's name to its key.
  static inline TTempDir* tmp = nullptr;
  static inline TQueueDispatcher* gui = nullptr;
  static inline TMDataCenter* center = nullptr;
  static inline TFixedKeyProvider* keys = nullptr;
  static inline TMDataThread* find = nullptr;
  static inline TMDataSet* mails = nullptr;
  static inline TStoreDb* db = nullptr;
  static inline std::map<std::string, int64_t> folders;
};

// The five mails filed directly in In, sorted the way Subjects() returns them. The bin mail and
// the mails of subfolders are not among them.
const std::vector<std::string> kInSubjects = {"Budget for M\xC3\xBCller", "Draft", "Late", "Lunch", "Offer"};

// With no text and no field chosen, every mail passes and carries no found-in field.
TEST_F(MailSearchTest, EmptyTextListsEveryMailOfTheFolders) {
  TSearchCriteria c;
  TResult in = Search(c);
  EXPECT_EQ(in.Subjects(), kInSubjects);
  for (const TSearchHit& h : in.hits) {
    EXPECT_EQ(h.FoundIn, fiNone);
    EXPECT_EQ(h.FolderName, "In");
    EXPECT_EQ(h.Folder, kInFolderKey);
  }
  // Adding subfolders brings in Work, Projects, Archive and Other, but not Work bin, since bins
  // were not asked for.
  c.WithSubFolders = true;
  std::vector<std::string> all = kInSubjects;
  for (const char* s : {"budget in Work", "budget in Projects", "budget in Archive", "budget in Other"})
    all.push_back(s);
  EXPECT_EQ(Search(c).Subjects(), Sorted(all));
}

TEST_F(MailSearchTest, BinsAreSearchedOnlyBelowTheStartFolder) {
  TSearchCriteria c;
  c.WithBins = true;  // without subfolders: no bin at all
  EXPECT_EQ(Search(c).Subjects(), kInSubjects);

  c.WithSubFolders = true;  // the bins of the folders below In, not In's own bin
  TResult r = Search(c);
  // In, Other, Work, Work bin, Projects and Archive: the same six folders the walk test lists.
  EXPECT_EQ(r.summary.FoldersSearched, 6);
  auto bin = std::find_if(r.hits.begin(), r.hits.end(), [](const TSearchHit& h) { return h.Subject == "budget in Work bin"; });
  ASSERT_NE(bin, r.hits.end());
  EXPECT_EQ(bin->FolderName, "Work bin");
  // In's own bin mail stays out even though bins are searched.
  EXPECT_EQ(std::count_if(r.hits.begin(), r.hits.end(), [](const TSearchHit& h) { return h.Folder == kRecycleBinKey; }), 0);

  c.StartFolder = folders["Work bin"];  // a bin as start folder is searched alone
  EXPECT_EQ(Search(c).Subjects(), std::vector<std::string>{"budget in Work bin"});
  c.StartFolder = kRecycleBinKey;
  EXPECT_EQ(Search(c).Subjects(), std::vector<std::string>{"Thrown away budget"});
  // A contacts folder and a key that no folder has are both searched as no folder at all, yet the
  // search still completes.
  for (int64_t notMail : {kContactsFolderKey, int64_t{9999}}) {
    c.StartFolder = notMail;
    TResult none = Search(c);
    EXPECT_TRUE(none.hits.empty());
    EXPECT_EQ(none.summary.FoldersSearched, 0);
  }
}

// Starts at In with subfolders and bins; each callback returns true and records the folder name in
// visiting order. Work bin comes straight after Work and before Work's child Projects.
TEST_F(MailSearchTest, FolderWalkIsDepthFirstWithBinsAfterTheirFolders) {
  std::vector<std::string> order;
  WalkSearchFolders(*db, kInFolderKey, true, true, [&](const TSearchFolder& f) {
    order.push_back(f.Name);
    return true;
  });
  // Sibling order is the folder table's (newest first).
  EXPECT_EQ(order, (std::vector<std::string>{"In", "Other", "Work", "Work bin", "Projects", "Archive"}));
}

TEST_F(MailSearchTest, FolderCycleIsWalkedOnce) {
  std::vector<std::string> order;
  // The walk itself reports true even though the folders form a cycle.
  EXPECT_TRUE(WalkSearchFolders(*db, folders["Loop2"], true, true, [&](const TSearchFolder& f) {
    order.push_back(f.Name);
    return true;
  }));
  // Loop2's children are Loop3 and Loop1; Loop1's child Loop2 was visited.
  EXPECT_EQ(Sorted(order), (std::vector<std::string>{"Loop1", "Loop2", "Loop3"}));
  // Searching from Loop1 finds each loop mail once. Search also checks that the hit count matches,
  // so a repeated folder would show as a repeated subject.
  TSearchCriteria c;
  c.StartFolder = folders["Loop1"];
  c.WithSubFolders = true;
  EXPECT_EQ(Search(c).Subjects(), (std::vector<std::string>{"mail in Loop1", "mail in Loop2", "mail in Loop3"}));
}

TEST_F(MailSearchTest, TextIsLookedForInTheChosenFieldsInOrder) {
  // fields sets the flags for the fields to search. found lists "subject|found in" pairs, sorted
  // because the hits come in walk order. Each hit names one field only.
  struct Case {
    const char* name;
    std::string text;
    void (*fields)(TSearchCriteria&);
    std::vector<std::string> found;  // "subject|found in", sorted
  };
  // "  MÜLLER " still matches "Budget for Müller", whose subject has one space before the name and
  // none after, so the find text is trimmed. "b>big" misses "The Budget is <b>big</b>" while "is
  // big" with two spaces hits, so each tag is replaced by a blank rather than removed. A text with
  // no field chosen finds nothing, unlike an empty text.
  const std::vector<Case> cases = {
      {"no field chosen", "budget", [](TSearchCriteria&) {}, {}},
      {"subject wins over body", "budget",
       [](TSearchCriteria& c) { c.InSubject = c.InText = true; },
       {"Budget for M\xC3\xBCller|Subject", "Lunch|Text"}},
      {"letters with diacritics in any case", "  M\xC3\x9CLLER ",
       [](TSearchCriteria& c) { c.InSubject = true; }, {"Budget for M\xC3\xBCller|Subject"}},
      {"tags are blanked in the body", "b>big", [](TSearchCriteria& c) { c.InText = true; }, {}},
      {"text between tags", "is  big", [](TSearchCriteria& c) { c.InText = true; }, {"Lunch|Text"}},
      {"receiver", "carl@", [](TSearchCriteria& c) { c.InAddresses = true; }, {"Offer|To"}},
      {"cc", "dora", [](TSearchCriteria& c) { c.InAddresses = true; }, {"Offer|CC"}},
      {"bcc", "eve@", [](TSearchCriteria& c) { c.InAddresses = true; }, {"Offer|BCC"}},
      {"sender", "anna@", [](TSearchCriteria& c) { c.InSender = true; }, {"Budget for M\xC3\xBCller|From"}},
      {"receiver before sender", "anna@",
       [](TSearchCriteria& c) { c.InSender = c.InAddresses = true; },
       {"Budget for M\xC3\xBCller|From", "Lunch|To"}},
      {"header", "budgeteer", [](TSearchCriteria& c) { c.InHeader = true; }, {"Offer|Header"}},
      {"attachment names", "REPORT", [](TSearchCriteria& c) { c.InAttachNames = true; }, {"Draft|Attachment"}},
      {"second attachment", "xls", [](TSearchCriteria& c) { c.InAttachNames = true; }, {"Draft|Attachment"}},
      {"every field", "budget",
       [](TSearchCriteria& c) {
         c.InSubject = c.InAddresses = c.InSender = c.InHeader = c.InAttachNames = c.InText = true;
       },
       {"Budget for M\xC3\xBCller|Subject", "Draft|Attachment", "Lunch|Text", "Offer|Header"}},
  };
  // Fresh criteria for each case, so no flag carries over.
  for (const Case& k : cases) {
    TSearchCriteria c;
    c.FindText = k.text;
    k.fields(c);
    EXPECT_EQ(Sorted(Search(c).Found()), k.found) << k.name;
  }
}

// Subject and attachment names are searched with a pattern. The first pattern hits only Draft, and
// in its attachment name rather than its subject.
TEST_F(MailSearchTest, PatternsAreCompiledOnceAndBrokenOnesFindNothing) {
  TSearchCriteria c;
  c.UsePattern = true;
  c.InSubject = c.InAttachNames = true;
  c.FindText = "%n%n%n%n\".pdf\"";
  EXPECT_EQ(Search(c).Found(), std::vector<std::string>{"Draft|Attachment"});
  c.FindText = "(L|O)&(u|f)";
  EXPECT_EQ(Sorted(Search(c).Found()), (std::vector<std::string>{"Lunch|Subject", "Offer|Subject"}));
  // A pattern that does not compile finds nothing and is reported in PatternError, while the
  // search itself still ends as completed.
  c.FindText = "[unclosed";
  TResult broken = Search(c);
  EXPECT_TRUE(broken.hits.empty());
  EXPECT_NE(broken.summary.PatternError, "");
}

TEST_F(MailSearchTest, MailAPatternRanOutOfStepsForIsReportedNotSilentlyMissed) {
  TSearchCriteria c;
  c.UsePattern = true;
  c.InSubject = c.InText = true;
  c.FindText = "\"lunch\"";
  c.PatternStepBudget = 1;  // every match runs out at once
  const TResult starved = Search(c);
  EXPECT_TRUE(starved.hits.empty());
  // The mail holding "Lunch": elsewhere no start position begins with the
  // literal, which is ruled out before any step is taken.
  EXPECT_EQ(starved.summary.IncompleteMails, 1u);
  EXPECT_EQ(IncompleteSearchText(starved.summary.IncompleteMails), "1 mail could not be searched completely");
  // A budget of zero removes the limit, so the same pattern now finds Lunch in its subject and no
  // mail is counted as incomplete.
  c.PatternStepBudget = 0;  // no limit
  const TResult full = Search(c);
  EXPECT_EQ(full.Found(), std::vector<std::string>{"Lunch|Subject"});
  EXPECT_EQ(full.summary.IncompleteMails, 0u);
  // The text uses the singular for one mail and is empty for none.
  EXPECT_EQ(IncompleteSearchText(2), "2 mails could not be searched completely");
  EXPECT_EQ(IncompleteSearchText(0), "");
}

TEST_F(MailSearchTest, FlagRestrictions) {
  struct Case {
    const char* name;
    void (*set)(TSearchCriteria&);
    std::vector<std::string> subjects;
  };
  // Setting both sent and received, or both read and unread, restricts nothing and gives all five
  // In mails. Sent here means the mails without the received flag: Draft and Offer.
  const std::vector<Case> cases = {
      {"received", [](TSearchCriteria& c) { c.OnlyReceived = true; }, {"Budget for M\xC3\xBCller", "Late", "Lunch"}},
      {"sent", [](TSearchCriteria& c) { c.OnlySent = true; }, {"Draft", "Offer"}},
      {"both", [](TSearchCriteria& c) { c.OnlySent = c.OnlyReceived = true; }, kInSubjects},
      {"unread", [](TSearchCriteria& c) { c.OnlyUnread = true; }, {"Budget for M\xC3\xBCller"}},
      {"read and unread", [](TSearchCriteria& c) { c.OnlyUnread = c.OnlyRead = true; }, kInSubjects},
      {"high priority", [](TSearchCriteria& c) { c.OnlyHighPriority = true; }, {"Offer"}},
      {"attachments", [](TSearchCriteria& c) { c.OnlyWithAttachments = true; }, {"Draft"}},
      {"drafts", [](TSearchCriteria& c) { c.OnlyDrafts = true; }, {"Draft"}},
  };
  // Fresh criteria per case, so only that case's flags apply.
  for (const Case& k : cases) {
    TSearchCriteria c;
    k.set(c);
    EXPECT_EQ(Search(c).Subjects(), k.subjects) << k.name;
  }
}

// FromDate and ToDate on the same instant at 09:30 cover the whole 10th. That keeps Budget at
// 00:00, Offer at 23:59:59 and Draft at the midnight after. It drops Lunch, one second before, and
// Late, one second after.
TEST_F(MailSearchTest, DateBoundsAreAppliedBeforeRecordsAreRead) {
  TSearchCriteria c;
  c.DateMode = TDateMode::Between;
  c.FromDate = c.ToDate = At(2026, 3, 10, 9, 30);
  TResult day = Search(c);
  EXPECT_EQ(day.Subjects(), (std::vector<std::string>{"Budget for M\xC3\xBCller", "Draft", "Offer"}));
  EXPECT_EQ(day.summary.MailsRead, 3);  // the mail outside the bounds was never read

  // The week's start falls on a midnight, not on 08:00, so Late is kept and Lunch, one second
  // before the 10th, is lost.
  c.DateMode = TDateMode::WithinWeeks;
  c.Weeks = 1;  // from 2026-03-10 00:00 for a search on the 17th
  EXPECT_EQ(Search(c, At(2026, 3, 17, 8)).Subjects(),
            (std::vector<std::string>{"Budget for M\xC3\xBCller", "Draft", "Late", "Offer"}));
  // Zero weeks sets no lower bound, so all five mails come back.
  c.Weeks = 0;
  EXPECT_EQ(Search(c).Subjects(), kInSubjects);
}

// wanted may list several addresses separated by semicolons. Only the address part counts,
// compared in any case against sender, receiver, CC and BCC.
TEST_F(MailSearchTest, CorrespondentsByAddressInAnyCase) {
  struct Case {
    const char* wanted;
    std::vector<std::string> subjects;
  };
  for (const Case& k : std::vector<Case>{
           {"carl@example.net", {"Offer"}},             // the receiver, stored as CARL@Example.NET
           {"ANNA@EXAMPLE.ORG", {"Budget for M\xC3\xBCller", "Lunch"}},  // sender of one, receiver of the other
           {"Nobody <EVE@example.org>", {"Offer"}},     // BCC
           {"dora@example.org; frank@example.org", {"Draft", "Offer"}},
           {"zed@example.org", {}},
       }) {
    TSearchCriteria c;
    c.Correspondents = k.wanted;
    EXPECT_EQ(Search(c).Subjects(), k.subjects) << k.wanted;
  }
}

TEST_F(MailSearchTest, HitCarriesTheMailsFields) {
  TSearchCriteria c;
  c.WithSubFolders = true;
  c.FindText = "budget";
  c.InSubject = true;
  // A subject search for budget over In and its subfolders; the hits are keyed by subject so
  // single mails can be checked.
  TResult r = Search(c);
  std::map<std::string, TSearchHit> bySubject;
  for (const TSearchHit& h : r.hits) bySubject[h.Subject] = h;
  const TSearchHit& m = bySubject.at("Budget for M\xC3\xBCller");
  EXPECT_EQ(m.FoundIn, fiSubject);
  EXPECT_EQ(m.Correspondent, "Anna");  // received: the sender's name
  EXPECT_TRUE(m.Received);
  EXPECT_TRUE(m.Unread);
  EXPECT_FALSE(m.Attachments);
  EXPECT_EQ(m.SendDateTime, At(2026, 3, 10));
  EXPECT_EQ(bySubject.at("budget in Projects").FolderName, "Projects");
  EXPECT_EQ(bySubject.at("budget in Projects").Folder, folders["Projects"]);

  // Empty text with OnlySent. Offer's correspondent is the receiver's name without its quotes;
  // Draft's is the bare address, since its receiver has no name.
  c.FindText = "";
  c.OnlySent = true;
  for (const TSearchHit& h : Search(c).hits) {
    if (h.Subject == "Offer") {
      EXPECT_EQ(h.Correspondent, "Carl");  // sent: the first receiver's name
      EXPECT_EQ(h.Priority, 1);
    }
    if (h.Subject == "Draft") {
      EXPECT_EQ(h.Correspondent, "frank@example.org");
      EXPECT_TRUE(h.Attachments);
    }
  }
}

// Results filled from a search over a fresh folder must lose a mail that a separate mail list
// deletes.
TEST_F(MailSearchTest, MailDeletedElsewhereLeavesTheResults) {
  const int64_t folder = AddTestFolder(*db, "Doomed", 0);  // a root of its own: other tests never see it
  const int64_t first = AddTestMail(*db, {.folder = folder, .subject = "first"});
  AddTestMail(*db, {.folder = folder, .subject = "second"});
  TSearchCriteria c;
  c.StartFolder = folder;
  TSearchResults results;
  for (const TSearchHit& h : Search(c).hits) results.AddResult(h);
  ASSERT_EQ(results.StatusText(), "2 found");

  // A mail list deletes the mail; its record-deleted event reaches the results.
  TMFolderTree list("TblLstEMail");
  // The list shares the search thread and is restricted to the doomed folder before it is made
  // active.
  list.SetDataThread(find);
  list.SetTableType(TMTableType::mttEMail);
  list.SetRecType(rtMail);
  list.SetFieldDeclaration(DeclareMailFields);
  list.SetFolderKeyOnly(folder);
  list.SetActive(true);
  // The list's deleted-record event is wired to RemoveResult, which is how the deletion reaches
  // the results.
  list.OnRecKeyDeleted = [&](int64_t key) { results.RemoveResult(key); };
  // Locate must position the list on the first mail before Delete removes the current record.
  ASSERT_TRUE(list.Locate(first));
  list.Delete();
  EXPECT_EQ(results.StatusText(), "1 found");
  EXPECT_EQ(results.Rows().at(0).Subject, "second");
}

}  // namespace
