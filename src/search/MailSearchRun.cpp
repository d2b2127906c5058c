#include "search/MailSearchRun.h"

#include "text/TextUtils.h"
#include "search/Correspondents.h"
#include "search/SearchFolders.h"
#include "search/SearchText.h"
#include "store/DataSet.h"
#include "store/FolderMail.h"
#include "store/MTable.h"
#include "store/PackedFields.h"
#include "store/RecordFields.h"
#include "store/StoreSchema.h"
#include "store/FieldNames.h"

#include <exception>

namespace velmor {

namespace {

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
  }

  const TSearchText& Text() const { return text_; }

  // Searches one folder; false when the search was canceled.
  bool SearchFolder(const TSearchFolder& folder, const TSearchReport& report, TSearchSummary& s) {
    // The mail of the folder inside the send-date bounds, in the table's order.
    TFolderMailFilter inBounds;
    inBounds.sentFrom = bounds_.From;
    inBounds.sentTo = bounds_.To;
    inBounds.order = TFolderMailOrder::Table;
    const std::vector<int64_t> keys = folderMail_.Keys(folder.Key, inBounds);

    mails_.SetRange(folder.Key, std::nullopt);
    for (int64_t key : keys) {
      if (cancel_.load(std::memory_order_relaxed)) return false;
      if (!mails_.Locate(key)) continue;  // deleted meanwhile
      ++s.MailsRead;
      uint8_t foundIn = fiNone;
      const uint64_t stepLimitsBefore = text_.StepLimitCount();
      const bool hit = Passes(foundIn);
      // A pattern match cut short by the cancel gave no real answer.
      if (cancel_.load(std::memory_order_relaxed)) return false;
      if (!hit) {
        if (text_.StepLimitCount() != stepLimitsBefore) ++s.IncompleteMails;
        continue;
      }
      ++s.Hits;
      report(Hit(folder, foundIn));
    }
    return true;
  }

private:
  bool Passes(uint8_t& foundIn) {
    TMailFlags flags{priority_->AsInteger(), attach_->AsBoolean(), unread_->AsBoolean(), received_->AsBoolean(),
                     draft_->AsBoolean()};
    if (!PassesRestrictions(c_, flags)) return false;
    if (!correspondents_.Empty() &&
        !(correspondents_.MatchesCorrespondent(sender_->AsString()) ||
          correspondents_.MatchesCorrespondent(receiver_->AsString()) ||
          correspondents_.MatchesCorrespondent(cc_->AsString()) ||
          correspondents_.MatchesCorrespondent(bcc_->AsString())))
      return false;
    return MatchesText(foundIn);
  }

  bool MatchesText(uint8_t& foundIn) {
    foundIn = fiNone;
    if (text_.Empty()) return true;
    const struct {
      bool wanted;
      TFoundIn code;
      TAField* field;
    } fields[] = {
        {c_.InSubject, fiSubject, subject_}, {c_.InAddresses, fiReceiver, receiver_},
        {c_.InAddresses, fiCC, cc_},         {c_.InAddresses, fiBCC, bcc_},
        {c_.InSender, fiSender, sender_},    {c_.InHeader, fiHeader, header_},
    };
    for (const auto& f : fields) {
      if (f.wanted && text_.MatchesText(f.field->AsString())) {
        foundIn = f.code;
        return true;
      }
    }
    if (c_.InText && text_.MatchesText(StripAngleGroups(body_->AsString()))) {
      foundIn = fiText;
      return true;
    }
    if (c_.InAttachNames) {
      attachments_.SetFilter(fld::MsgKey, mails_.GetRecKey());
      for (attachments_.First(); !attachments_.Eof(); attachments_.Next()) {
        if (text_.MatchesText(fileName_->AsString())) {
          foundIn = fiAttachment;
          return true;
        }
      }
    }
    return false;
  }

  TSearchHit Hit(const TSearchFolder& folder, uint8_t foundIn) {
    TSearchHit h;
    h.RecKey = mails_.GetRecKey();
    h.Folder = folder_->AsInteger();
    h.FoundIn = foundIn;
    h.FolderName = folder.Name;
    h.SendDateTime = sendDate_->AsFloat();
    h.Priority = priority_->AsInteger();
    h.Unread = unread_->AsBoolean();
    h.Received = received_->AsBoolean();
    h.Attachments = attach_->AsBoolean();
    h.Correspondent = CorrespondentText(h.Received, sender_->AsString(), receiver_->AsString());
    h.Subject = subject_->AsString();
    return h;
  }

  const TSearchCriteria& c_;
  const std::atomic<bool>& cancel_;
  TSearchText text_;
  TCorrespondentList correspondents_;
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
    bool completed = WalkSearchFolders(db, criteria.StartFolder, criteria.WithSubFolders, criteria.WithBins,
                                       [&](const TSearchFolder& folder) {
                                         ++s.FoldersSearched;
                                         return scan.SearchFolder(folder, report, s);
                                       });
    s.PatternStepLimits = scan.Text().StepLimitCount();
    s.End = completed && !cancel.load() ? TSearchEnd::Completed : TSearchEnd::Canceled;
  } catch (const std::exception& e) {
    s.End = TSearchEnd::Failed;
    s.Error = e.what();
  }
  return s;
}

}  // namespace velmor
