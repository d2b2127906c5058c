// Mail retrieval against the scripted POP3 server: nothing is deleted on the
// server before it is stored, oversized mail is left alone, ids are forgotten
// only after a complete session, and a session broken off at any point loses
// nothing and stores nothing twice.
#include "TransmitterFixture.h"

namespace velmor::test {
namespace {

class RetrieverTest : public TransmitterFixture {
protected:
  void Fill(int n) {
    for (int i = 1; i <= n; ++i)
      script->mailbox.push_back({"uid-" + std::to_string(i), ScriptMail("m" + std::to_string(i), "Mail " + std::to_string(i))});
  }
  int Dele() const {
    int n = 0;
    for (const std::string& c : script->commands) n += c.rfind("DELE", 0) == 0;
    return n;
  }
  void ExpectEachStoredOnce(int n) {
    for (int i = 1; i <= n; ++i) EXPECT_EQ(Stored("Mail " + std::to_string(i)), 1) << "Mail " << i;
  }
};

TEST_F(RetrieverTest, DeletesOnTheServerOnlyWhatFilingStored) {
  Fill(3);
  TAccountPtr a = Pop3Account("store-first", false);
  failFiling = {"uid-2"};
  TRetrieveCounts c = Fetch(a);
  EXPECT_EQ(c.Downloaded, 3);
  EXPECT_EQ(c.Filed, 2);
  EXPECT_EQ(c.Deleted, 2);
  ASSERT_EQ(script->mailbox.size(), 1u);  // the one filing could not store stays
  EXPECT_EQ(script->mailbox[0].uid, "uid-2");
  // Every DELE came after the last RETR.
  size_t lastRetr = 0, firstDele = script->commands.size();
  for (size_t i = 0; i < script->commands.size(); ++i) {
    if (script->commands[i].rfind("RETR", 0) == 0) lastRetr = i;
    if (script->commands[i].rfind("DELE", 0) == 0) firstDele = std::min(firstDele, i);
  }
  EXPECT_LT(lastRetr, firstDele);
  EXPECT_NE(ErrorTexts().find("filing failed in the test"), std::string::npos);
  // Filing stores it later: the next session deletes it without downloading.
  RefileKept();
  c = Fetch(a);
  EXPECT_EQ(c.Downloaded, 0);
  EXPECT_EQ(c.Deleted, 1);
  EXPECT_TRUE(script->mailbox.empty());
  ExpectEachStoredOnce(3);
}

TEST_F(RetrieverTest, AMessageTheServerListsNoIdForIsDeletedOnceStored) {
  Fill(2);
  script->mailbox[0].uid.clear();
  TAccountPtr a = Pop3Account("no-id", false);
  TRetrieveCounts c = Fetch(a);
  EXPECT_EQ(c.Downloaded, 2);
  EXPECT_EQ(c.Filed, 2);
  EXPECT_EQ(c.Deleted, 2);
  EXPECT_TRUE(script->mailbox.empty());
  // The id made up for the session is not remembered.
  for (const TUIDItem& i : a->UIDs().Items()) EXPECT_EQ(i.UID.find('\x01'), std::string::npos);
  ExpectEachStoredOnce(2);
}

TEST_F(RetrieverTest, SlowFilingKeepsTheServerCopyUntilAStoredKeyExists) {
  Fill(2);
  TAccountPtr a = Pop3Account("slow", false);
  transmitter->SetFilingWait(std::chrono::milliseconds(100));
  holdFiling = true;
  transmitter->AddJob(a, false, true);
  transmitter->Wait([] { Pump(); });
  EXPECT_EQ(retrieved.Downloaded, 2);
  EXPECT_EQ(retrieved.Deleted, 0);
  EXPECT_EQ(script->mailbox.size(), 2u);
  holdFiling = false;
  filing->Wait([] { Pump(); });
  // Stored now: the next session deletes them without downloading again.
  TRetrieveCounts c = Fetch(a);
  EXPECT_EQ(c.Downloaded, 0);
  EXPECT_EQ(c.Deleted, 2);
  EXPECT_TRUE(script->mailbox.empty());
  ExpectEachStoredOnce(2);
}

TEST_F(RetrieverTest, OversizedMailIsSkippedAndReportedNeverDeletedUnseen) {
  script->mailbox.push_back({"small", std::string(102400 - 2, 'a') + "\r\n"});  // exactly 100 K
  script->mailbox.push_back({"big", std::string(102401 - 2, 'b') + "\r\n"});    // 1 byte over
  TAccountPtr a = Pop3Account("limit", false);
  TAccountSettings s = a->Settings();
  TMTable& t = AccountTable();
  ASSERT_TRUE(t.Locate(a->RecKey()));
  t.Edit();
  t.FieldByName(fld::MaxDownloadSize).SetAsInteger(100);
  t.Post();
  Accounts().ReloadAccounts(t, false);
  TRetrieveCounts c = Fetch(a);
  EXPECT_EQ(c.Downloaded, 1);
  EXPECT_EQ(c.Skipped, 1);
  ASSERT_EQ(script->mailbox.size(), 1u);
  EXPECT_EQ(script->mailbox[0].uid, "big");
  EXPECT_NE(ErrorTexts().find("larger than the download limit of 100 KB"), std::string::npos) << ErrorTexts();
}

// The fault matrix: a session broken off in RETR of each message, at each
// DELE, or with "-ERR" to QUIT, then a clean session. Whatever happened, the
// server ends empty and each message is stored exactly once.
TEST_F(RetrieverTest, ASessionBrokenOffAnywhereLosesNothingAndStoresNothingTwice) {
  const int n = 3;
  // One command at a time, and with RETR and DELE pipelined.
  for (int fault = 0; fault < 2 * (2 * n + 1); ++fault) {
    const bool pipelined = fault >= 2 * n + 1;
    SCOPED_TRACE("fault " + std::to_string(fault));
    folder = NewFolder("fault" + std::to_string(fault));
    script = std::make_shared<TPop3Script>();
    script->pipelining = pipelined;
    Fill(n);
    TAccountPtr a = Pop3Account("fault" + std::to_string(fault), false);
    const int kind = fault % (2 * n + 1);
    if (kind < n)
      script->dropInRetrOf = kind + 1;
    else if (kind < 2 * n)
      script->dropAtDeleOf = kind - n + 1;
    else
      script->errOnQuit = true;
    reports.clear();
    Fetch(a);
    EXPECT_FALSE(reports.empty());  // the break is reported
    if (kind == 2 * n) {
      EXPECT_NE(ErrorTexts().find("could not commit"), std::string::npos) << ErrorTexts();
    }
    script->dropInRetrOf = script->dropAtDeleOf = 0;
    script->errOnQuit = false;
    Fetch(a);
    EXPECT_TRUE(script->mailbox.empty());
    ExpectEachStoredOnce(n);
    EXPECT_EQ(script->commandsAhead > 0, pipelined);
  }
}

TEST_F(RetrieverTest, LeftOnServerIdsSurviveAnIncompleteWalk) {
  Fill(3);
  TAccountPtr a = Pop3Account("leave", true);
  EXPECT_EQ(Fetch(a).Downloaded, 3);
  EXPECT_EQ(Fetch(a).Downloaded, 0);  // leave on server: no duplicates
  // A session that breaks off after the first message is listed, with a new
  // message in front: the ids not reached must not be forgotten.
  script->mailbox.insert(script->mailbox.begin(), {"uid-0", ScriptMail("m0", "Mail 0")});
  script->dropInRetrOf = 1;
  Fetch(a);
  script->dropInRetrOf = 0;
  EXPECT_EQ(Fetch(a).Downloaded, 1);  // only the new one
  EXPECT_EQ(script->mailbox.size(), 4u);
  ExpectEachStoredOnce(3);
  EXPECT_EQ(Stored("Mail 0"), 1);
  EXPECT_EQ(Dele(), 0);
}

TEST_F(RetrieverTest, AnIdListedTwiceIsDownloadedOncePerMessage) {
  script->mailbox.push_back({"same", ScriptMail("d1", "Twin 1")});
  script->mailbox.push_back({"same", ScriptMail("d2", "Twin 2")});
  TAccountPtr a = Pop3Account("twins", true);
  EXPECT_EQ(Fetch(a).Downloaded, 2);
  EXPECT_EQ(Fetch(a).Downloaded, 0);
  EXPECT_EQ(Stored("Twin 1"), 1);
  EXPECT_EQ(Stored("Twin 2"), 1);
}

TEST_F(RetrieverTest, DeleteAfterRemoveDeletesTheServerCopyOfMailDeletedForGood) {
  Fill(2);
  TAccountPtr a = Pop3Account("dar", true);  // DeleteAfterRemove is on by default
  Fetch(a);
  const int64_t key = a->UIDs().MailKeyOf("uid-1");
  ASSERT_NE(key, 0);
  Accounts().MarkRemovedMail(key);
  TRetrieveCounts c = Fetch(a);
  EXPECT_EQ(c.Deleted, 1);
  ASSERT_EQ(script->mailbox.size(), 1u);
  EXPECT_EQ(script->mailbox[0].uid, "uid-2");
}

TEST_F(RetrieverTest, WrongPasswordAndCancelInAStalledReply) {
  Fill(1);
  TAccountPtr a = Pop3Account("wrong", false);
  script->password = "other";
  Fetch(a);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports[0].error.Kind, kErrLoginRefused);
  EXPECT_EQ(reports[0].text, "Username or password incorrect");
  // A stalled reply ends with Cancel, without an error and without a loss.
  script->password = "secret";
  script->stallInRetr = true;
  reports.clear();
  transmitter->AddJob(a, false, true);
  ASSERT_TRUE(Gui().PumpUntil([&] { return std::count(script->commands.begin(), script->commands.end(), "RETR 1") > 0; },
                              std::chrono::seconds(20)));
  transmitter->Cancel();
  transmitter->Wait([] { Pump(); });
  EXPECT_TRUE(reports.empty()) << ErrorTexts();
  EXPECT_EQ(script->mailbox.size(), 1u);
  EXPECT_EQ(kinds.back(), pkRunEnded);
}

}  // namespace
}  // namespace velmor::test
