/*
 * Files one downloaded message into the store. File picks a starting folder by In-Reply-To and by
 * subject keywords, then enters that folder so its rules run. It repeats subject placement and
 * entry while rules keep moving the message, and finally stores it. All per-message state lives in
 * a TRun that File creates and passes to FindInReplyTo, PlaceBySubject, Enter, RunRules, Act and
 * Store. The filer caches rules and subtrees per folder and opens the contacts table lazily, so
 * one filer can serve many messages against the same database.
 */
#include "filing/MessageFiler.h"

#include "contacts/Contacts.h"
#include "contacts/VCard.h"
#include "filing/AttachmentFiles.h"
#include "mime/Crc16.h"
#include "mime/FileNames.h"
#include "mime/HeaderFields.h"
#include "mime/Subjects.h"
#include "store/FieldNames.h"
#include "store/PackedFields.h"
#include "store/FolderMail.h"
#include "store/RecordFields.h"
#include "store/StoreSchema.h"

#include <algorithm>
#include <system_error>

namespace velmor {

// Returns 0 without querying when the header is absent; otherwise the lookup is given both the CRC
// and the full text of the In-Reply-To value.
int64_t InReplyToParent(TMessageStore& store, int64_t folder, const TITMsg& msg) {
  const std::string inReplyTo = GetHeaderField(msg.Headers, "In-Reply-To");
  if (inReplyTo.empty()) return 0;
  return store.FindByMessageId(folder, MessageIdCrc(inReplyTo), inReplyTo);
}

int64_t SubjectParent(TMessageStore& store, int64_t folder, const TITMsg& msg) {
  if (!IsReplySubject(msg.Subject)) return 0;
  return store.FindSubjectParent(folder, SubjectCrc(msg.ThreadSubject), msg.Date, msg.ThreadSubject);
}

// In-Reply-To takes precedence: the subject lookup runs only when it yields 0.
int64_t AnalyzerThreadParent(TMessageStore& store, int64_t folder, const TITMsg& msg) {
  if (int64_t parent = InReplyToParent(store, folder, msg)) return parent;
  return SubjectParent(store, folder, msg);
}

// The state of one message's filing.
struct TMessageFiler::TRun {
  TRun(TITMsg& m, TFilingOutcome& o) : msg(m), outcome(o) {}
  TITMsg& msg;
  TFilingOutcome& outcome;
  // current is where the message would be stored now, and entry is where the latest placement step
  // started. So current != entry means a rule moved the message after that step.
  int64_t current = kInFolderKey;
  int64_t moveTarget = 0;
  int64_t entry = kInFolderKey;
  int64_t parent = 0;
  bool unread = true;
  bool deleted = false;
  bool addToRR = true;
  // Folders already entered. Enter returns at once on a repeat, which is what ends the placement
  // loop when rules move mail in a cycle.
  std::set<int64_t> visited;
};

TMessageFiler::TMessageFiler(TMessageStore& store, TStoreDb& db, TMTable& mailFolders, TFilingSettings settings,
                             std::vector<TKeywordFolder> keywordFolders, TStored stored)
    : store_(store),
      db_(db),
      mailFolders_(mailFolders),
      settings_(std::move(settings)),
      keywordFolders_(std::move(keywordFolders)),
      stored_(std::move(stored)),
      rules_(db) {}

TMessageFiler::~TMessageFiler() = default;

void TMessageFiler::File(TITMsg& msg, TFilingOutcome& outcome) {
  outcome = {};
  TRun run(msg, outcome);
  const int level = settings_.threadDetectLevel;
  // At tdlFolderOnly this may change current without setting a parent, so the keyword step below
  // still runs.
  if (level != tdlNone) FindInReplyTo(run);
  if (run.parent == 0) {
    run.entry = run.current;
    TStringList keywords;
    ParseSubjectKeywords(msg.Subject, keywords);
    if (!keywords.empty())
      if (std::optional<int64_t> best = BestKeywordFolder(keywordFolders_, keywords)) run.current = run.entry = *best;
  }
  Enter(run, run.current);
  // A message that already has a parent and was not moved skips subject placement. Otherwise
  // subject placement and entry alternate. Example: In's rules move the message to folder A, so
  // current != entry; the loop places it by subject within A and enters A. If A's rules move
  // nothing, current == entry and the loop ends.
  if (!run.deleted && (run.parent == 0 || run.current != run.entry)) {
    do {
      PlaceBySubject(run);
      Enter(run, run.current);
      if (run.current != run.entry) run.parent = 0;
    } while (run.current != run.entry && !run.deleted);
  }
  outcome.deleted = run.deleted;
  // A deleted message is not stored, but copies made earlier by raCopy stay in the store and in
  // outcome.copies.
  if (run.deleted) return;
  Store(run, run.current, run.parent, run.addToRR, true);
}

void TMessageFiler::FindInReplyTo(TRun& run) {
  run.entry = run.current;
  if (GetHeaderField(run.msg.Headers, "In-Reply-To").empty()) return;
  // At tdlFull the first folder with a match sets both the folder and the parent. At tdlFolderOnly
  // every folder is searched, and the last match only sets the folder.
  for (int64_t folder : Subtree(run.current)) {
    const int64_t key = InReplyToParent(store_, folder, run.msg);
    if (key == 0) continue;
    run.current = run.entry = folder;
    if (settings_.threadDetectLevel == tdlFull) {
      run.parent = key;
      return;
    }
  }
}

void TMessageFiler::PlaceBySubject(TRun& run) {
  run.entry = run.current;
  if (settings_.threadDetectLevel == tdlNone || !IsReplySubject(run.msg.Subject)) return;
  run.parent = 0;
  for (int64_t folder : Subtree(run.current)) {
    const int64_t key = SubjectParent(store_, folder, run.msg);
    if (key == 0) continue;
    run.current = run.entry = folder;
    if (settings_.threadDetectLevel == tdlFull) {
      run.parent = key;
      return;
    }
  }
}

void TMessageFiler::Enter(TRun& run, int64_t folder) {
  // insert fails for a folder already entered, so each folder's flags and rules apply at most once
  // per message.
  if (!run.visited.insert(folder).second) return;
  bool delKeywords = false, dontAddToRR = false;
  if (mailFolders_.Locate(folder)) {
    delKeywords = mailFolders_.FieldByName(fld::DelKeywords).AsBoolean();
    dontAddToRR = mailFolders_.FieldByName(fld::DontAddToRR).AsBoolean();
  }
  // Each entered folder overwrites addToRR, so the flag of the last folder entered decides the
  // final store. A folder missing from the table counts as both flags false.
  run.addToRR = !dontAddToRR;
  if (delKeywords) {
    auto it = std::find_if(keywordFolders_.begin(), keywordFolders_.end(),
                           [&](const TKeywordFolder& f) { return f.key == folder; });
    if (it != keywordFolders_.end())
      for (const std::string& keyword : it->keywords) run.msg.Subject = RemoveKeyword(run.msg.Subject, keyword);
  }
  RunRules(run, folder);
  // A move target of 0, below 0 or not a mail folder is ignored and the message stays here. A
  // valid target is entered at once, recursively, before this Enter returns.
  if (!run.deleted && run.moveTarget != 0 && IsContainerFolder(run.moveTarget)) {
    run.current = run.moveTarget;
    Enter(run, run.current);
  }
}

void TMessageFiler::RunRules(TRun& run, int64_t folder) {
  const std::vector<TRule>& rules = RulesOf(folder);
  if (rules.empty()) return;
  run.moveTarget = 0;
  // All matching rules run in order, and a later raMove overwrites an earlier target. A delete
  // stops the remaining actions and rules.
  for (const TRule& rule : rules) {
    if (!Matches(rule, run.msg)) continue;
    for (const TRuleAction& action : rule.UsedActions()) {
      Act(run, action);
      if (run.deleted) return;
    }
  }
}

void TMessageFiler::Act(TRun& run, const TRuleAction& action) {
  switch (action.Kind) {
    case raMove:
      run.moveTarget = action.FolderKey;
      break;
    case raCopy:
      // A copy goes straight to the store with no parent and not into Recently Received; a target
      // that is not a mail folder is skipped.
      if (IsContainerFolder(action.FolderKey))
        Store(run, action.FolderKey, 0, false, false);
      break;
    case raDelete:
      run.deleted = true;
      break;
    case raMarkRead:
      run.unread = false;
      break;
    case raMarkUnread:
      run.unread = true;
      break;
    case raRemoveKeyword: {
      TStringList keywords;
      SplitKeywordList(action.Text, keywords);
      for (const std::string& keyword : keywords) run.msg.Subject = RemoveKeyword(run.msg.Subject, keyword);
      break;
    }
    case raAddVCard:
      for (const TITMsgAttachment& a : run.msg.Attachments) {
        if (!IsVCardFileName(a.FileName)) continue;
        for (const TVCard& card : ReadVCards(a.Data)) {
          int64_t contact = 0;
          AddContactFromVCard(Contacts(), action.FolderKey, card, contact, TVCardOrigin::Mail);
        }
      }
      break;
    case raRemoveVCard:
      std::erase_if(run.msg.Attachments, [](const TITMsgAttachment& a) { return IsVCardFileName(a.FileName); });
      break;
    default:
      break;  // an action code outside the table does nothing
  }
}

int64_t TMessageFiler::Store(TRun& run, int64_t folder, int64_t parent, bool addToRR, bool final) {
  const TITMsg& msg = run.msg;
  TMailToStore how;
  how.folder = folder;
  how.parent = parent;
  how.unread = run.unread;
  how.received = true;
  how.shouldExpand = true;
  how.vcardIsAtt = settings_.vcardIsAtt;
  if (settings_.attOnlyOnDisk) {
    how.placeAttachment = [this](const TITMsgAttachment& a, TMTable& record) {
      if (IsVCardFileName(a.FileName)) {
        record.FieldByName(fld::Status).SetAsInteger(asInStream);
        record.FieldByName(fld::Stream).SetAsVariant(TValue::Blob(a.Data));
        return;
      }
      try {
        const std::string path = WriteAttachmentFile(settings_.attachmentDir, a.FileName, a.Data);
        record.FieldByName(fld::Status).SetAsInteger(asFileOnly);
        record.FieldByName(fld::FullPath).SetAsString(path);
      } catch (const std::system_error&) {
        // The mail is stored all the same; its record says the bytes are nowhere.
        record.FieldByName(fld::Status).SetAsInteger(asNowhere);
      }
    };
  }
  const int64_t key = store_.StoreMessage(msg, how);
  // Recorded before anything else can fail: the mail is stored for good.
  if (final) {
    run.outcome.key = key;
    run.outcome.folder = folder;
    run.outcome.parent = parent;
    run.outcome.addToRR = addToRR;
  } else {
    run.outcome.copies.push_back(key);
  }
  // The callback runs after the outcome is filled, with the addToRR passed in, which is false for
  // rule copies.
  if (stored_) stored_(key, addToRR);
  return key;
}

const std::vector<TRule>& TMessageFiler::RulesOf(int64_t mailFolder) {
  // Results are cached per mail folder, including an empty list for a folder without a rules
  // folder, so each folder's rules are read once per filer. std::map keeps the returned reference
  // valid as more folders are added.
  auto it = rulesByFolder_.find(mailFolder);
  if (it != rulesByFolder_.end()) return it->second;
  const int64_t rulesFolder = RulesFolderServing(mailFolder);
  std::vector<TRule> rules = rulesFolder ? rules_.RulesOf(rulesFolder) : std::vector<TRule>{};
  return rulesByFolder_.emplace(mailFolder, std::move(rules)).first->second;
}

int64_t TMessageFiler::RulesFolderServing(int64_t mailFolder) {
  // Built once per process. The bound parameters let it serve every folder, and ORDER BY RecKey
  // LIMIT 1 picks the lowest key when several rules folders name the same mail folder.
  static const std::string sql = std::string("SELECT RecKey FROM ") + StoreSchemaName(TStoreFile::Support) + "." +
                                 StoreTableName(TStoreFile::Support) +
                                 " WHERE RecType = ?1 AND Folder = ?2 ORDER BY RecKey LIMIT 1";
  TStoreStatement& st = db_.Cached(sql.c_str());
  st.Bind(1, static_cast<int64_t>(rtRulesFolder)).Bind(2, mailFolder);
  const int64_t key = st.Step() ? st.Int(0) : 0;
  // Reset after reading the single row so the cached statement can be bound again on the next
  // call.
  st.Reset();
  return key;
}

const std::vector<int64_t>& TMessageFiler::Subtree(int64_t folder) {
  auto it = subtrees_.find(folder);
  if (it != subtrees_.end()) return it->second;
  return subtrees_.emplace(folder, FolderAndSubfolders(db_, folder)).first->second;
}

bool TMessageFiler::IsContainerFolder(int64_t folder) {
  // Keys of 0 or below are rejected without a query, which covers an unset move or copy target.
  return folder > 0 && MailFolderKindOf(db_, folder).has_value();
}

TMTable& TMessageFiler::Contacts() {
  // Opened only on the first raAddVCard, so filing without vCard rules never opens the contacts
  // table.
  if (!contacts_) {
    contacts_ = std::make_unique<TMTable>(db_, TStoreFile::Support, rtContact, rtContact);
    DeclareContactFields(*contacts_);
    contacts_->Open();
  }
  return *contacts_;
}

}  // namespace velmor
