// Accounts: the stored forms of the id list and the send queue, the id
// bookkeeping, the account record with its security settings, and that the
// queue and the ids reach the store when they change (not only at exit).
#include "AccountFixture.h"

#include "comm/UIDList.h"

namespace velmor::test {
namespace {

std::string Int32(int32_t v) {
  std::string out;
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
  return out;
}
std::string Item(const std::string& uid, bool removed, int32_t key, int32_t itemLength = -1) {
  if (itemLength < 0) itemLength = static_cast<int32_t>(uid.size()) + 9;
  return Int32(itemLength) + std::string(1, removed ? 1 : 0) + Int32(key) + Int32(static_cast<int32_t>(uid.size())) + uid;
}

TEST(UIDListFormat, WritesTheDocumentedLayoutAndReadsItBack) {
  std::vector<TUIDItem> items{{"abc", false, false, 12}, {"x", false, true, 7}};
  const std::string blob = SaveUIDItems(items);
  EXPECT_EQ(blob, Int32(2) + Item("abc", false, 12) + Item("x", true, 7));
  EXPECT_EQ(LoadUIDItems(blob), items);
  EXPECT_EQ(SaveUIDItems({}), "");  // an empty list is zero bytes
}

TEST(UIDListFormat, DamagedOrOddBlobsReadWhatIsThere) {
  const std::string longUid(300, 'L');
  struct TCase {
    const char* name;
    std::string blob;
    std::vector<TUIDItem> want;
  } cases[] = {
      {"empty", "", {}},
      {"count cut", std::string("\x02\x00", 2), {}},
      {"negative count", Int32(-3) + Item("a", false, 1), {}},
      {"zero count", Int32(0) + Item("a", false, 1), {}},
      {"count larger than the items", Int32(5) + Item("a", false, 1), {{"a", false, false, 1}}},
      {"item cut in the middle", Int32(2) + Item("a", false, 1) + Item("bbbb", false, 2).substr(0, 10),
       {{"a", false, false, 1}}},
      {"item length beyond the blob", Int32(1) + Item("a", false, 1, 400), {}},
      {"extra bytes in an item are skipped", Int32(2) + Item("a", false, 1, 14) + "PAD!" + Item("b", false, 2),
       {{"a", false, false, 1}, {"b", false, false, 2}}},
      {"a long id keeps 254 bytes and the next item still reads", Int32(2) + Item(longUid, false, 3) + Item("n", false, 4),
       {{std::string(254, 'L'), false, false, 3}, {"n", false, false, 4}}},
      {"item length too small", Int32(1) + Int32(3) + "abc", {}},
      {"id length beyond its item", Int32(1) + Int32(10) + std::string(1, 0) + Int32(5) + Int32(50) + "z",
       {{"z", false, false, 5}}},
  };
  for (const TCase& c : cases) EXPECT_EQ(LoadUIDItems(c.blob), c.want) << c.name;
}

TEST(UIDList, KnownIdsAreSkippedOnceAndNewWhenListedTwice) {
  TUIDList list;
  list.Load(SaveUIDItems({{"known", false, false, 11}, {"gone", false, true, 12}}));
  list.ClearSeenFlags();
  EXPECT_TRUE(list.IsNewUID("fresh"));
  EXPECT_FALSE(list.IsNewUID("known"));
  EXPECT_TRUE(list.IsNewUID("known"));   // listed twice in one session
  EXPECT_FALSE(list.IsNewUID("gone"));
  EXPECT_FALSE(list.IsNewUID("gone"));   // removed: never new again
  EXPECT_TRUE(list.IsUIDRemoved("gone"));
  EXPECT_FALSE(list.IsUIDRemoved("KNOWN"));  // ids compare case-sensitively
}

TEST(UIDList, PendingIdsAreNotStoredAndPurgeDropsUnseenAndDeleted) {
  TUIDList list;
  list.Load(SaveUIDItems({{"a", false, false, 11}, {"b", false, false, 12}, {"c", false, false, 13}}));
  list.ClearSeenFlags();
  list.IsNewUID("a");
  list.IsNewUID("b");
  list.AddUID("new");
  list.AddUID("");  // not remembered
  // Handed to filing but not stored: a crash now must make it come again.
  EXPECT_EQ(LoadUIDItems(list.Save()).size(), 3u);
  EXPECT_TRUE(list.SetUIDMailKey("new", 40));
  EXPECT_FALSE(list.SetUIDMailKey("new", 41));  // nothing waits any more
  EXPECT_EQ(list.MailKeyOf("new"), 40);
  list.PurgeUIDs({"b"}, false);  // an incomplete walk forgets only what was deleted
  EXPECT_EQ(list.Items().size(), 3u);
  list.PurgeUIDs({}, true);
  std::vector<std::string> ids;
  for (const TUIDItem& i : list.Items()) ids.push_back(i.UID);
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "new"}));  // b deleted, c unseen
  EXPECT_TRUE(list.MarkRemovedByMailKey(40));
  EXPECT_TRUE(list.IsUIDRemoved("new"));
}

