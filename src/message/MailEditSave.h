// Saving a mail written in the editor: the Mail.dat record (Unsend set) and
// the attachment records of the items added in the editor, in one change of
// the store: either all of it is written or nothing.
//
// Attachments added in the editor get AttachKey = the largest key the mail's
// attachment records hold + 1, then + 2 …, so a key never collides with a
// stored one (a vCard that the list leaves out keeps its key, too).
// Attachment records of the mail that the editor no longer lists are deleted.
//
// Threads: the record set's data thread's thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmor {

class TMDataSet;
class TMTable;
class TStoreDb;

// One attachment as the editor lists it.
struct TEditAttachment {
  std::string fileName;
  std::string contentId;
  std::string fullPath;     // a file of the user's added in the editor
  int64_t fromMsgKey = 0;   // taken over from this mail (forward, resend)
  int64_t fromAttachKey = 0;
  int64_t storedKey = -1;   // its AttachKey when the edited mail holds its record already
  bool byReference = false;  // a file kept as its path only (status 4), whatever AttOnlyOnDisk says
};

struct TEditedMail {
  int64_t folder = 0;
  int64_t parent = 0;  // thread parent, 0 for none
  std::string sender;  // the account's Sender text ("" without an account)
  std::string to, cc, bcc, subject;
  std::string header;  // extra header lines
  std::string text;    // the body in its format, signature included
  int format = 3;
  int priority = 0;
  bool draft = false;
  std::vector<TEditAttachment> attachments;
};

enum class TEditSaveResult {
  Saved,        // written; key holds the mail's key
  Gone,         // the stored mail was deleted meanwhile: nothing written
  AlreadySent,  // the stored mail has been sent meanwhile: nothing written
};

// Writes mail as the new mail (key 0: key receives the new key) or over the
// stored unsent mail key. attOnlyOnDisk: a file added in the editor is kept
// as a reference (status 4, FullPath) instead of being copied into the store.
// A file that cannot be read is an error (std::system_error), as is any store
// error: nothing is written then.
TEditSaveResult SaveEditedMail(TMDataSet& mails, TMTable& attachments, int64_t& key, TEditedMail& mail,
                               bool attOnlyOnDisk);

// The largest AttachKey among the attachment records of msgKey, or -1.
int64_t LargestAttachKey(TMTable& attachments, int64_t msgKey);

// Reads a file the user attached (at most 1 GiB). Throws std::system_error.
std::string ReadAttachedFile(const std::string& path);

// What a mail folder gives a new mail: "DefTo" and "DefAccount" (empty when
// the folder is no mail folder).
struct TFolderMailDefaults {
  std::string defTo, defAccount;
};
TFolderMailDefaults ReadFolderMailDefaults(TStoreDb& db, int64_t folder);

}  // namespace velmor
