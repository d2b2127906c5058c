// The whole road against the real servers: a mail composed and queued here,
// sent through Postfix, delivered into the Maildir Dovecot serves, fetched,
// filed by the analyzer and found in the store with its attachment; leaving
// mail on the server across fetches; deleting the server copy of mail deleted
// here for good; a fetch cancelled in the middle; a wrong password.
#include "AccountFixture.h"
#include "support/ServerFixture.h"

#include "comm/Transmitter.h"
#include "filing/MailAnalyzer.h"

namespace velmor::test {
namespace {

class LoopTest : public AccountFixture {
protected:
  void SetUp() override {
    // The analyzer files what the transmitter stores. The transmitter's callback wakes it after
    // mail has been received.
    analyzer = std::make_unique<TEMailAnalyzer>(Dbi(), Gui(), TEMailAnalyzer::THooks{});
    // The callback captures this and reaches analyzer, so the analyzer must exist for as long as
    // the transmitter does.
    transmitter = std::make_unique<TTransmitter>(Gui(), Dbi(), [this] { analyzer->Wake(); });
    transmitter->OnError = [this](const TEMailAccount*, const TCommError&, const std::string& text) {
      errors.push_back(text);
    };
    transmitter->OnProgress = [this](const TEMailAccount*, const TCommProgress& p) {
      // Only POP3 receiving progress is kept. lastNumber is the number of the message being
      // received, which the cancel test waits on.
      if (p.Kind == pkPop3Receiving) lastNumber = p.Number;
    };
    transmitter->OnRetrieved = [this](const TEMailAccount*, const TRetrieveCounts& c) { retrieved = c; };
    transmitter->OnSent = [this](const TEMailAccount*, const TSendCounts& c) { sent = c; };
  }
  void TearDown() override {
    // The transmitter goes first because its wake callback calls into the analyzer. The final Pump
    // then handles whatever the two posted to the GUI while shutting down.
    transmitter.reset();
    analyzer.reset();
    Pump();
  }

  TAccountPtr ServerAccount(const TMailServers& servers, const std::string& name, bool leave) {
    TAccountSettings s;
    s.RealName = name;
    s.EMailAccount = servers.user + "@localhost";
    // TlsHost, not Host, because the server certificate matches that name. Connecting by address
    // fails the name check, as the certificate test shows.
    s.POP3Server = servers.TlsHost();
    s.POP3Port = std::to_string(servers.pop3Port);
    s.POP3UserName = servers.user;
    s.POP3Password = servers.password;
    s.SMTPServer = servers.TlsHost();
    s.SMTPPort = std::to_string(servers.smtpPort);
    s.CAFile = servers.caFile;  // TLS required (the default): STLS and STARTTLS
    s.LeaveMsgsOnServer = leave;
    // With this set, mail removed here for good has its server copy deleted on a later fetch.
    s.DeleteAfterRemove = true;
    return AddAccount(s);
  }
  // The counters are reset first, so each call reports only its own job.
  void Run(const TAccountPtr& a, bool send, bool check) {
    errors.clear();
    retrieved = {};
    sent = {};
    transmitter->AddJob(a, send, check);
    // The transmitter is waited for before the analyzer, since the analyzer is only woken once the
    // transmitter has stored mail. Both waits keep pumping the GUI so their callbacks get
    // delivered.
    transmitter->Wait([] { Pump(); });
    analyzer->Wait([] { Pump(); });
    Pump();
  }
  // The keys of stored mail with this subject (all folders).
  std::vector<int64_t> WithSubject(const std::string& subject) {
    // Every record is scanned and the subject compared exactly, so a message filed twice shows up
    // as two keys.
    TMTable t(Db(), TStoreFile::Mail, rtMail, rtMail);
    DeclareMailFields(t);
    t.Open();
    std::vector<int64_t> keys;
    for (; !t.Eof(); t.Next())
      if (t.FieldByName(fld::Subject).AsString() == subject) keys.push_back(t.RecKey());
    return keys;
  }
  static std::string Message(const std::string& subject) {
    // The Message-ID is built from the subject, so every test message has a distinct one.
    return "From: other@example.org\r\nTo: testuser@localhost\r\nSubject: " + subject + "\r\nMessage-ID: <" +
           subject + "@example.org>\r\n\r\nText of " + subject + "\r\n";
  }