TEST(UIDList, WaitingForKeysEndsWhenFilingAnswers) {
  TUIDList list;
  list.AddUID("one");
  list.AddUID("two");
  std::thread filing([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    list.SetUIDMailKey("one", 21);
    list.MarkFilingFailed("two");  // not stored: it stays queued for filing
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  EXPECT_EQ(list.WaitForMailKeys({"one", "two"}, deadline, {}), std::vector<std::string>{"one"});
  filing.join();
  list.ClearSeenFlags();
  EXPECT_FALSE(list.IsNewUID("two"));  // not downloaded again while filing holds it
  EXPECT_EQ(list.MailKeyOf("two"), 0);  // nor deleted on the server
  EXPECT_TRUE(LoadUIDItems(list.Save()).size() == 1);  // and not stored: a restart downloads it again
}

class AccountRecordTest : public AccountFixture {};

TEST_F(AccountRecordTest, EverySettingRoundTripsAndSecurityDefaultsToTlsRequired) {
  TAccountSettings s;
  s.RealName = "Ann Example";
  s.EMailAccount = "ann@example.org";
  s.DefSig = "Work";
  s.POP3Server = "pop.example.org";
  s.POP3Port = "1110";
  s.POP3UserName = "ann";
  s.POP3Password = "pop secret";
  s.POP3AskPassword = true;
  s.MaxDownloadSize = 250;
  s.LeaveMsgsOnServer = true;
  s.DeleteAfterRemove = false;
  s.DisableAPOPAuth = false;
  s.SMTPServer = "smtp.example.org";
  s.SMTPPort = "1025";
  s.SMTPUserName = "ann-smtp";
  s.SMTPPassword = "smtp secret";
  s.SMTPAskPassword = true;
  s.CheckBeforeSend = true;
  s.NoAutoComm = true;
  s.NoManualComm = true;
  s.POP3Security = TSecurity::StartTls;
  s.SMTPSecurity = TSecurity::None;
  s.CAFile = "/etc/test-ca.pem";
  s.POP3Fingerprint = "AB:CD";
  s.SMTPFingerprint = "EF:01";
  s.SortOrder = 5;
  TAccountPtr a = AddAccount(s);
  ASSERT_TRUE(a);
  s.RecKey = a->RecKey();
  TAccountSettings read = a->Settings();
  EXPECT_EQ(read.RealName, s.RealName);
  EXPECT_EQ(read.POP3Password, s.POP3Password);
  EXPECT_EQ(read.MaxDownloadSize, 250);
  EXPECT_TRUE(read.LeaveMsgsOnServer && read.POP3AskPassword && read.SMTPAskPassword && read.CheckBeforeSend &&
              read.NoAutoComm && read.NoManualComm);
  EXPECT_FALSE(read.DeleteAfterRemove || read.DisableAPOPAuth);
  EXPECT_EQ(read.POP3Security, TSecurity::StartTls);
  EXPECT_EQ(read.SMTPSecurity, TSecurity::None);
  EXPECT_EQ(std::tie(read.SMTPServer, read.SMTPPort, read.SMTPUserName, read.SMTPPassword, read.CAFile,
                     read.POP3Fingerprint, read.SMTPFingerprint, read.POP3Port, read.DefSig),
            std::tie(s.SMTPServer, s.SMTPPort, s.SMTPUserName, s.SMTPPassword, s.CAFile, s.POP3Fingerprint,
                     s.SMTPFingerprint, s.POP3Port, s.DefSig));
  // The security settings are the tags after the classic ones; empty means "TLS required".
  EXPECT_EQ(StoredBlob(s.RecKey, fld::SMTPSecurity), "none");
  TAccountPtr plain = AddAccount(TAccountSettings{.EMailAccount = "b@example.org"});
  EXPECT_EQ(StoredBlob(plain->RecKey(), fld::POP3Security), "");
  EXPECT_EQ(plain->Settings().POP3Security, TSecurity::Required);
}

TEST_F(AccountRecordTest, QueueIsStoredOnEveryChangeNotOnlyWhenTheAccountGoes) {
  TAccountPtr a = AddAccount(TAccountSettings{.RealName = "Queue", .EMailAccount = "q@example.org"});
  const int64_t folder = NewFolder("queue");
  const int64_t k1 = QueueMail(*a, folder, "x@example.org", "one");
  const int64_t k2 = QueueMail(*a, folder, "x@example.org", "two");
  // The account object is still alive: a crash now must not lose the queue.
  EXPECT_EQ(LoadKeysFromStream(StoredBlob(a->RecKey(), fld::EMailsToSend)), (std::vector<int64_t>{k1, k2}));
  EXPECT_TRUE(a->UnqueueMail(k1));
  EXPECT_EQ(LoadKeysFromStream(StoredBlob(a->RecKey(), fld::EMailsToSend)), std::vector<int64_t>{k2});
  EXPECT_FALSE(a->UnqueueMail(k1));
  // The mail itself waits with Unsend set.
  ASSERT_TRUE(Dbi().TblEMail.Locate(k2));
  EXPECT_TRUE(Dbi().TblEMail.FieldByName(fld::Unsend).AsBoolean());
  EXPECT_EQ(Dbi().TblEMail.FieldByName(fld::Sender).AsString(), "Queue <q@example.org>");
}

TEST_F(AccountRecordTest, FiledIdsAreStoredAtOnceAndEditingKeepsQueueAndIds) {
  TAccountPtr a = AddAccount(TAccountSettings{.RealName = "Ids", .EMailAccount = "ids@example.org"});
  a->UIDs().AddUID("u1");
  EXPECT_EQ(StoredBlob(a->RecKey(), fld::UIDList), "");  // not stored yet: nothing to remember
  a->SetUIDMailKey("u1", 77);  // the analyzer stored it
  EXPECT_EQ(LoadUIDItems(StoredBlob(a->RecKey(), fld::UIDList)), (std::vector<TUIDItem>{{"u1", false, false, 77}}));
  a->QueueMail(99);
  // The accounts dialog saves and reloads without the queues: the objects stay.
  TMTable& t = AccountTable();
  ASSERT_TRUE(t.Locate(a->RecKey()));
  t.Edit();
  t.FieldByName(fld::RealName).SetAsString("Renamed");
  t.Post();
  Accounts().ReloadAccounts(t, false);
  TAccountPtr again = Accounts().FindByKey(a->RecKey());
  EXPECT_EQ(again.get(), a.get());
  EXPECT_EQ(again->Settings().RealName, "Renamed");
  EXPECT_EQ(again->EMailsToSend().Items(), std::vector<int64_t>{99});
  EXPECT_EQ(again->UIDs().MailKeyOf("u1"), 77);
  EXPECT_EQ(Accounts().Find("renamed").get(), a.get());
  // Deleting the mail for good marks the id removed and stores it.
  Accounts().MarkRemovedMail(77);
  EXPECT_TRUE(LoadUIDItems(StoredBlob(a->RecKey(), fld::UIDList)).at(0).Removed);
  // A fresh program start reads both back.
  TAccountList fresh(Writer());
  fresh.ReloadAccounts(t, true);
  TAccountPtr loaded = fresh.FindByKey(a->RecKey());
  EXPECT_EQ(loaded->EMailsToSend().Items(), std::vector<int64_t>{99});
  EXPECT_TRUE(loaded->UIDs().IsUIDRemoved("u1"));
}

TEST_F(AccountRecordTest, MailWaitingToBeSentIsQueuedAgainOnItsSendersAccount) {
  TAccountSettings first;
  first.EMailAccount = "requeue-one@example.org";
  TAccountSettings second;
  second.RealName = "Two";
  second.EMailAccount = "Requeue-Two@example.org";
  TAccountPtr one = AddAccount(first), two = AddAccount(second);
  const int64_t folder = NewFolder("Requeue");
  const int64_t queued = QueueMail(*one, folder, "a@example.org", "still queued");
  // As after a crash between storing the mail and storing its queue entry.
  const int64_t lost = QueueMail(*two, folder, "b@example.org", "lost from the queue");
  ASSERT_TRUE(two->UnqueueMail(lost));
  const int64_t draft = QueueMail(*two, folder, "c@example.org", "a draft", true);
  ASSERT_TRUE(two->UnqueueMail(draft));

  // (Mail left waiting by the suite's other tests may be queued too.)
  EXPECT_GE(RequeueUnsentMail(Accounts(), Db()), 2u);
  EXPECT_EQ(one->EMailsToSend().Items(), std::vector<int64_t>{queued});
  EXPECT_EQ(two->EMailsToSend().Items(), (std::vector<int64_t>{lost, draft}));
  // Nothing is queued twice.
  EXPECT_EQ(RequeueUnsentMail(Accounts(), Db()), 0u);
}

}  // namespace
}  // namespace velmor::test
