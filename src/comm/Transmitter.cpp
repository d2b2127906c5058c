/*
 * Runs queued mail jobs on one background worker. AddJob pushes a job onto a thread channel and
 * wakes the worker, whose Cycle pops jobs in order and hands each to RunJob: the POP3 check part,
 * then the SMTP send part, then saving the account's UID list. Drivers call back through
 * TServices, which tags every report with the job's account and hands out transports tied to the
 * worker's stop flag. Progress is posted to the GUI thread without waiting, while errors, password
 * prompts and count reports run there synchronously.
 */
#include "comm/Transmitter.h"

#include "comm/Pop3Retriever.h"
#include "comm/SmtpSender.h"
#include "filing/MailAnalyzer.h"
#include "platform/GuiDispatcher.h"
#include "store/DBI.h"
#include "store/FieldNames.h"
#include "store/PackedFields.h"
#include "store/Worker.h"
#include "text/TextUtils.h"

#include <thread>

namespace velmor {

// A function-local static, so every caller shares one flag. Cycle checks it before taking jobs,
// and Stopping checks it between jobs and parts.
std::atomic<bool>& StopCommunication() {
  static std::atomic<bool> flag{false};
  return flag;
}

// Cycle clears this at the end of every run, whether or not the run was started manually.
std::atomic<bool>& ManualRunFlag() {
  static std::atomic<bool> flag{false};
  return flag;
}

// The services of one job's drivers: every report names the job's account.
class TTransmitter::TServices final : public ICommServices {
public:
  // Holds a shared reference to the account, so the account outlives the job while drivers run.
  TServices(TTransmitter& owner, TMWorker& worker, TAccountPtr account)
      : owner_(owner), worker_(worker), account_(std::move(account)) {}
  void Progress(const TCommProgress& p) override { owner_.ReportProgress(worker_, account_.get(), p); }
  void Error(const TCommError& e) override { owner_.ReportError(worker_, account_.get(), e); }
  void RunInGui(const std::function<void()>& step) override { worker_.RunInGui(step); }
  // Drivers poll this between steps; it is true on Cancel or on the process-wide stop.
  bool Canceled() const override { return owner_.Stopping(worker_); }
  std::unique_ptr<ITransport> NewTransport() override {
    // A factory set by SetTransportFactory replaces the socket transport. Either way the worker's
    // stop flag is the cancel flag, so Cancel ends blocked waits.
    if (owner_.transportFactory_) return owner_.transportFactory_(&worker_.StopFlag());
    TTransportOptions options;
    options.cancel = &worker_.StopFlag();
    return std::make_unique<TSocketTransport>(options);
  }

private:
  TTransmitter& owner_;
  TMWorker& worker_;
  TAccountPtr account_;
};

TTransmitter::TTransmitter(IGuiDispatcher& gui, TDBI& dbi, std::function<void()> wakeAnalyzer)
    : gui_(gui), dbi_(dbi), wakeAnalyzer_(std::move(wakeAnalyzer)) {
  // Cycle is the worker's body and runs on the worker thread after each wake.
  worker_ = std::make_unique<TMWorker>(gui_, &dbi_.DTCom, "Transmitter", [this](TMWorker& w) { Cycle(w); });
  // What escapes a cycle (the data thread could not be opened) is shown as an
  // error of the run; the worker goes on with the next wake.
  worker_->OnCycleEnded = [this](const TMCycleEnd& end) {
    // Such a failure has no account, is reported with the POP3 exception kind, and its text serves
    // as both message and display text.
    if (end.Failed() && OnError) OnError(nullptr, TCommError{kErrPop3Exception, 0, end.ErrorText, {}}, end.ErrorText);
  };
}

// Destroys the worker in the destructor body, while every member that Cycle reaches through this
// is still alive.
TTransmitter::~TTransmitter() { worker_.reset(); }

void TTransmitter::AddJob(const TAccountPtr& account, bool send, bool check) {
  if (!account) return;
  auto job = std::make_shared<TTransmitterJob>();
  job->Account = account;
  job->Send = send;
  // CheckBeforeSend forces a check even on a send-only job: AddJob(a, true, false) on such an
  // account runs both parts.
  job->Check = check || account->Settings().CheckBeforeSend;
  jobs_.Push(std::move(job));
  worker_->Wake();
}

bool TTransmitter::IsIdle() const { return !worker_->Busy(); }

void TTransmitter::Cancel() { worker_->Cancel(); }

void TTransmitter::Wait(const std::function<void()>& processMessages) { worker_->Wait(processMessages); }

// Either the per-worker stop request or the global flag counts as stopping.
bool TTransmitter::Stopping(const TMWorker& worker) const {
  return worker.StopRequested() || StopCommunication().load();
}

// Does nothing without a handler. The event is copied into the lambda because the worker moves on
// at once.
void TTransmitter::ReportProgress(TMWorker& worker, const TEMailAccount* account, const TCommProgress& p) {
  if (!OnProgress) return;
  // Posted: the worker does not wait for the window to draw each line.
  worker.Post([this, account, p] {
    if (OnProgress) OnProgress(account, p);
  });
}

void TTransmitter::ReportError(TMWorker& worker, const TEMailAccount* account, const TCommError& error) {
  // Without an account (run-level errors) the raw message is used; otherwise the text names the
  // POP3 or SMTP server, depending on the error kind.
  std::string text = error.Message;
  if (account) {
    TAccountSettings s = account->Settings();
    text = TransmitterErrorText(error, Trim(s.POP3Server), Trim(s.SMTPServer));
  }
  if (!OnError) return;
  // The lambda captures error and text by reference, which works because RunInGui waits for it to
  // finish.
  worker.RunInGui([&] { OnError(account, error, text); });
}

std::optional<std::string> TTransmitter::AskPassword(TMWorker& worker, const std::string& server,
                                                     const std::string& user) {
  std::optional<std::string> password;
  // The worker blocks while the GUI prompts. With no OnAskPassword set, the result stays nullopt
  // and is treated as a cancelled prompt.
  worker.RunInGui([&] {
    if (OnAskPassword) password = OnAskPassword(server, user);
  });
  return password;
}

// An early return on the global stop skips both the run-started and the run-ended reports, and
// leaves ManualRunFlag as it is.
void TTransmitter::Cycle(TMWorker& worker) {
  if (StopCommunication().load()) return;  // queued jobs stay queued
  // The first mail stored in this run is announced again.
  NewMailRunCounter().fetch_add(1);
  ReportProgress(worker, nullptr, TCommProgress{pkRunStarted});
  // Pop yields nullopt when the channel is empty, which ends the run; jobs added during the run
  // are taken in the same run.
  while (std::optional<std::shared_ptr<TTransmitterJob>> job = jobs_.Pop()) {
    RunJob(worker, **job);
    // After a stop, the remaining jobs are dropped rather than kept for the next wake.
    if (Stopping(worker)) {
      jobs_.Clear();
      break;
    }
  }
  ManualRunFlag().store(false);
  ReportProgress(worker, nullptr, TCommProgress{pkRunEnded});
}

// Each step catches its own std::exception, so a failed check still lets sending and the UID-list
// save run. EWorkerStopped is rethrown and ends the whole cycle.
void TTransmitter::RunJob(TMWorker& worker, const TTransmitterJob& job) {
  TEMailAccount& account = *job.Account;
  TServices services(*this, worker, job.Account);
  // Set by CheckPart once a POP3 password is available, so that SendPart does not prompt for the
  // same password again.
  bool pop3PasswordObtained = false;
  if (job.Check) {
    try {
      CheckPart(worker, services, job.Account, pop3PasswordObtained);
    } catch (const EWorkerStopped&) {
      throw;
    } catch (const std::exception& e) {
      services.Error(TCommError{kErrPop3Exception, 0, e.what()});
    }
  }
  if (job.Send) {
    try {
      SendPart(worker, services, job.Account, pop3PasswordObtained);
    } catch (const EWorkerStopped&) {
      throw;
    } catch (const std::exception& e) {
      services.Error(TCommError{kErrSmtpException, 0, e.what()});
    }
  }
  try {
    account.SaveUIDListIfChanged();
  } catch (const EWorkerStopped&) {
    throw;
  } catch (const std::exception& e) {
    services.Error(TCommError{kErrPop3Exception, 0, std::string("The list of downloaded messages could not be saved: ") + e.what()});
  }
  // The reports collected during both parts reach the GUI as POP3 notices after the save.
  for (const std::string& report : account.TakeReports()) services.Error(TCommError{kNoticePop3, 0, report});
}

void TTransmitter::CheckPart(TMWorker& worker, TServices& services, const TAccountPtr& accountPtr,
                             bool& pop3PasswordObtained) {
  TEMailAccount& account = *accountPtr;
  TAccountSettings s = account.Settings();
  // An account with no POP3 server skips the check without any message.
  if (Stopping(worker) || Trim(s.POP3Server).empty()) return;
  if (s.POP3AskPassword) {
    std::optional<std::string> password = AskPassword(worker, Trim(s.POP3Server), s.POP3UserName);
    if (!password) return;  // cancelled: this part is skipped without a message
    account.SetSessionPOP3Password(*password);
  }
  // Set also when no prompt was needed, because the account's stored password is then used.
  pop3PasswordObtained = true;
  TPOP3Retriever retriever(services, ReceivedMailChannel(), wakeAnalyzer_, filingWait_);
  TRetrieveCounts counts = retriever.Run(accountPtr);
  // Runs on the GUI thread and waits for it, so counts and account captured by reference stay
  // valid.
  if (OnRetrieved) worker.RunInGui([&] { OnRetrieved(&account, counts); });
}

void TTransmitter::SendPart(TMWorker& worker, TServices& services, const TAccountPtr& accountPtr,
                            bool pop3PasswordObtained) {
  TEMailAccount& account = *accountPtr;
  TAccountSettings s = account.Settings();
  if (Stopping(worker) || Trim(s.SMTPServer).empty()) return;
  // The batch is built from the queue before any connection is made, so a send job with nothing to
  // send opens no connection.
  ChooseSendBatch(account, dbi_.tblSMTPMail, *dbi_.Com.tblSMTPEMailFolders);
  if (account.SendBatch().Count() == 0) return;
  // With no SMTP user name, the POP3 password is the one asked for, unless the check part already
  // obtained it; otherwise the SMTP prompt applies.
  if (Trim(s.SMTPUserName).empty()) {
    if (!pop3PasswordObtained && s.POP3AskPassword) {
      std::optional<std::string> password = AskPassword(worker, Trim(s.POP3Server), s.POP3UserName);
      // A cancelled prompt ends the send part without a message.
      if (!password) return;
      account.SetSessionPOP3Password(*password);
    }
  } else if (s.SMTPAskPassword) {
    std::optional<std::string> password = AskPassword(worker, Trim(s.SMTPServer), s.SMTPUserName);
    if (!password) return;
    account.SetSessionSMTPPassword(*password);
  }
  TSMTPSender sender(services, dbi_.tblSMTPMail, *dbi_.Com.tblSMTPEMailFolders, *dbi_.Com.tblSMTPAttachments);
  TSendCounts counts = sender.Run(accountPtr);
  if (OnSent) worker.RunInGui([&] { OnSent(&account, counts); });
}

// Keys already in the batch are skipped, so calling this twice adds no duplicates. A store error
// leaves the key queued and untouched.
void ChooseSendBatch(TEMailAccount& account, TMDataSet& mails, TMTable& folders) {
  for (int64_t key : account.EMailsToSend().Items()) {
    if (account.SendBatch().IndexOf(key) >= 0) continue;
    bool sendable = false, draft = false;
    try {
      if (mails.Locate(key) && mails.FieldByName(fld::Unsend).AsBoolean() &&
          folders.Locate(mails.FieldByName(fld::Folder).AsInteger())) {
        sendable = true;
        draft = mails.FieldByName(fld::Draft).AsBoolean();
      }
    } catch (const EStoreError&) {
      continue;  // this key is looked at again at the next send job
    }
    if (!sendable)
      account.UnqueueMail(key);  // gone, sent already, or its folder is gone
    else if (!draft)
      account.SendBatch().Push(key);
  }
}

void WaitForBackgroundThreads(TTransmitter& transmitter, const std::function<bool()>& analyzerIdle,
                              const std::function<void()>& processMessages,
                              const std::function<void(bool show)>& showWaiting) {
  StopCommunication().store(true);
  // Pumping messages first runs GUI steps the workers are blocked on in RunInGui, so they can go
  // on and notice the stop.
  for (int i = 0; i < 5; ++i) processMessages();
  // analyzerIdle may be empty; then only the transmitter counts.
  const bool busy = !transmitter.IsIdle() || (analyzerIdle && !analyzerIdle());
  if (!busy) return;
  if (showWaiting) showWaiting(true);
  transmitter.Wait(processMessages);
  // Handles the messages posted by the worker's last steps, such as the run-ended progress, before
  // waiting on the analyzer.
  for (int i = 0; i < 5; ++i) processMessages();
  // Polls every 5 ms and pumps messages each time, so GUI calls made by the analyzer can still
  // complete.
  while (analyzerIdle && !analyzerIdle()) {
    processMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (showWaiting) showWaiting(false);
}

}  // namespace velmor
