// TEMailAnalyzer: the background thread that files downloaded mail.
//
// The POP3 retrieval pushes a TEMailThreadRecord per message onto
// ReceivedMailChannel() and calls Wake. Each wake-up runs one work cycle on
// the analyzer's data thread (DTAnalyzer): the settings are read on the GUI
// thread, the keyword folders are loaded, and the records are filed one by
// one (TMessageFiler) until the channel is empty or the stop flag is raised.
// A Wake that arrives while a cycle runs makes another cycle follow it, so no
// message waits for a wake-up that was lost.
//
// Records are filed in batches (up to 200 messages, or what the channel holds)
// that are committed as one change, each message inside it all or nothing.
// After each stored mail (and each copy a rule makes), once its batch is
// committed: the account's SetUIDMailKeys (once per batch), then on the GUI thread the Recently
// Received list (unless a folder on the way said not to) and the new-mail
// announcement: NotifyNewMail when the new-mail run counter is not -1 (the
// first mail since start-up or since the transmitter's last resumption), or
// every time while the application is inactive and its tray icon hidden; the
// counter is then set to -1.
//
// A message whose filing fails is not lost: it is stored as received (unread,
// no parent) in the In folder and the failure is reported to its account
// (FilingFailed) and through OnFiled. When even that store fails, the record
// stays at the head of the channel for the next wake-up and the cycle ends.
// A record leaves the channel only once its message is stored (or a rule
// deleted it).
//
// Rules run on the analyzer's thread over its own connection (they read the
// store only through it); the settings, the Recently Received list and the
// announcement run on the GUI thread through synchronous calls.
//
// Threads: constructor, destructor, Stop, Wait: GUI thread; Wake,
// IsSuspended: any thread; the hooks: the GUI thread.
#pragma once

#include "filing/MessageFiler.h"
#include "message/ReceivedMail.h"
#include "store/Worker.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace velmor {

class TDBI;
class TCfgGUI;
class TCfgEMailGUI;

// The settings the analyzer reads at each wake-up.
struct TAnalyzerSettings {
  int threadDetectLevel = tdlFull;  // "ThreadDetectLevel" of GUI
  bool vcardIsAtt = false;          // "VCardIsAtt" of EmailGUI
  bool attOnlyOnDisk = false;       // "AttOnlyOnDisk" of EmailGUI
  std::string dirLaunchAtt;         // "DirLaunchAtt" of EmailGUI
};
TAnalyzerSettings AnalyzerSettingsFrom(const TCfgGUI& gui, const TCfgEMailGUI& emailGui);

// The process-wide new-mail run counter: the transmitter's worker increments
// it each time it resumes; the analyzer sets it to -1 when it announces.
std::atomic<int32_t>& NewMailRunCounter();

// What became of one record, as OnFiled reports it.
struct TFiledMessage {
  std::shared_ptr<TEMailThreadRecord> record;
  TFilingOutcome outcome;  // key 0 and deleted false: not stored
  bool failed = false;     // filing failed; failure says why
  bool stored = true;      // false: the record stays queued
  std::string failure;
};

class TEMailAnalyzer {
public:
  struct THooks {
    std::function<TAnalyzerSettings()> readSettings;  // defaults when empty
    std::function<void()> notifyNewMail;             // NotifyNewMail
    // The application is not active and its tray icon is hidden.
    std::function<bool()> announceEveryMail;
    // Each record's end (filed, deleted, stored after a failure, or kept).
    std::function<void(const TFiledMessage&)> onFiled;
    // A cycle ended; end.Failed() when it could not run (the records stay
    // queued). Without it, such an error reaches the GUI thread's handler.
    std::function<void(const TMCycleEnd&)> onCycleEnded;
  };

  TEMailAnalyzer(TDBI& dbi, IGuiDispatcher& gui, THooks hooks,
                 TReceivedMailChannel& channel = ReceivedMailChannel());
  ~TEMailAnalyzer();
  TEMailAnalyzer(const TEMailAnalyzer&) = delete;
  TEMailAnalyzer& operator=(const TEMailAnalyzer&) = delete;

  void Wake();
  // True while no cycle is due or running.
  bool IsSuspended() const;
  // Waits until suspended, running processMessages meanwhile.
  void Wait(const std::function<void()>& processMessages);
  // Raises the stop flag (the record being filed is finished) and waits.
  void Stop(const std::function<void()>& processMessages);

private:
  class TCycle;
  void Cycle(TMWorker& worker);

  TDBI& dbi_;
  THooks hooks_;
  TReceivedMailChannel& channel_;
  std::unique_ptr<TMWorker> worker_;
};

}  // namespace velmor
