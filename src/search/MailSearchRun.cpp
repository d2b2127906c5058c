#include "search/MailSearchRun.h"

#include "text/TextUtils.h"
#include "search/Correspondents.h"
#include "search/SearchFolders.h"
#include "search/SearchText.h"
#include "search/TextCandidates.h"
#include "store/CompressedText.h"
#include "store/DataSet.h"
#include "store/FolderMail.h"
#include "store/MTable.h"
#include "store/PackedFields.h"
#include "store/RecordFields.h"
#include "store/StoreSchema.h"
#include "store/FieldNames.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace velmor {

namespace {

// What the text test needs of one mail, read on the search thread: the short
// fields in the order they are tried, the stored (compressed) header and body,
// the attachments' names; and the hit it becomes when the test finds it.
struct TMailTexts {
  struct TField {
    TFoundIn code;
    std::string text;
  };
  std::vector<TField> fields;  // Subject, Receiver, CC, BCC, Sender: those wanted
  std::optional<std::string> header, body;  // stored forms, when wanted
  size_t headerLimit = 0, bodyLimit = 0;    // the fields' read limits (0: none)
  std::vector<std::string> attachNames;
  TSearchHit hit;
  std::string sender, receiver;  // for the hit's correspondent
  // The answer.
  bool done = false;
  bool found = false;
  bool incomplete = false;  // not found, and a pattern ran out of steps
};

// Runs the text test of the mails in the order they are read, on two
// threads where the machine has more than one core: a worker tests the mails
// queued by the search thread, and the search thread, whenever it has read
// far enough ahead, tests the next queued mail itself. So reading, inflating
// and matching keep both cores busy. Hits are reported on the search thread
// in the order the mails were read, as soon as each is known. Each thread
// tests with a TSearchText of its own (the search's, and a second one built
// from the same criteria). Without a second core every mail is tested at once
// on the search thread.
class TTextTests {
public:
  TTextTests(TSearchText& text, const TSearchCriteria& c, const std::atomic<bool>& cancel, const TSearchReport& report,
             TSearchSummary& summary)
      : text_(text), cancel_(cancel), report_(report), summary_(summary) {
    if (std::thread::hardware_concurrency() < 2 || text.Empty()) return;
    workerText_ = std::make_unique<TSearchText>(TrimView(c.FindText), c.UsePattern, &cancel, c.PatternStepBudget);
    // The worker inherits the search thread's (lowered) priority.
    worker_ = std::thread([this] { Work(); });
  }
  ~TTextTests() { Stop(); }
  TTextTests(const TTextTests&) = delete;
  TTextTests& operator=(const TTextTests&) = delete;

  // Ends the worker (after Finish, or to give up the rest).
  void Stop() {
    if (!worker_.joinable()) return;
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    work_.notify_one();
    worker_.join();
  }

  // Queues one mail, reporting the answers known meanwhile.
  void Add(std::unique_ptr<TMailTexts> mail) {
    if (!worker_.joinable()) {
      Test(text_, *mail);
      Report(*mail);
      return;
    }
    std::unique_lock lock(mutex_);
    queued_.push_back(std::move(mail));
    work_.notify_one();
    Drain(lock, kAhead, true);
  }

  // Waits for every queued answer and reports it (nothing after a cancel).
  // The last mails are left to the worker, so that a hit it finds is
  // reported while a costly mail after it is still being tested.
  void Finish() {
    if (!worker_.joinable()) return;
    std::unique_lock lock(mutex_);
    Drain(lock, 1, false);
  }

  // Pattern matches that ran out of steps, on either thread (after Stop).
  uint64_t StepLimitCount() const {
    return text_.StepLimitCount() + (workerText_ ? workerText_->StepLimitCount() : 0);
  }

private:
  // Mails read ahead of their answers: enough to keep both threads busy, few
  // enough to hold little memory.
  static constexpr size_t kAhead = 16;

