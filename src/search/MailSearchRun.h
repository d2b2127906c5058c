// One mail search through the search's data thread, on the calling thread:
// the folder walk of SearchFolders.h, and for each mail of each folder, in this
// order, the flag restrictions, the send-date bounds, the correspondents and
// the text. Each hit is handed to `report` before the search goes on.
//
// The mail is read through the search's mail record set (TblFindEMail of the
// data module), ranged to each folder in turn. The send-date bounds are bound parameters of
// the query that lists a folder's mail, so mail outside them is never read.
//
// When the store's text index can narrow the text criterion
// (TextCandidates.h), only its candidates are read; each is still checked
// exactly, so the hits are those of the full scan.
//
// Text fields are tried in the order Subject, Receiver, CC, BCC (with
// InAddresses), Sender, Header, the body Text with its angle-bracket groups
// blanked, then the attachments' file names; the first field that matches
// names the hit's FoundIn. With an empty FindText every mail that passes the
// other tests is a hit with FoundIn 0; with a FindText and no field chosen,
// nothing is found.
//
// The text test (inflating header and body, matching) of each mail is done
// while the next mails are read: on a second thread the search starts for
// itself and on the calling thread, when the machine has two cores. Hits
// are still reported in the order the mails were read, each as soon as its
// answer is known; a mail may have been read (MailsRead) before the search
// is canceled without being tested.
//
// Threads: runs on the thread that activated the data thread (which must be
// active); `report` is called on that thread. The record set must be attached to that data thread. `cancel` may be raised from any
// thread: it is tested before each mail and ends a pattern match under way.
#pragma once

#include "platform/DateTime.h"
#include "search/SearchCriteria.h"
#include "store/DataSet.h"
#include "store/DataThread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace velmor {

// One found mail, with the fields the result list shows.
struct TSearchHit {
  int64_t RecKey = 0;
  int64_t Folder = 0;          // the mail's Folder
  uint8_t FoundIn = fiNone;    // TFoundIn
  std::string FolderName;      // name of the folder searched (a bin's own name)
  TDateTime SendDateTime = 0;
  int64_t Priority = 0;
  bool Unread = false;
  bool Received = false;
  bool Attachments = false;
  std::string Correspondent;   // CorrespondentText of the mail
  std::string Subject;
};

enum class TSearchEnd { Completed, Canceled, Failed };

struct TSearchSummary {
  TSearchEnd End = TSearchEnd::Completed;
  std::string Error;            // Failed: what went wrong
  int64_t FoldersSearched = 0;
  int64_t MailsRead = 0;        // mail records read (inside the date bounds)
  int64_t Hits = 0;
  std::string PatternError;     // a pattern that did not compile (it finds nothing)
  uint64_t PatternStepLimits = 0;  // fields a pattern was too costly for
  // Mail not found in which a pattern ran out of steps in some field: it may
  // hold a match nobody saw (IncompleteSearchText tells the user; a larger
  // TSearchCriteria::PatternStepBudget searches them further).
  uint64_t IncompleteMails = 0;
  // Whether the text index narrowed the search, and to how many mails.
  bool UsedTextIndex = false;
  int64_t Candidates = 0;
};

// "N mails could not be searched completely" ("1 mail could not ..."); "" for 0.
std::string IncompleteSearchText(uint64_t mails);

using TSearchReport = std::function<void(const TSearchHit&)>;

// Sets up a record set as the search's mail set on the data thread find (as
// the data module sets up TblFindEMail), for searches outside the data
// module.
void SetUpFindMailSet(TMDataSet& set, TMDataThread& find);

// Runs the search, reading mail through `mails` (activated here when it is
// not active yet). `now` anchors the "within the last weeks" mode. Errors of
// the store or of `report` end the search as Failed with their message;
// nothing is thrown.
TSearchSummary RunMailSearch(TMDataThread& find, TMDataSet& mails, const TSearchCriteria& criteria, const std::atomic<bool>& cancel,
                             const TSearchReport& report, TDateTime now);

}  // namespace velmor
