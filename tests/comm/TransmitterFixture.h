// The transmitter over the account fixture's store, with a small filing
// stand-in on the analyzer's data thread (it stores each received message in
// the test's folder and tells the account the mail key, or reports a failure
// when asked to) and the scripted POP3 server in place of sockets.
#pragma once

#include "AccountFixture.h"
#include "RetrieverScript.h"

#include "comm/Transmitter.h"
#include "message/MessageStore.h"
#include "mime/LineText.h"
#include "store/Worker.h"

#include <atomic>
#include <map>
#include <set>

namespace velmor::test {

class TransmitterFixture : public AccountFixture {
protected:
  struct TReport {
    TCommError error;
    std::string text;
  };

  void SetUp() override {
    folder = NewFolder("filing");
    script = std::make_shared<TPop3Script>();
    filing = std::make_unique<TMWorker>(Gui(), &Dbi().DTAnalyzer, "Filing", [this](TMWorker& w) { File(w); });
    transmitter = std::make_unique<TTransmitter>(Gui(), Dbi(), [this] { filing->Wake(); });
    transmitter->SetFilingWait(std::chrono::seconds(20));
    transmitter->SetTransportFactory([this](const std::atomic<bool>* cancel) -> std::unique_ptr<ITransport> {
      if (smtpFactory) return smtpFactory(cancel);
      return std::make_unique<TPop3ScriptTransport>(script, cancel);
    });
    transmitter->OnError = [this](const TEMailAccount*, const TCommError& e, const std::string& text) {
      reports.push_back({e, text});
    };
    transmitter->OnProgress = [this](const TEMailAccount*, const TCommProgress& p) { kinds.push_back(p.Kind); };
    // Summed over the jobs of a run.
    transmitter->OnRetrieved = [this](const TEMailAccount*, const TRetrieveCounts& c) {
      retrieved.Downloaded += c.Downloaded;
      retrieved.Filed += c.Filed;
      retrieved.Deleted += c.Deleted;
      retrieved.Skipped += c.Skipped;
    };
    transmitter->OnSent = [this](const TEMailAccount*, const TSendCounts& c) {
      sentCounts.Sent += c.Sent;
      sentCounts.Failed += c.Failed;
    };
  }
  void TearDown() override {
    holdFiling = false;
    transmitter.reset();
    filing.reset();
    Pump();
    StopCommunication() = false;
  }

  // An account on the scripted POP3 server.
  TAccountPtr Pop3Account(const std::string& name, bool leave) {
    TAccountSettings s;
    s.RealName = name;
    s.EMailAccount = name + "@example.org";
    s.POP3Server = "pop.test";
    s.POP3UserName = name;
    s.POP3Password = "secret";
    s.LeaveMsgsOnServer = leave;
    s.POP3Security = TSecurity::None;
    return AddAccount(s);
  }

  // Runs one job and waits until the transmitter and filing are idle.
  void RunJob(const TAccountPtr& a, bool send, bool check) {
    retrieved = {};
    sentCounts = {};
    transmitter->AddJob(a, send, check);
    transmitter->Wait([] { Pump(); });
    filing->Wait([] { Pump(); });
    Pump();
  }
  TRetrieveCounts Fetch(const TAccountPtr& a) {
    RunJob(a, false, true);
    return retrieved;
  }

  // How many mails of the test's folder have this subject.
  int Stored(const std::string& subject) {
    TMTable t(Db(), TStoreFile::Mail, rtMail, rtMail);
    DeclareMailFields(t);
    t.SetFilter(fld::Folder, folder);
    t.Open();
    int n = 0;
    for (; !t.Eof(); t.Next()) n += t.FieldByName(fld::Subject).AsString() == subject;
    return n;
  }
  std::string ErrorTexts() const {
    std::string all;
    for (const TReport& r : reports) all += r.text + "\n";
    return all;
  }

  int64_t folder = 0;
  std::shared_ptr<TPop3Script> script;
  std::unique_ptr<TMWorker> filing;
  std::unique_ptr<TTransmitter> transmitter;
  std::function<std::unique_ptr<ITransport>(const std::atomic<bool>*)> smtpFactory;
  std::vector<TReport> reports;
  std::vector<int> kinds;
  TRetrieveCounts retrieved;
  TSendCounts sentCounts;
  std::atomic<bool> holdFiling{false};
  std::set<std::string> failFiling;  // ids whose filing fails once
  std::vector<std::shared_ptr<TEMailThreadRecord>> kept;  // their records
  // Filing's next wake-up: the kept records are filed.
  void RefileKept() {
    for (auto& r : kept) ReceivedMailChannel().Push(r);
    kept.clear();
    filing->Wake();
    filing->Wait([] { Pump(); });
    Pump();
  }

private:
  void File(TMWorker& w) {
    while (holdFiling && !w.StopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    TMessageStore store(Dbi().TblAnalyzerEMail, *Dbi().Analyzer.tblAnalyzerAttachments, {});
    while (std::optional<std::shared_ptr<TEMailThreadRecord>> r = ReceivedMailChannel().Pop()) {
      TEMailThreadRecord& rec = **r;
      if (failFiling.erase(rec.uid)) {
        // Not stored: the record waits for filing's next wake-up.
        rec.account->FilingFailed(rec.uid, "filing failed in the test", false);
        kept.push_back(*r);
        continue;
      }
      const int64_t key = store.StoreRawMessage(SplitLines(rec.message), folder, "", false, true);
      rec.account->SetUIDMailKey(rec.uid, key);
    }
  }
};

}  // namespace velmor::test
