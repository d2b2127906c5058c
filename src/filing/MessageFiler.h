// Filing one downloaded message: where it belongs (its thread parent by
// In-Reply-To and by subject, the keyword folders), the rules of every folder
// it enters, and storing it (and the copies the rules ask for).
//
// Placement, at each thread-detection level (0 folder and thread, 1 folder
// only, 2 none):
//   1. In-Reply-To (levels 0 and 1): the mail with that Message-ID in In or
//      below it (depth first); its folder becomes the current one, and at
//      level 0 it becomes the parent and the search stops; at level 1 the
//      last folder with a match wins.
//   2. Keywords, when no parent was found: the best keyword folder.
//   3. The current folder is entered (its rules run).
//   4. While no parent is set, or the rules moved the message: subject
//      placement (reply subjects only, levels 0 and 1: the mail with the same
//      normalised subject sent last before the message's date + 1 day, in
//      the current folder or below), then the current folder is entered; a
//      folder change clears the parent. Repeated while the folder changes.
//   5. Unless a rule deleted it, the message is stored there.
// Each folder is entered at most once per message, so rules that move mail
// back and forth cannot loop.
//
// Rules actions: move (after all rules of the folder ran, the last one
// wins; only to an existing mail folder or bin), copy (stored at once, no
// parent, not in Recently Received), delete (ends the filing; copies stay),
// mark read / unread, remove keywords, add the vCards of .vcf attachments to
// a contacts folder (as cards from a mail: an existing contact's address is
// never changed), remove the .vcf attachments.
//
// Threads: one filer on the analyzer's thread, with the tables of its data
// thread.
#pragma once

#include "filing/MailFolders.h"
#include "message/MessageStore.h"
#include "mime/ITMsg.h"
#include "rules/Rules.h"
#include "store/MTable.h"
#include "store/StoreDb.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace velmor {

// Thread-detection levels ("ThreadDetectLevel").
enum TThreadDetectLevel : int { tdlFull = 0, tdlFolderOnly = 1, tdlNone = 2 };

struct TFilingSettings {
  int threadDetectLevel = tdlFull;
  bool vcardIsAtt = false;     // a .vcf attachment counts for the Attachments flag
  bool attOnlyOnDisk = false;  // attachments (except .vcf) go to files
  std::string attachmentDir;   // where, with a trailing "/" (AttachmentDirectory)
};

// Where a message went.
struct TFilingOutcome {
  int64_t key = 0;     // the stored mail, 0 when nothing was stored (deleted)
  int64_t folder = 0;  // its folder
  int64_t parent = 0;  // its thread parent, 0 for none
  bool deleted = false;
  bool addToRR = true;
  std::vector<int64_t> copies;  // keys of the copies the rules made
};

class TMessageFiler {
public:
  // Called after each stored copy or final mail, once its change is committed.
  using TStored = std::function<void(int64_t key, bool addToRR)>;

  // store: the message store of the analyzer's data thread; mailFolders: the
  // mail-folder table of the same thread (DeclareFolderFields, MailFolders).
  // The rules and the rules folders are read once per filer (a work cycle).
  TMessageFiler(TMessageStore& store, TStoreDb& db, TMTable& mailFolders, TFilingSettings settings,
                std::vector<TKeywordFolder> keywordFolders, TStored stored);
  ~TMessageFiler();

  // Files msg (changed on the way: subject keywords, dropped vCards). outcome
  // is filled as the filing goes, so after an exception it tells what was
  // stored already. Store errors propagate.
  void File(TITMsg& msg, TFilingOutcome& outcome);

  // The rules folder of a mail folder: the rules folder whose Folder field is
  // it (the lowest key); 0 when it has none.
  int64_t RulesFolderServing(int64_t mailFolder);

private:
  struct TRun;
  void Enter(TRun& run, int64_t folder);
  void RunRules(TRun& run, int64_t folder);
  void Act(TRun& run, const TRuleAction& action);
  void FindInReplyTo(TRun& run);
  void PlaceBySubject(TRun& run);
  int64_t Store(TRun& run, int64_t folder, int64_t parent, bool addToRR, bool final);
  const std::vector<TRule>& RulesOf(int64_t mailFolder);
  const std::vector<int64_t>& Subtree(int64_t folder);
  bool IsContainerFolder(int64_t folder);
  TMTable& Contacts();

  TMessageStore& store_;
  TStoreDb& db_;
  TMTable& mailFolders_;
  TFilingSettings settings_;
  std::vector<TKeywordFolder> keywordFolders_;
  TStored stored_;
  TRuleTable rules_;
  std::unique_ptr<TMTable> contacts_;
  std::map<int64_t, std::vector<TRule>> rulesByFolder_;
  std::map<int64_t, std::vector<int64_t>> subtrees_;
};

// The analyzer's thread-parent lookups within one folder: the mail whose
// Message-ID is msg's In-Reply-To; and, for a reply subject, the mail with the
// same normalised subject sent last before msg's date + 1 day. 0 when none.
int64_t InReplyToParent(TMessageStore& store, int64_t folder, const TITMsg& msg);
int64_t SubjectParent(TMessageStore& store, int64_t folder, const TITMsg& msg);
// The parent the analyzer gives msg in this folder at the full detection
// level: by In-Reply-To, else by subject. For importers that thread into a
// chosen folder (TMessageStore::SetThreadParentFinder).
int64_t AnalyzerThreadParent(TMessageStore& store, int64_t folder, const TITMsg& msg);

}  // namespace velmor