  // Reports what is answered, and (with test) tests queued mails on this
  // thread, until fewer than `below` mails are queued. Called with the lock
  // held.
  void Drain(std::unique_lock<std::mutex>& lock, size_t below, bool test) {
    for (;;) {
      ReportDone(lock);
      if (queued_.size() < below) return;
      if (test && next_ < queued_.size()) {
        TMailTexts& mail = *queued_[next_++];
        lock.unlock();
        if (!cancel_.load(std::memory_order_relaxed)) Test(text_, mail);
        lock.lock();
        mail.done = true;
      } else {
        done_.wait(lock);
      }
    }
  }

  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      work_.wait(lock, [&] { return stop_ || next_ < queued_.size(); });
      if (stop_) return;
      TMailTexts& mail = *queued_[next_++];
      lock.unlock();
      std::exception_ptr error;
      try {
        if (!cancel_.load(std::memory_order_relaxed)) Test(*workerText_, mail);
      } catch (...) {
        error = std::current_exception();
      }
      lock.lock();
      if (error && !error_) error_ = error;
      mail.done = true;
      done_.notify_one();
    }
  }

  // Reports the answered mails at the head of the queue; rethrows the
  // worker's error. Called with the lock held; reports without it.
  void ReportDone(std::unique_lock<std::mutex>& lock) {
    while (!queued_.empty() && queued_.front()->done) {
      if (error_) std::rethrow_exception(error_);
      std::unique_ptr<TMailTexts> mail = std::move(queued_.front());
      queued_.pop_front();
      --next_;  // the head was taken before it was done
      lock.unlock();
      Report(*mail);
      lock.lock();
    }
    if (error_) std::rethrow_exception(error_);
  }

  void Report(TMailTexts& mail) {
    // A match cut short by the cancel gave no real answer.
    if (cancel_.load(std::memory_order_relaxed)) return;
    if (!mail.found) {
      if (mail.incomplete) ++summary_.IncompleteMails;
      return;
    }
    ++summary_.Hits;
    mail.hit.Correspondent = CorrespondentText(mail.hit.Received, mail.sender, mail.receiver);
    report_(mail.hit);
  }

  // The text test: the fields in their order; the first that matches names
  // the hit's FoundIn.
  static void Test(TSearchText& text, TMailTexts& mail) {
    const uint64_t stepLimitsBefore = text.StepLimitCount();
    mail.found = Matches(text, mail);
    mail.incomplete = !mail.found && text.StepLimitCount() != stepLimitsBefore;
  }

  static bool Matches(TSearchText& text, TMailTexts& mail) {
    auto found = [&](TFoundIn code) {
      mail.hit.FoundIn = code;
      return true;
    };
    for (const TMailTexts::TField& f : mail.fields)
      if (text.MatchesText(f.text)) return found(f.code);
    if (mail.header && text.MatchesText(DecodeCompressedText(*mail.header, mail.headerLimit))) return found(fiHeader);
    if (mail.body && text.MatchesBody(DecodeCompressedText(*mail.body, mail.bodyLimit))) return found(fiText);
    for (const std::string& name : mail.attachNames)
      if (text.MatchesText(name)) return found(fiAttachment);
    return false;
  }

  TSearchText& text_;  // the search thread's
  std::unique_ptr<TSearchText> workerText_;
  const std::atomic<bool>& cancel_;
  const TSearchReport& report_;
  TSearchSummary& summary_;

  std::mutex mutex_;
  std::condition_variable work_, done_;
  std::deque<std::unique_ptr<TMailTexts>> queued_;  // in reading order
  size_t next_ = 0;  // queued_[next_] is the next mail to test
  bool stop_ = false;
  std::exception_ptr error_;
  std::thread worker_;
};

