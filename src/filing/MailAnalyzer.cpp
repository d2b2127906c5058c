#include "filing/MailAnalyzer.h"

#include "app/CfgSections.h"
#include "filing/AttachmentFiles.h"
#include "message/MessageStore.h"
#include "mime/LineText.h"
#include "mime/MsgInterpreter.h"
#include "store/DBI.h"
#include "store/StoreSchema.h"

#include <algorithm>
#include <optional>
#include <system_error>

namespace velmor {

TAnalyzerSettings AnalyzerSettingsFrom(const TCfgGUI& gui, const TCfgEMailGUI& emailGui) {
  TAnalyzerSettings s;
  s.threadDetectLevel = gui.ThreadDetectLevel;
  s.vcardIsAtt = emailGui.VCardIsAtt;
  s.attOnlyOnDisk = emailGui.AttOnlyOnDisk;
  s.dirLaunchAtt = emailGui.DirLaunchAtt;
  return s;
}

std::atomic<int32_t>& NewMailRunCounter() {
  static std::atomic<int32_t> counter{0};
  return counter;
}

// One work cycle: the tables, the filer and the batch being filed.
//
// Records are filed in batches of up to kBatch messages, each batch one change
// of the data thread. A batch is first filed with every message joined to
// that change (a savepoint per message makes the engine copy and encrypt
// every page a message touches once more, which costs more than the filing
// itself); should any record fail, that attempt is undone whole and the
// batch is filed again with each message a savepoint of its own, so a
// failing message takes nothing else with it. With "AttOnlyOnDisk" every
// batch takes the careful way at once, since files written by an undone
// attempt would stay behind. Only when the batch has been
// committed are the accounts told the keys, the Recently Received list and
// the announcement served, and the records taken out of the channel; a batch
// whose commit fails leaves all its records queued.
class TEMailAnalyzer::TCycle {
public:
  static constexpr size_t kBatch = 200;

  TCycle(TEMailAnalyzer& owner, TMWorker& worker)
      : owner_(owner),
        worker_(worker),
        db_(owner.dbi_.DTAnalyzer.Db()),
        store_(owner.dbi_.TblAnalyzerEMail, *owner.dbi_.Analyzer.tblAnalyzerAttachments, ReadAccountAddresses(db_)) {
    TAnalyzerSettings settings;
    if (owner_.hooks_.readSettings) worker_.RunInGui([&] { settings = owner_.hooks_.readSettings(); });
    TFilingSettings filing;
    filing.threadDetectLevel = settings.threadDetectLevel;
    filing.vcardIsAtt = settings.vcardIsAtt;
    filing.attOnlyOnDisk = settings.attOnlyOnDisk;
    if (filing.attOnlyOnDisk) {
      try {
        filing.attachmentDir = AttachmentDirectory(settings.dirLaunchAtt, owner_.dbi_.DTAnalyzer.Directory());
      } catch (const std::system_error& e) {
        // Without a private directory the attachments stay in the store.
        filing.attOnlyOnDisk = false;
        setupNote_ = e.what();
      }
    }
    attOnlyOnDisk_ = filing.attOnlyOnDisk;
    TMTable& folders = *owner_.dbi_.Analyzer.tblAnalyzerEMailFolders;
    filer_ = std::make_unique<TMessageFiler>(store_, db_, folders, filing, LoadKeywordFolders(folders),
                                             [this](int64_t key, bool addToRR) { Stored(key, addToRR); });
  }

  // Files the channel's records until it is empty, the stop flag is raised,
  // or a record could not be stored at all.
  void Drain() {
    bool more = true;
    while (more && !worker_.StopRequested()) {
      std::vector<std::shared_ptr<TEMailThreadRecord>> queued = owner_.channel_.Items();
      if (queued.empty()) return;
      if (queued.size() > kBatch) queued.resize(kBatch);
      more = FileBatch(queued);
    }
  }

private:
  // What one record's filing stored, waiting for the batch's commit.
  struct TDone {
    TFiledMessage report;
    std::vector<std::pair<int64_t, bool>> stored;  // mail key, add to Recently Received
  };

