#include "filing/MailAnalyzer.h"

#include "app/CfgSections.h"
#include "filing/AttachmentFiles.h"
#include "message/MessageStore.h"
#include "mime/LineText.h"
#include "mime/MsgInterpreter.h"
#include "store/DBI.h"
#include "store/StoreSchema.h"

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

// One work cycle: the tables, the filer and the record being filed.
class TEMailAnalyzer::TCycle {
public:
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
    TMTable& folders = *owner_.dbi_.Analyzer.tblAnalyzerEMailFolders;
    filer_ = std::make_unique<TMessageFiler>(store_, db_, folders, filing, LoadKeywordFolders(folders),
                                             [this](int64_t key, bool addToRR) { AfterStore(key, addToRR); });
  }

  // Files the channel's records until it is empty, the stop flag is raised,
  // or a record could not be stored at all.
  void Drain() {
    while (!worker_.StopRequested()) {
      std::optional<std::shared_ptr<TEMailThreadRecord>> next = owner_.channel_.Peek();
      if (!next) return;
      record_ = *next;
      const bool done = FileRecord();
      if (!done) return;
      owner_.channel_.Remove(record_);
    }
  }

private:
  // Files record_; false when it must stay queued.
  bool FileRecord() {
    TFiledMessage report;
    report.record = record_;
    try {
      std::unique_ptr<TITMsg> msg = interpreter_.Interpret(record_->message);
      if (!msg) throw EVelmor("The message could not be read", "The analyzer ran out of memory reading it.",
                              "FileRecord", "TEMailAnalyzer");
      filer_->File(*msg, report.outcome);
    } catch (const std::exception& e) {
      report.failed = true;
      report.failure = e.what();
      if (!setupNote_.empty()) report.failure += " (" + setupNote_ + ")";
      if (report.outcome.key == 0) StoreAsReceived(report);
      if (record_->account) record_->account->FilingFailed(record_->uid, report.failure, report.stored);
    }
    if (owner_.hooks_.onFiled) {
      auto onFiled = owner_.hooks_.onFiled;
      worker_.Post([onFiled, report] { onFiled(report); });
    }
    return report.stored;
  }

  // The fallback: the message as received, unread and without parent, in In.
  void StoreAsReceived(TFiledMessage& report) {
    try {
      std::unique_ptr<TITMsg> msg = interpreter_.Interpret(record_->message);
      if (!msg) {
        msg = std::make_unique<TITMsg>();
        msg->Body = SplitLines(record_->message);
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
      try {
        AfterStore(key, true);
      } catch (const std::exception& e) {
        report.failure += std::string("; announcing it failed: ") + e.what();
      }
    } catch (const std::exception& e) {
      report.stored = false;
      report.failure += std::string("; it could not be stored in In either: ") + e.what();
    }
  }

  void AfterStore(int64_t key, bool addToRR) {
    if (record_->account && !record_->uid.empty()) record_->account->SetUIDMailKey(record_->uid, key);
    worker_.RunInGui([&] {
      if (addToRR) owner_.dbi_.RecentlyReceived().Add(key);
      Announce();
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
  std::shared_ptr<TEMailThreadRecord> record_;
  std::string setupNote_;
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