class TMailScan {
public:
  TMailScan(TMDataThread& find, TMDataSet& mails, const TSearchCriteria& c, const std::atomic<bool>& cancel,
            TDateTime now)
      : c_(c),
        cancel_(cancel),
        text_(TrimView(c.FindText), c.UsePattern, &cancel, c.PatternStepBudget),
        correspondents_(c.Correspondents),
        bounds_(SendDateBounds(c, now)),
        folderMail_(find.Db()),
        mails_(mails),
        attachments_(find.Db(), TStoreFile::Attachments, rtAttachment, rtAttachment) {
    if (mails_.DataThread() != &find || mails_.RecType() != rtMail || mails_.File() != TStoreFile::Mail)
      throw EVelmor("Wrong record set", "The search's record set must read mail through the search's data thread.",
                    "RunMailSearch", mails_.Name());
    mails_.SetActive(true);
    DeclareAttachmentFields(attachments_);
    attachments_.Open();
    for (auto [field, name] : {std::pair{&folder_, fld::Folder}, {&sendDate_, fld::SendDateTime}, {&priority_, fld::Priority},
                               {&attach_, fld::Attachments}, {&unread_, fld::Unread}, {&received_, fld::Received},
                               {&draft_, fld::Draft}, {&subject_, fld::Subject}, {&receiver_, fld::Receiver}, {&cc_, fld::CC},
                               {&bcc_, fld::BCC}, {&sender_, fld::Sender}, {&header_, fld::Header}, {&body_, fld::Text}})
      *field = &mails_.FieldByName(name);
    fileName_ = &attachments_.FieldByName(fld::FileName);
    candidates_ = SearchCandidates(find.Db(), c, TrimView(c.FindText), text_.Grep());
  }

  TSearchText& Text() { return text_; }
  const std::optional<std::vector<int64_t>>& Candidates() const { return candidates_; }

  // Searches one folder; false when the search was canceled. Mail that needs
  // the text test goes to tests, which reports it when found.
  bool SearchFolder(const TSearchFolder& folder, const TSearchReport& report, TSearchSummary& s, TTextTests& tests) {
    // The mail of the folder inside the send-date bounds, in the table's order.
    TFolderMailFilter inBounds;
    inBounds.sentFrom = bounds_.From;
    inBounds.sentTo = bounds_.To;
    inBounds.order = TFolderMailOrder::Table;
    std::vector<int64_t> keys = folderMail_.Keys(folder.Key, inBounds);
    if (candidates_)
      std::erase_if(keys, [&](int64_t key) { return !std::binary_search(candidates_->begin(), candidates_->end(), key); });

    mails_.SetRange(folder.Key, std::nullopt);
    for (int64_t key : keys) {
      if (cancel_.load(std::memory_order_relaxed)) return false;
      if (!mails_.Locate(key)) continue;  // deleted meanwhile
      ++s.MailsRead;
      if (!Passes()) continue;
      if (text_.Empty()) {
        ++s.Hits;
        TSearchHit h = Hit(folder);
        h.Correspondent = CorrespondentText(h.Received, sender_->AsString(), receiver_->AsString());
        report(h);
        continue;
      }
      tests.Add(Texts(folder));
    }
    return !cancel_.load(std::memory_order_relaxed);
  }

private:
  bool Passes() {
    TMailFlags flags{priority_->AsInteger(), attach_->AsBoolean(), unread_->AsBoolean(), received_->AsBoolean(),
                     draft_->AsBoolean()};
    if (!PassesRestrictions(c_, flags)) return false;
    return correspondents_.Empty() || correspondents_.MatchesCorrespondent(sender_->AsString()) ||
           correspondents_.MatchesCorrespondent(receiver_->AsString()) ||
           correspondents_.MatchesCorrespondent(cc_->AsString()) || correspondents_.MatchesCorrespondent(bcc_->AsString());
  }

  // The stored form of a compressed memo field (read only when asked for)
  // and its read limit.
  std::string Stored(TAField* field, size_t& limit) {
    const auto* huge = dynamic_cast<TAHugeStringField*>(field);
    if (!huge) throw EVelmor("Wrong field", "The mail's header and body must be compressed memos.", "RunMailSearch",
                             field->Name());
    limit = huge->ReadLimit();
    TMTable& table = mails_.Table();
    return table.Value(table.ColumnIndex(field->Name())).Bytes();
  }