  // Files the records in one change; false when the cycle must end (a record
  // stays queued, or the stop flag was raised).
  bool FileBatch(const std::vector<std::shared_ptr<TEMailThreadRecord>>& records) {
    if (!attOnlyOnDisk_)
      if (std::optional<bool> joined = TryFileBatch(records, true)) return *joined;
    return *TryFileBatch(records, false);
  }

  // One attempt at a batch. joined: the messages join the batch's change and
  // the first record that fails undoes the attempt (nullopt, nothing stored
  // or reported); otherwise each message is a savepoint and a failing one
  // is handled alone.
  std::optional<bool> TryFileBatch(const std::vector<std::shared_ptr<TEMailThreadRecord>>& records, bool joined) {
    std::vector<TDone> done;
    done.reserve(records.size());
    bool goOn = true;
    store_.SetMessageNesting(joined ? TStoreTransaction::TNesting::Join : TStoreTransaction::TNesting::Savepoint);
    try {
      TMDataThread::TMChange change(owner_.dbi_.DTAnalyzer);
      for (const std::shared_ptr<TEMailThreadRecord>& record : records) {
        if (worker_.StopRequested()) {
          goOn = false;
          break;
        }
        current_ = &done.emplace_back();
        current_->report.record = record;
        if (joined && !FileRecordJoined(*current_)) {
          current_ = nullptr;
          return std::nullopt;  // the change rolls back unsent
        }
        if (!joined) FileRecord(*current_);
        if (!current_->report.stored) {
          goOn = false;
          break;
        }
      }
      current_ = nullptr;
      change.Commit();
    } catch (const std::exception& e) {
      current_ = nullptr;
      // Nothing of the batch was stored: every record stays queued.
      for (TDone& d : done) {
        if (!d.report.stored) continue;
        d.report.failed = true;
        d.report.stored = false;
        d.report.failure = std::string("The filed mail could not be committed: ") + e.what();
        d.stored.clear();
        if (d.report.record->account)
          d.report.record->account->FilingFailed(d.report.record->uid, d.report.failure, false);
      }
      Report(done);
      return false;
    }
    AfterCommit(done);
    return goOn;
  }

