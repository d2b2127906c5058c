// Where delivered mail lands: its thread parent by In-Reply-To and by subject
// at each thread-detection level, the keyword folders, and the folders the
// rules move it through.
#include "FilingFixture.h"

#include "mime/MailDate.h"
#include "store/RecentlyReceived.h"

namespace velmor {
namespace {

using test::FilingFixture;

class Placement : public FilingFixture {};

// The level values index the three-entry arrays of each case, so they must be 0 to 2. Folders and
// subjects carry the level, so mail from one pass cannot match in another.
TEST_F(Placement, ThreadParentAndFolderAtEachDetectionLevel) {
  for (int level : {tdlFull, tdlFolderOnly, tdlNone}) {
    SCOPED_TRACE(level);
    settings.threadDetectLevel = level;
    const std::string l = std::to_string(level);
    const int64_t a = Folder("thread " + l);
    const int64_t k = Folder("keyword " + l);
    SetFolderOptions(k, "kw" + l);
    // The parent is stored straight into folder a, without the analyzer, dated 1 April 2003 10:00.
    const int64_t parent = store->StoreRawMessage(
        {"Message-ID: <p" + l + "@t>", "Subject: Plan " + l, "Date: Tue, 1 Apr 2003 10:00:00 +0000", "", "x"}, a, "",
        false, true);
    ASSERT_GT(parent, 0);

    struct Case {
      const char* what;
      std::vector<std::string> headers;
      // Folder 1 is where mail with no match lands. For example, the In-Reply-To case at the first
      // level files under the parent in a. At the second level it goes to a with no parent, and at
      // the last it goes to folder 1.
      int64_t folder[3], parent[3];  // by level
    } cases[] = {
        {"In-Reply-To", {"In-Reply-To: <p" + l + "@t>", "Subject: Re: other " + l}, {a, a, 1}, {parent, 0, 0}},
        {"In-Reply-To wins over keywords at level 0",
         {"In-Reply-To: <p" + l + "@t>", "Subject: [kw" + l + "] Re: more " + l},
         {a, k, k},
         {parent, 0, 0}},
        {"subject", {"Subject: Re: Plan " + l, "Date: Tue, 1 Apr 2003 12:00:00 +0000"}, {a, a, 1}, {parent, 0, 0}},
        {"subject of a reply sent before the mail",
         {"Subject: RE: plan " + l, "Date: Sat, 29 Mar 2003 10:00:00 +0000"},
         {1, 1, 1},
         {0, 0, 0}},
        {"not a reply", {"Subject: Plan " + l, "Date: Tue, 1 Apr 2003 12:00:00 +0000"}, {1, 1, 1}, {0, 0, 0}},
        {"In-Reply-To of an unknown mail", {"In-Reply-To: <unknown" + l + "@t>", "Subject: x " + l}, {1, 1, 1}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      TFiledMessage m = Deliver(Message(c.headers));
      ASSERT_FALSE(m.failed) << m.failure;
      ASSERT_FALSE(m.outcome.deleted);
      EXPECT_EQ(m.outcome.folder, c.folder[level]);
      EXPECT_EQ(m.outcome.parent, c.parent[level]);
      EXPECT_EQ(FolderOf(m.outcome.key), c.folder[level]);
      EXPECT_EQ(ParentOf(m.outcome.key), c.parent[level]);
    }
  }
}

TEST_F(Placement, ReplyInASubfolderOfASubfolder) {
  const int64_t outer = Folder("outer");
  const int64_t inner = Folder("inner", outer);
  const int64_t parent =
      store->StoreRawMessage({"Message-ID: <deep@t>", "Subject: Deep", "", "x"}, inner, "", false, true);
  TFiledMessage m = Deliver(Message({"In-Reply-To: <deep@t>", "Subject: Re: Deep"}));
  EXPECT_EQ(m.outcome.folder, inner);
  EXPECT_EQ(m.outcome.parent, parent);
}

// Among earlier mail with the same subject, the one with the latest date becomes the parent. The
// reply is dated 3 April 09:00, so the 7 April mail falls outside the one-day margin. Of the two
// dated 2 April, the first stored is kept.
TEST_F(Placement, SubjectSearchTakesTheLatestEarlierMail) {
  const int64_t f = Folder("latest");
  auto stored = [&](const char* date) {
    return store->StoreRawMessage({"Subject: Budget round", std::string("Date: ") + date, "", "x"}, f, "", false, true);
  };
  stored("Tue, 1 Apr 2003 10:00:00 +0000");
  const int64_t latest = stored("Wed, 2 Apr 2003 10:00:00 +0000");
  stored("Wed, 2 Apr 2003 10:00:00 +0000");  // the same date does not replace it
  stored("Mon, 7 Apr 2003 10:00:00 +0000");  // after the reply's date + 1 day
  TFiledMessage m = Deliver(Message({"Subject: Re: [x] Budget round", "Date: Thu, 3 Apr 2003 09:00:00 +0000"}));
  EXPECT_EQ(m.outcome.parent, latest);
}

TEST_F(Placement, KeywordFolderWithTheBestScore) {
  const int64_t work = Folder("Work");
  const int64_t mixed = Folder("Mixed");
  SetFolderOptions(work, "wrk1", true);
  SetFolderOptions(mixed, "wrk1, hom1");
  // The "[wrk1]" tag is matched against both folders' keyword lists.
  TFiledMessage m = Deliver(Message({"Subject: [wrk1] Re: Plan of keywords"}));
  EXPECT_EQ(m.outcome.folder, work);  // +1 against 0
  // Work removes its keywords from the subject.
  EXPECT_EQ(SubjectOf(m.outcome.key), "Re: Plan of keywords");
  // "[hom1,wrk1]" goes to Mixed, which lists both keywords. "[other1]" matches no folder and stays
  // in In.
  EXPECT_EQ(Deliver(Message({"Subject: [hom1,wrk1] both"})).outcome.folder, mixed);
  EXPECT_EQ(Deliver(Message({"Subject: [other1] none"})).outcome.folder, kInFolderKey);
}

// The rules of In and of "ping" each move the message to the other folder. Each folder's rules run
// only once, so the message ends in In with one copy per folder and is marked read by ping's rule.
TEST_F(Placement, RulesMovingBackAndForthRunOncePerFolder) {
  const int64_t a = Folder("ping");
  const int64_t copies = Folder("copies");
  Rule(kInFolderKey, "pingpong", {{raCopy, copies, ""}, {raMove, a, ""}});
  Rule(a, "pingpong", {{raCopy, copies, ""}, {raMove, kInFolderKey, ""}, {raMarkRead, 0, ""}});
  TFiledMessage m = Deliver(Message({"Subject: pingpong"}));
  ASSERT_FALSE(m.failed) << m.failure;
  EXPECT_EQ(m.outcome.folder, kInFolderKey);
  EXPECT_EQ(m.outcome.copies.size(), 2u);  // one per folder
  EXPECT_FALSE(UnreadOf(m.outcome.key));
  for (int64_t copy : m.outcome.copies) {
    EXPECT_EQ(FolderOf(copy), copies);
    // Copies never enter recently received; only the filed message does.
    EXPECT_FALSE(Dbi().RecentlyReceived().Contains(copy));
  }
  EXPECT_TRUE(Dbi().RecentlyReceived().Contains(m.outcome.key));
}

TEST_F(Placement, RuleActions) {
  const int64_t target = Folder("moved here");
  const int64_t later = Folder("the last move wins");
  const int64_t bin = CreateBinFolder(Db(), "bin of target", target);
  Rule(kInFolderKey, "act-move", {{raMove, target, ""}, {raMarkRead, 0, ""}, {raMove, later, ""}});
  Rule(kInFolderKey, "act-bin", {{raMove, bin, ""}});
  Rule(kInFolderKey, "act-nofolder", {{raMove, 999999, ""}});
  // Removes k1 and k2 from the bracketed list, leaving "[k3]".
  Rule(kInFolderKey, "act-keyword", {{raRemoveKeyword, 0, "k1; k2"}, {raMarkRead, 0, ""}});
  Rule(kInFolderKey, "act-unread", {{raMarkRead, 0, ""}, {raMarkUnread, 0, ""}});
  struct Case {
    const char* subject;
    int64_t folder;
    const char* storedSubject;
    bool unread;
  } cases[] = {
      {"act-move", later, "act-move", false},
      {"act-bin", bin, "act-bin", true},
      {"act-nofolder", kInFolderKey, "act-nofolder", true},
      {"[k1,k2,k3] act-keyword", kInFolderKey, "[k3] act-keyword", false},
      {"act-unread", kInFolderKey, "act-unread", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subject);
    TFiledMessage m = Deliver(Message({std::string("Subject: ") + c.subject}));
    ASSERT_FALSE(m.failed) << m.failure;
    EXPECT_EQ(FolderOf(m.outcome.key), c.folder);
    EXPECT_EQ(SubjectOf(m.outcome.key), c.storedSubject);
    EXPECT_EQ(UnreadOf(m.outcome.key), c.unread);
  }
}

TEST_F(Placement, DeleteEndsTheFilingAndCopiesStay) {
  const int64_t a = Folder("del copies");
  // Delete ends the rule's actions, so the move after it never runs, while the copy made before it
  // stays. Key 0 means no message was kept.
  Rule(kInFolderKey, "act-delete", {{raCopy, a, ""}, {raDelete, 0, ""}, {raMove, a, ""}});
  TFiledMessage m = Deliver(Message({"Subject: act-delete"}), "uid-del");
  ASSERT_FALSE(m.failed) << m.failure;
  EXPECT_TRUE(m.outcome.deleted);
  EXPECT_EQ(m.outcome.key, 0);
  ASSERT_EQ(m.outcome.copies.size(), 1u);
  EXPECT_EQ(FolderOf(m.outcome.copies[0]), a);
  EXPECT_EQ(channel.Count(), 0u);
}

TEST_F(Placement, TheLastFolderEnteredDecidesRecentlyReceived) {
  const int64_t quiet = Folder("quiet");
  const int64_t loud = Folder("loud");
  // Only "quiet" has DontAddToRR set. Mail that passes through it to "loud" is still recently
  // received, because the last folder entered decides.
  SetFolderOptions(quiet, "", false, true);
  Rule(kInFolderKey, "rr-pass", {{raMove, quiet, ""}});
  Rule(quiet, "rr-pass", {{raMove, loud, ""}});
  Rule(kInFolderKey, "rr-stay", {{raMove, quiet, ""}});
  TFiledMessage passed = Deliver(Message({"Subject: rr-pass"}));
  EXPECT_EQ(passed.outcome.folder, loud);
  EXPECT_TRUE(Dbi().RecentlyReceived().Contains(passed.outcome.key));
  TFiledMessage stayed = Deliver(Message({"Subject: rr-stay"}));
  EXPECT_EQ(stayed.outcome.folder, quiet);
  EXPECT_FALSE(Dbi().RecentlyReceived().Contains(stayed.outcome.key));
}

TEST_F(Placement, NewMailIsAnnouncedOncePerRunUnlessTheProgramIsHidden) {
  Deliver(Message({"Subject: first of the run"}));
  Deliver(Message({"Subject: second of the run"}));
  // announced counts calls to notifyNewMail: two messages in one run give one announcement.
  EXPECT_EQ(announced, 1);
  NewMailRunCounter() += 1;  // the transmitter resumed: a new run
  Deliver(Message({"Subject: first of the next run"}));
  EXPECT_EQ(announced, 2);
  announceEveryMail = true;
  Deliver(Message({"Subject: hidden 1"}));
  Deliver(Message({"Subject: hidden 2"}));
  // With announceEveryMail set, each of the two messages is announced, raising the count from 2 to
  // 4.
  EXPECT_EQ(announced, 4);
}

}  // namespace
}  // namespace velmor
