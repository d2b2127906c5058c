// The transmitter: runs with accounts that do not receive or send, password
// prompts (answered, cancelled), a job that throws is reported and the next
// job still runs, StopCommunication keeps jobs queued, and the error and
// progress texts.
#include "TransmitterFixture.h"

namespace velmor::test {
namespace {

class TransmitterTest : public TransmitterFixture {};

TEST_F(TransmitterTest, AccountWithoutServersCompletesWithStartAndEndOnly) {
  TAccountPtr a = AddAccount(TAccountSettings{.RealName = "Idle", .EMailAccount = "idle@example.org"});
  RunJob(a, true, true);
  EXPECT_EQ(kinds, (std::vector<int>{pkRunStarted, pkRunEnded}));
  EXPECT_TRUE(reports.empty()) << ErrorTexts();
  EXPECT_TRUE(transmitter->IsIdle());
}

TEST_F(TransmitterTest, PromptedPasswordIsUsedAndACancelledPromptSkipsSilently) {
  script->mailbox.push_back({"p1", ScriptMail("p1", "Prompted")});
  TAccountPtr a = Pop3Account("prompt", true);
  TMTable& t = AccountTable();
  ASSERT_TRUE(t.Locate(a->RecKey()));
  t.Edit();
  t.FieldByName(fld::POP3AskPassword).SetAsBoolean(true);
  t.FieldByName(fld::POP3Password).SetAsString("");
  t.Post();
  Accounts().ReloadAccounts(t, false);
  std::vector<std::string> asked;
  transmitter->OnAskPassword = [&](const std::string& server, const std::string& user) -> std::optional<std::string> {
    asked.push_back(server + "/" + user);
    return std::nullopt;  // cancelled
  };
  EXPECT_EQ(Fetch(a).Downloaded, 0);
  EXPECT_TRUE(reports.empty()) << ErrorTexts();
  EXPECT_TRUE(script->commands.empty());  // no connection at all
  transmitter->OnAskPassword = [&](const std::string&, const std::string&) -> std::optional<std::string> {
    return std::string("secret");
  };
  EXPECT_EQ(Fetch(a).Downloaded, 1);
  EXPECT_EQ(asked, std::vector<std::string>{"pop.test/prompt"});
  // The prompted password lives in the account object only.
  EXPECT_EQ(StoredBlob(a->RecKey(), fld::POP3Password), "");
  // The trace never holds it.
  for (const std::string& c : script->commands) EXPECT_EQ(c.find("secret"), std::string::npos) << c;
}

// A writer whose queue writes fail: the send part throws while it chooses
// its batch (a queued key of a vanished mail is dropped and stored).
class TFailingWriter final : public IAccountRecordWriter {
public:
  void WriteBlob(int64_t, const char*, const std::string&) override {
    throw EStoreError("disk full", "WriteBlob");
  }
};

TEST_F(TransmitterTest, AJobThatThrowsIsReportedAndTheNextJobRuns) {
  TFailingWriter failing;
  auto broken = std::make_shared<TEMailAccount>(failing);
  TMTable& t = AccountTable();
  TAccountPtr ok = Pop3Account("after", true);
  ASSERT_TRUE(t.Locate(ok->RecKey()));
  broken->LoadFromTable(t, true);
  script->mailbox.push_back({"n1", ScriptMail("n1", "Next job")});
  // Queued by hand (the store write would fail): a key of no mail.
  const_cast<TThreadChannel<int64_t>&>(broken->EMailsToSend()).Push(999999);
  TAccountSettings s = broken->Settings();
  ASSERT_TRUE(t.Locate(ok->RecKey()));
  t.Edit();
  t.FieldByName(fld::SMTPServer).SetAsString("smtp.test");
  t.Post();
  broken->LoadFromTable(t, false);
  transmitter->AddJob(broken, true, false);
  transmitter->AddJob(ok, false, true);
  transmitter->Wait([] { Pump(); });
  filing->Wait([] { Pump(); });
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports[0].error.Kind, kErrSmtpException);
  EXPECT_EQ(reports[0].text, "An error was detected for server smtp.test: disk full");
  EXPECT_EQ(retrieved.Downloaded, 1);  // the next job ran
  EXPECT_EQ(Stored("Next job"), 1);
}

TEST_F(TransmitterTest, StopCommunicationKeepsJobsQueuedUntilTheNextWake) {
  script->mailbox.push_back({"s1", ScriptMail("s1", "Stopped")});
  TAccountPtr a = Pop3Account("stop", true);
  StopCommunication() = true;
  transmitter->AddJob(a, false, true);
  transmitter->Wait([] { Pump(); });
  EXPECT_TRUE(kinds.empty());
  EXPECT_TRUE(script->commands.empty());
  StopCommunication() = false;
  EXPECT_EQ(Fetch(a).Downloaded, 1);  // the queued job, then the new one finds nothing new
  EXPECT_EQ(Stored("Stopped"), 1);
}

TEST(TransmitterTexts, ErrorAndProgressTexts) {
  struct TCase {
    TCommError error;
    std::string text;
  } cases[] = {
      {{kErrLoginRefused, 500}, "Username or password incorrect"},
      {{kErrPop3NotFound, 11001}, "Server pop.x was not found"},
      {{kErrPop3NotResponding, 10060}, "Server pop.x is not responding"},
      {{kErrPop3Lost, 10054}, "Connection with server pop.x is lost"},
      {{kErrPop3Exception, 0, "boom"}, "An error was detected for server pop.x: boom"},
      {{kErrSmtpNotFound, 11001}, "Server smtp.x was not found"},
      {{kErrSmtpRelay, 550}, "Relays not allowed for your account"},
      {{kErrSmtpLost, 10054}, "Connection with server smtp.x is lost"},
      {{kErrUnknown, 10004}, "Unknown error (code 10004)"},
      {{kNoticeSmtp, 550, "the recipient a@b was refused: 550 no"}, "Server smtp.x: the recipient a@b was refused: 550 no"},
  };
  for (const TCase& c : cases) EXPECT_EQ(TransmitterErrorText(c.error, "pop.x", "smtp.x"), c.text);
  EXPECT_EQ(ProgressTexts({pkPop3Started}, "pop.x", "").HostName, "Receiving EMail from pop.x");
  EXPECT_EQ(ProgressTexts({pkPop3Receiving, 7, 3}, "pop.x", "").Message, "Receiving message 3 of 7");
  EXPECT_EQ(ProgressTexts({pkSmtpSending, 7, 3}, "smtp.x", "").Message, "Sending message 3");
  EXPECT_EQ(ProgressTexts({pkRunEnded}, "", "now").Log, "Communication ended at now");
  // Sizes beyond 32 bits pass unchanged.
  TCommProgress big{pkPop3Receiving, 1, 1, 0, int64_t{5} << 30, 0, int64_t{6} << 30};
  EXPECT_EQ(big.TotalExpected, int64_t{6} << 30);
}

}  // namespace
}  // namespace velmor::test