  // Files one record joined to the batch; false when it failed (nothing is
  // reported: the batch is filed again the careful way).
  bool FileRecordJoined(TDone& d) {
    try {
      std::unique_ptr<TITMsg> msg = interpreter_.Interpret(d.report.record->message);
      if (!msg) return false;
      filer_->File(*msg, d.report.outcome);
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }

  // Files one record; report.stored false when it must stay queued.
  void FileRecord(TDone& d) {
    const TEMailThreadRecord& record = *d.report.record;
    TFiledMessage& report = d.report;
    try {
      std::unique_ptr<TITMsg> msg = interpreter_.Interpret(record.message);
      if (!msg) throw EVelmor("The message could not be read", "The analyzer ran out of memory reading it.",
                              "FileRecord", "TEMailAnalyzer");
      filer_->File(*msg, report.outcome);
    } catch (const std::exception& e) {
      report.failed = true;
      report.failure = e.what();
      if (!setupNote_.empty()) report.failure += " (" + setupNote_ + ")";
      if (report.outcome.key == 0) StoreAsReceived(d);
      if (record.account) record.account->FilingFailed(record.uid, report.failure, report.stored);
    }
  }

  // The fallback: the message as received, unread and without parent, in In.
  void StoreAsReceived(TDone& d) {
    const TEMailThreadRecord& record = *d.report.record;
    TFiledMessage& report = d.report;
    try {
      std::unique_ptr<TITMsg> msg = interpreter_.Interpret(record.message);
      if (!msg) {
        msg = std::make_unique<TITMsg>();
        msg->Body = SplitLines(record.message);
      }
      TMailToStore how;
      how.folder = kInFolderKey;
      how.received = true;
      how.shouldExpand = true;
      const int64_t key = store_.StoreMessage(*msg, how);
      report.outcome.key = key;
      report.outcome.folder = kInFolderKey;
      report.outcome.parent = 0;
      report.outcome.deleted = false;
      d.stored.emplace_back(key, true);
    } catch (const std::exception& e) {
      report.stored = false;
      report.failure += std::string("; it could not be stored in In either: ") + e.what();
    }
  }

  // Called by the filer for each stored copy or mail (not committed yet).
  void Stored(int64_t key, bool addToRR) {
    if (current_) current_->stored.emplace_back(key, addToRR);
  }

  // The batch is committed: the accounts learn the keys, the records leave
  // the channel, and the GUI lists and announces the new mail.
  void AfterCommit(std::vector<TDone>& done) {
    // Each account learns the keys of the batch at once (one write of its
    // id list, not one per message).
    std::vector<std::pair<IReceivedMailOwner*, std::vector<std::pair<std::string, int64_t>>>> keys;
    for (const TDone& d : done) {
      const TEMailThreadRecord& record = *d.report.record;
      if (!record.account || record.uid.empty() || d.stored.empty()) continue;
      auto it = std::find_if(keys.begin(), keys.end(), [&](const auto& k) { return k.first == record.account.get(); });
      if (it == keys.end()) it = keys.insert(keys.end(), {record.account.get(), {}});
      for (const auto& [key, addToRR] : d.stored) it->second.emplace_back(record.uid, key);
    }
    for (const auto& [account, pairs] : keys) account->SetUIDMailKeys(pairs);
    for (TDone& d : done)
      if (d.report.stored) owner_.channel_.Remove(d.report.record);
    Report(done);
    worker_.RunInGui([&] {
      for (const TDone& d : done)
        for (const auto& [key, addToRR] : d.stored) {
          if (addToRR) owner_.dbi_.RecentlyReceived().Add(key);
          Announce();
        }
    });
  }

  void Report(const std::vector<TDone>& done) {
    if (!owner_.hooks_.onFiled) return;
    std::vector<TFiledMessage> reports;
    for (const TDone& d : done) reports.push_back(d.report);
    auto onFiled = owner_.hooks_.onFiled;
    worker_.Post([onFiled, reports = std::move(reports)] {
      for (const TFiledMessage& r : reports) onFiled(r);
    });
  }

  void Announce() {
    std::atomic<int32_t>& counter = NewMailRunCounter();
    const bool firstOfRun = counter.exchange(-1) != -1;
    if (firstOfRun || (owner_.hooks_.announceEveryMail && owner_.hooks_.announceEveryMail())) {
      if (owner_.hooks_.notifyNewMail) owner_.hooks_.notifyNewMail();
    }
  }

  TEMailAnalyzer& owner_;
  TMWorker& worker_;
  TStoreDb& db_;
  TMessageStore store_;
  TITMsgInterpreter interpreter_;
  std::unique_ptr<TMessageFiler> filer_;
  TDone* current_ = nullptr;
  std::string setupNote_;
  bool attOnlyOnDisk_ = false;
};

TEMailAnalyzer::TEMailAnalyzer(TDBI& dbi, IGuiDispatcher& gui, THooks hooks, TReceivedMailChannel& channel)
    : dbi_(dbi), hooks_(std::move(hooks)), channel_(channel) {
  worker_ = std::make_unique<TMWorker>(
      gui, &dbi_.DTAnalyzer, "Mail analyzer", [this](TMWorker& w) { Cycle(w); }, TMWorkerPriority::BelowNormal);
  if (hooks_.onCycleEnded) worker_->OnCycleEnded = hooks_.onCycleEnded;
}

TEMailAnalyzer::~TEMailAnalyzer() = default;

void TEMailAnalyzer::Wake() { worker_->Wake(); }

bool TEMailAnalyzer::IsSuspended() const { return !worker_->Busy(); }

void TEMailAnalyzer::Wait(const std::function<void()>& processMessages) { worker_->Wait(processMessages); }

void TEMailAnalyzer::Stop(const std::function<void()>& processMessages) { worker_->Stop(processMessages); }

void TEMailAnalyzer::Cycle(TMWorker& worker) {
  TCycle cycle(*this, worker);
  cycle.Drain();
}

}  // namespace velmor