  std::unique_ptr<TEMailAnalyzer> analyzer;
  std::unique_ptr<TTransmitter> transmitter;
  std::vector<std::string> errors;
  std::atomic<int64_t> lastNumber{0};
  TRetrieveCounts retrieved;
  TSendCounts sent;
};

TEST_F(LoopTest, ComposedMailGoesThroughPostfixAndDovecotIntoTheStore) {
  VELMOR_USE_MAIL_SERVERS(servers);
  servers.ClearMailbox();
  TAccountPtr a = ServerAccount(servers, "Loop User", false);
  TOutgoingMail m;
  m.To = servers.user + "@localhost";
  m.Subject = "Full loop";
  // The second line begins with a dot, so the text has to survive dot-stuffing on the way out
  // through SMTP and dot-unstuffing on the way back through POP3.
  m.Text = "Hello through the servers\r\n.a line with a dot\r\n";
  // The length 12 is given explicitly because the bytes start with NUL, and construction from a
  // plain C string would stop there. Counted: 3 control bytes, a space, "binary", CR and LF make
  // 12.
  m.Attachments.push_back({"data.bin", std::string("\x00\x01\x02 binary\r\n", 12)});
  const int64_t key = StoreMailToSend(Dbi().TblEMail, *Dbi().Main.tblAttachments, *a, m);
  Run(a, true, false);
  // errors[0] is only evaluated when the assertion fails, that is when the vector is not empty.
  ASSERT_TRUE(errors.empty()) << errors[0];
  EXPECT_EQ(sent.Sent, 1);
  ASSERT_TRUE(Dbi().TblEMail.Locate(key));
  EXPECT_FALSE(Dbi().TblEMail.FieldByName(fld::Unsend).AsBoolean());
  EXPECT_TRUE(a->EMailsToSend().Items().empty());
  // Sending only hands the mail to Postfix, so the test waits until delivery has put it in the
  // Maildir before fetching.
  ASSERT_EQ(servers.WaitForMessages(1).size(), 1u);

  Run(a, false, true);
  ASSERT_TRUE(errors.empty()) << errors[0];
  EXPECT_EQ(retrieved.Downloaded, 1);
  EXPECT_EQ(retrieved.Filed, 1);
  // The account does not leave mail on the server, so the downloaded copy is deleted there. The
  // mailbox is then empty and the UID list of the account is empty too.
  EXPECT_EQ(retrieved.Deleted, 1);
  EXPECT_TRUE(servers.MailboxFiles().empty());
  std::vector<int64_t> keys = WithSubject("Full loop");
  ASSERT_EQ(keys.size(), 2u);  // the sent mail and the received copy
  // The received copy is whichever of the two keys is not the sent mail's.
  const int64_t received = keys[0] == key ? keys[1] : keys[0];
  ASSERT_TRUE(Dbi().TblEMail.Locate(received));
  EXPECT_NE(Dbi().TblEMail.FieldByName(fld::Text).AsString().find(".a line with a dot"), std::string::npos);
  EXPECT_TRUE(Dbi().TblEMail.FieldByName(fld::Attachments).AsBoolean());
  EXPECT_EQ(a->UIDs().Items().size(), 0u);  // deleted on the server: forgotten
}

TEST_F(LoopTest, LeftOnServerTwoFetchesNoDuplicatesThenDeleteAfterRemove) {
  VELMOR_USE_MAIL_SERVERS(servers);
  servers.ClearMailbox();
  servers.AddMessages({Message("Leave 1"), Message("Leave 2")});
  TAccountPtr a = ServerAccount(servers, "Leave User", true);
  Run(a, false, true);
  ASSERT_TRUE(errors.empty()) << errors[0];
  EXPECT_EQ(retrieved.Downloaded, 2);
  Run(a, false, true);
  // The second fetch finds both UIDs already known, so nothing is downloaded. Because the account
  // leaves mail on the server, nothing is deleted either.
  EXPECT_EQ(retrieved.Downloaded, 0);
  EXPECT_EQ(retrieved.Deleted, 0);
  ASSERT_EQ(WithSubject("Leave 1").size(), 1u);
  EXPECT_EQ(WithSubject("Leave 2").size(), 1u);
  EXPECT_EQ(servers.MailboxFiles().size(), 2u);
  // Deleted here for good: the next fetch deletes the server copy.
  Accounts().MarkRemovedMail(WithSubject("Leave 1")[0]);
  // Only the removed message is deleted on the server. The other stays, and nothing is downloaded
  // again.
  Run(a, false, true);
  EXPECT_EQ(retrieved.Deleted, 1);
  EXPECT_EQ(retrieved.Downloaded, 0);
  EXPECT_EQ(servers.MailboxFiles().size(), 1u);
}

TEST_F(LoopTest, AFetchCancelledInTheMiddleLosesNothingAndStoresNothingTwice) {
  VELMOR_USE_MAIL_SERVERS(servers);
  servers.ClearMailbox();
  std::vector<std::string> messages;
  for (int i = 1; i <= 40; ++i) messages.push_back(Message("Cut " + std::to_string(i)));
  servers.AddMessages(messages);
  TAccountPtr a = ServerAccount(servers, "Cut User", false);
  lastNumber = 0;
  transmitter->AddJob(a, false, true);
  // The wait allows up to 60 seconds for the progress number to reach 10, so the cancel lands
  // partway through the 40 messages.
  Gui().PumpUntil([&] { return lastNumber >= 10; }, std::chrono::seconds(60));
  transmitter->Cancel();
  transmitter->Wait([] { Pump(); });
  analyzer->Wait([] { Pump(); });
  // Deletions in a POP3 session take effect only with QUIT, which the cancelled session never
  // sends. All 40 therefore remain on the server even though some were already stored.
  EXPECT_EQ(servers.MailboxFiles().size(), 40u);  // nothing deleted by the cancelled session
  // A complete fetch must now store the messages the cancelled one did not reach, skip the ones it
  // did, and delete all 40 on the server.
  Run(a, false, true);
  ASSERT_TRUE(errors.empty()) << errors[0];
  EXPECT_TRUE(servers.MailboxFiles().empty());
  for (int i = 1; i <= 40; ++i) EXPECT_EQ(WithSubject("Cut " + std::to_string(i)).size(), 1u) << i;
}

TEST_F(LoopTest, WrongPasswordIsReportedAsSuch) {
  VELMOR_USE_MAIL_SERVERS(servers);
  TAccountPtr a = ServerAccount(servers, "Wrong User", true);
  // The session password replaces the saved one for this run only, so the server refuses the
  // login.
  a->SetSessionPOP3Password("not the password");
  Run(a, false, true);
  ASSERT_EQ(errors.size(), 1u);
  // Exactly one error is reported, and its text is the login-refused one rather than a generic
  // command error.
  EXPECT_EQ(errors[0], "Username or password incorrect");
}

// As a new user would: velmorctl init, account add (the password from the
// environment), compose with an attachment, send, fetch.
TEST(LoopVelmorctl, AccountComposeSendFetch) {
  VELMOR_USE_MAIL_SERVERS(servers);
  servers.ClearMailbox();
  TTempDir tmp;
  const std::string data = tmp.File("data");
  // Every call gets the program path, the data directory and the store password prepended. The
  // account password reaches the program only through the environment.
  auto ctl = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {VELMORCTL_PATH, "--data", data, "--password", "store pw"});
    return RunProgram(args, {}, {"VELMOR_ACCOUNT_PASSWORD=" + servers.password});
  };
  ASSERT_EQ(ctl({"init"}).status, 0);
  const std::string host = servers.TlsHost();
  TRunResult r = ctl({"account", "add", "New User", "--address", servers.user + "@localhost", "--pop3",
                      host + ":" + std::to_string(servers.pop3Port), "--smtp", host + ":" + std::to_string(servers.smtpPort),
                      "--login", servers.user, "--security", "required", "--ca-file", servers.caFile});
  ASSERT_EQ(r.status, 0) << r.err;
  r = ctl({"account", "list"});
  // The listing must say that a password is saved without printing it.
  EXPECT_EQ(r.out.find(servers.password), std::string::npos);  // never shown
  EXPECT_NE(r.out.find("password saved"), std::string::npos) << r.out;
  WriteFile(tmp.File("body.txt"), "Hello from the command line\n");
  WriteFile(tmp.File("att.txt"), "attached file\n");
  r = ctl({"compose", "--account", "New User", "--to", servers.user + "@localhost", "--subject", "From velmorctl",
           "--body-file", tmp.File("body.txt"), "--attach", tmp.File("att.txt")});
  ASSERT_EQ(r.status, 0) << r.err;
  r = ctl({"send"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("New User: sent 1"), std::string::npos) << r.out;
  ASSERT_EQ(servers.WaitForMessages(1).size(), 1u);
  r = ctl({"fetch", "--account", "New User"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The fetch summary is checked word for word. It reports one message downloaded, filed and
  // deleted on the server.
  EXPECT_NE(r.out.find("New User: downloaded 1, filed 1, deleted on the server 1"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace velmor::test