  // Only what the chosen fields need is read: the body and header are read
  // as stored (their inflating is part of the test), the attachment names
  // with one query.
  std::unique_ptr<TMailTexts> Texts(const TSearchFolder& folder) {
    auto mail = std::make_unique<TMailTexts>();
    const struct {
      bool wanted;
      TFoundIn code;
      TAField* field;
    } fields[] = {
        {c_.InSubject, fiSubject, subject_}, {c_.InAddresses, fiReceiver, receiver_},
        {c_.InAddresses, fiCC, cc_},         {c_.InAddresses, fiBCC, bcc_},
        {c_.InSender, fiSender, sender_},
    };
    for (const auto& f : fields)
      if (f.wanted) mail->fields.push_back({f.code, f.field->AsString()});
    if (c_.InHeader) mail->header = Stored(header_, mail->headerLimit);
    if (c_.InText) mail->body = Stored(body_, mail->bodyLimit);
    if (c_.InAttachNames) {
      attachments_.SetFilter(fld::MsgKey, mails_.GetRecKey());
      for (attachments_.First(); !attachments_.Eof(); attachments_.Next())
        mail->attachNames.push_back(fileName_->AsString());
    }
    mail->hit = Hit(folder);
    mail->sender = sender_->AsString();
    mail->receiver = receiver_->AsString();
    return mail;
  }

  // The hit of the current mail, without its correspondent and FoundIn.
  TSearchHit Hit(const TSearchFolder& folder) {
    TSearchHit h;
    h.RecKey = mails_.GetRecKey();
    h.Folder = folder_->AsInteger();
    h.FolderName = folder.Name;
    h.SendDateTime = sendDate_->AsFloat();
    h.Priority = priority_->AsInteger();
    h.Unread = unread_->AsBoolean();
    h.Received = received_->AsBoolean();
    h.Attachments = attach_->AsBoolean();
    h.Subject = subject_->AsString();
    return h;
  }

  const TSearchCriteria& c_;
  const std::atomic<bool>& cancel_;
  TSearchText text_;
  TCorrespondentList correspondents_;
  std::optional<std::vector<int64_t>> candidates_;  // ascending; nullopt: every mail
  TDateBounds bounds_;
  TFolderMail folderMail_;
  TMDataSet& mails_;
  TMTable attachments_;
  TAField *folder_ = nullptr, *sendDate_ = nullptr, *priority_ = nullptr, *attach_ = nullptr, *unread_ = nullptr,
          *received_ = nullptr, *draft_ = nullptr, *subject_ = nullptr, *receiver_ = nullptr, *cc_ = nullptr,
          *bcc_ = nullptr, *sender_ = nullptr, *header_ = nullptr, *body_ = nullptr, *fileName_ = nullptr;
};

}  // namespace

std::string IncompleteSearchText(uint64_t mails) {
  if (mails == 0) return {};
  return std::to_string(mails) + (mails == 1 ? " mail" : " mails") + " could not be searched completely";
}

void SetUpFindMailSet(TMDataSet& set, TMDataThread& find) {
  set.SetDataThread(&find);
  set.SetTableType(TMTableType::mttEMail);
  set.SetRecType(rtMail);
  set.SetFieldDeclaration(DeclareMailFields);
}

TSearchSummary RunMailSearch(TMDataThread& find, TMDataSet& mails, const TSearchCriteria& criteria,
                             const std::atomic<bool>& cancel, const TSearchReport& report, TDateTime now) {
  TSearchSummary s;
  try {
    TStoreDb& db = find.Db();
    TMailScan scan(find, mails, criteria, cancel, now);
    s.PatternError = scan.Text().PatternError();
    s.UsedTextIndex = scan.Candidates().has_value();
    s.Candidates = s.UsedTextIndex ? static_cast<int64_t>(scan.Candidates()->size()) : 0;
    bool completed = false;
    {
      TTextTests tests(scan.Text(), criteria, cancel, report, s);
      completed = WalkSearchFolders(db, criteria.StartFolder, criteria.WithSubFolders, criteria.WithBins,
                                    [&](const TSearchFolder& folder) {
                                      ++s.FoldersSearched;
                                      return scan.SearchFolder(folder, report, s, tests);
                                    });
      if (completed) tests.Finish();
      tests.Stop();
      s.PatternStepLimits = tests.StepLimitCount();
    }
    s.End = completed && !cancel.load() ? TSearchEnd::Completed : TSearchEnd::Canceled;
  } catch (const std::exception& e) {
    s.End = TSearchEnd::Failed;
    s.Error = e.what();
  }
  return s;
}

}  // namespace velmor
