// TTransmitter: the one background worker that runs all mail communication.
//
// The GUI queues jobs (AddJob: one account, send and/or check); the worker
// (a TMWorker on the data module's DTCom) takes them one by one: the check
// part runs the POP3 retrieval, the send part chooses the send batch from the
// account's queue and runs the SMTP sending. Progress and errors reach the
// GUI thread through OnProgress and OnError; passwords that are not saved
// are asked for through OnAskPassword on the GUI thread.
//
// A job that throws is reported as an error of the part it was in and the
// worker goes on with the next job. Cancel (or the process-wide
// StopCommunication flag) ends the running session at once and drops the
// queued jobs.
#pragma once

#include "comm/Account.h"
#include "comm/TransmitterEvents.h"
#include "platform/ThreadChannel.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmor {

class IGuiDispatcher;
class TDBI;
class TMDataSet;
class TMWorker;

// Raised by every caller that must have the transmitter idle (closing the
// store, database analysis, the import wizard, a password change); polled by
// the worker. The caller lowers it when its own work is done.
std::atomic<bool>& StopCommunication();
// Set by the manual commands; cleared at the end of each run.
std::atomic<bool>& ManualRunFlag();

struct TTransmitterJob {
  TAccountPtr Account;
  bool Send = false;
  bool Check = false;
};

// What one check of an account did (for velmorctl fetch and tests).
struct TRetrieveCounts {
  int64_t Downloaded = 0;  // handed to filing
  int64_t Filed = 0;       // stored (their ids have a mail key)
  int64_t Deleted = 0;     // deleted on the server (DELE, committed by QUIT)
  int64_t Skipped = 0;     // over the size limit, left on the server
};
struct TSendCounts {
  int64_t Sent = 0;
  int64_t Failed = 0;
};

class TTransmitter {
public:
  // wakeAnalyzer: called after each message put on ReceivedMailChannel().
  TTransmitter(IGuiDispatcher& gui, TDBI& dbi, std::function<void()> wakeAnalyzer);
  ~TTransmitter();
  TTransmitter(const TTransmitter&) = delete;
  TTransmitter& operator=(const TTransmitter&) = delete;

  // Queues a job (check also when the account has CheckBeforeSend) and wakes
  // the worker. GUI thread.
  void AddJob(const TAccountPtr& account, bool send, bool check);
  // True while the worker sleeps.
  bool IsIdle() const;
  // Ends the running session and drops the queued jobs; no effect while idle.
  void Cancel();
  // Calls processMessages until the worker is idle.
  void Wait(const std::function<void()>& processMessages);

  // Events, on the GUI thread. Set them before the first AddJob.
  std::function<void(const TEMailAccount* account, const TCommProgress& progress)> OnProgress;
  std::function<void(const TEMailAccount* account, const TCommError& error, const std::string& text)> OnError;
  // The password of server for user; nullopt when the prompt was cancelled.
  std::function<std::optional<std::string>(const std::string& server, const std::string& user)> OnAskPassword;
  // After each part of a job (GUI thread).
  std::function<void(const TEMailAccount* account, const TRetrieveCounts& counts)> OnRetrieved;
  std::function<void(const TEMailAccount* account, const TSendCounts& counts)> OnSent;

  // How long the retrieval waits, before QUIT, for filing to store this
  // session's messages (only stored ones are deleted on the server).
  void SetFilingWait(std::chrono::milliseconds wait) { filingWait_ = wait; }
  // Makes the connections (tests put scripted servers in place of sockets);
  // cancel is the flag that ends blocked reads. Set before the first AddJob.
  using TTransportFactory = std::function<std::unique_ptr<ITransport>(const std::atomic<bool>* cancel)>;
  void SetTransportFactory(TTransportFactory factory) { transportFactory_ = std::move(factory); }

private:
  class TServices;
  void Cycle(TMWorker& worker);
  void RunJob(TMWorker& worker, const TTransmitterJob& job);
  void CheckPart(TMWorker& worker, TServices& services, const TAccountPtr& account, bool& pop3PasswordObtained);
  void SendPart(TMWorker& worker, TServices& services, const TAccountPtr& account, bool pop3PasswordObtained);
  std::optional<std::string> AskPassword(TMWorker& worker, const std::string& server, const std::string& user);
  void ReportError(TMWorker& worker, const TEMailAccount* account, const TCommError& error);
  void ReportProgress(TMWorker& worker, const TEMailAccount* account, const TCommProgress& p);
  bool Stopping(const TMWorker& worker) const;

  IGuiDispatcher& gui_;
  TDBI& dbi_;
  std::function<void()> wakeAnalyzer_;
  std::chrono::milliseconds filingWait_{std::chrono::seconds(60)};
  TTransportFactory transportFactory_;
  TThreadChannel<std::shared_ptr<TTransmitterJob>> jobs_;
  std::unique_ptr<TMWorker> worker_;
};

// Chooses the send batch of account: scans its queue from the front; a key
// whose mail exists, has Unsend set and lies in an existing folder joins the
// batch unless it is a draft (drafts stay queued); any other key is dropped
// from the queue (stored at once). mails: a mail record set of the calling
// thread; folders: its mail-folder table.
void ChooseSendBatch(TEMailAccount& account, TMDataSet& mails, TMTable& folders);

// Before closing the store, analysing it, importing or changing the
// password: raises StopCommunication, lets processMessages run five times
// and, while the transmitter or the analyzer is busy, shows the waiting
// window (showWaiting(true): commtext::kWaitForEnd with kCancelButton, which calls Cancel) and
// keeps processing until both are idle; then showWaiting(false). The caller
// lowers StopCommunication when done.
void WaitForBackgroundThreads(TTransmitter& transmitter, const std::function<bool()>& analyzerIdle,
                              const std::function<void()>& processMessages,
                              const std::function<void(bool show)>& showWaiting = {});

}  // namespace velmor
