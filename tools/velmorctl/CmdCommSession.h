// What velmorctl's communication commands (fetch, send, check-and-send)
// share: the account list over the store's account table, the mail analyzer
// that files downloaded mail, and the transmitter, all driven from this
// thread (which acts as the GUI thread). Passwords that are not saved come
// from VELMOR_ACCOUNT_PASSWORD or a terminal prompt; they are never printed.
#pragma once

#include "Command.h"
#include "LiveSession.h"

#include "comm/Account.h"
#include "comm/AccountOutbox.h"
#include "comm/Transmitter.h"
#include "filing/MailAnalyzer.h"
#include "text/TextUtils.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace velmorctl {

// The account password of a command: VELMOR_ACCOUNT_PASSWORD, else a prompt
// on the terminal; nullopt when neither is there.
inline std::optional<std::string> AccountPassword(const std::string& prompt) {
  if (const char* env = std::getenv("VELMOR_ACCOUNT_PASSWORD")) return std::string(env);
  return PromptPassword(prompt);
}

class TCommSession {
public:
  explicit TCommSession(TLiveSession& live)
      : live_(live), writer_(live.Gui(), Table()), accounts_(writer_) {
    accounts_.ReloadAccounts(Table(), true);
    velmor::RequeueUnsentMail(accounts_, live.Dbi().DTMain.Db());
    analyzer_ = std::make_unique<velmor::TEMailAnalyzer>(live.Dbi(), live.Gui(), velmor::TEMailAnalyzer::THooks{});
    transmitter_ = std::make_unique<velmor::TTransmitter>(live.Gui(), live.Dbi(), [this] { analyzer_->Wake(); });
    transmitter_->OnAskPassword = [](const std::string& server, const std::string& user) {
      return AccountPassword("Password for " + user + " at " + server + ": ");
    };
    transmitter_->OnError = [this](const velmor::TEMailAccount* a, const velmor::TCommError&, const std::string& text) {
      std::fprintf(stderr, "%s: %s\n", a ? a->DisplayName().c_str() : "velmorctl", text.c_str());
      ++errors_;
    };
    transmitter_->OnRetrieved = [this](const velmor::TEMailAccount* a, const velmor::TRetrieveCounts& c) {
      retrieved_[a] = c;
    };
    transmitter_->OnSent = [this](const velmor::TEMailAccount* a, const velmor::TSendCounts& c) { sent_[a] = c; };
  }
  ~TCommSession() {
    transmitter_.reset();
    analyzer_.reset();
    live_.Gui().Pump();
  }

  velmor::TMTable& Table() {
    velmor::TMTable& t = *live_.Dbi().Main.tblEMailAccounts;
    velmor::DeclareAccountCommFields(t);
    return t;
  }
  velmor::TAccountList& Accounts() { return accounts_; }

  // The account named by --account, or every account without "exclude from
  // manual check or send". EUsage when the name matches none.
  std::vector<velmor::TAccountPtr> Select(const std::optional<std::string>& name) {
    if (name) {
      velmor::TAccountPtr a = accounts_.Find(*name);
      if (!a) throw EUsage("there is no account " + *name);
      return {a};
    }
    std::vector<velmor::TAccountPtr> out;
    for (const velmor::TAccountPtr& a : accounts_.Accounts())
      if (!a->Settings().NoManualComm) out.push_back(a);
    return out;
  }

  // Queues one job per account, waits until everything is sent and filed,
  // prints per account what happened; 1 when an error was reported.
  int Run(const std::vector<velmor::TAccountPtr>& accounts, bool send, bool check) {
    velmor::ManualRunFlag() = true;
    for (const velmor::TAccountPtr& a : accounts) transmitter_->AddJob(a, send, check);
    // Waiting runs the workers' messages as they come and sleeps between
    // them: a loop that only pumped would take a core from the workers.
    const auto processMessages = [this] { live_.Gui().PumpUntil([] { return false; }, std::chrono::milliseconds(5)); };
    transmitter_->Wait(processMessages);
    analyzer_->Wait(processMessages);
    live_.Gui().Pump();
    for (const velmor::TAccountPtr& a : accounts) {
      std::string line = a->DisplayName() + ":";
      if (auto r = retrieved_.find(a.get()); r != retrieved_.end())
        line += " downloaded " + std::to_string(r->second.Downloaded) + ", filed " + std::to_string(r->second.Filed) +
                ", deleted on the server " + std::to_string(r->second.Deleted) +
                (r->second.Skipped ? ", left on the server (too large) " + std::to_string(r->second.Skipped) : "");
      if (auto s = sent_.find(a.get()); s != sent_.end())
        line += std::string(line.back() == ':' ? "" : ";") + " sent " + std::to_string(s->second.Sent) +
                (s->second.Failed ? ", not sent " + std::to_string(s->second.Failed) : "");
      if (line.back() == ':') line += " nothing to do";
      std::printf("%s\n", line.c_str());
    }
    return errors_ ? 1 : 0;
  }

private:
  TLiveSession& live_;
  velmor::TGuiAccountWriter writer_;
  velmor::TAccountList accounts_;
  std::unique_ptr<velmor::TEMailAnalyzer> analyzer_;
  std::unique_ptr<velmor::TTransmitter> transmitter_;
  std::map<const velmor::TEMailAccount*, velmor::TRetrieveCounts> retrieved_;
  std::map<const velmor::TEMailAccount*, velmor::TSendCounts> sent_;
  int errors_ = 0;
};

// The body of fetch, send and check-and-send: [--account NAME], one job per
// account.
inline int RunCommCommand(TArgs& args, const std::string& name, bool send, bool check) {
  std::optional<std::string> account = args.Option("--account");
  if (!args.Positionals().empty()) throw EUsage(name + " takes no arguments");
  TLiveSession live(args);
  TCommSession comm(live);
  return comm.Run(comm.Select(account), send, check);
}

}  // namespace velmorctl
