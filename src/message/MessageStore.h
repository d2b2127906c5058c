// Storing raw Internet messages as mail: the message is interpreted, its
// thread parent optionally found in the target folder, and one mail record
// with its attachment records is written through the mail record set (so
// the change notifications and the folders' unread counters follow) in one
// change of the data thread: either all of it is stored or nothing.
//
// Threads: as the record set (its data thread's thread). A TMessageStore
// serves one operation (an import) and must not outlive the activation of
// the record set's data thread: it keeps a table on that connection.
#pragma once

#include "mime/MessageImport.h"
#include "mime/MsgInterpreter.h"
#include "platform/DateTime.h"
#include "store/DataThread.h"
#include "store/FolderMail.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace velmor {

class TMDataSet;

// Makes a raw message ready for the interpreter. text holds its lines, each
// ended by LF (a last line without one gets it). The first non-blank line is
// dropped when it is a mailbox separator ("from ???@???" in any case, or an
// mbox "From " line); then, when the first non-blank line has a colon before
// any blank or tab (a header field), the leading blank lines are dropped,
// otherwise one empty line is put at the top so that the whole text is the
// body of a message without header fields. Returns the message: a view into
// text, which is changed only in the second case.
std::string_view PrepareRawMessage(std::string& text);

// The e-mail addresses of the user's accounts (trimmed, non-empty).
std::vector<std::string> ReadAccountAddresses(TStoreDb& db);

// The Attachments flag of a mail with these attachments: whether it has one,
// vCards counted only when vcardIsAtt (the "VCardIsAtt" setting). Filing and
// imports decide it here; the store's analysis applies the same rule.
bool AttachmentsFlag(const std::vector<TITMsgAttachment>& attachments, bool vcardIsAtt);

// How StoreMessage writes one interpreted message.
struct TMailToStore {
  int64_t folder = 0;
  int64_t parent = 0;  // thread parent, 0 for none
  bool unread = true;
  // Received; by default true unless the sender is one of the user's addresses.
  std::optional<bool> received;
  // The Attachments flag; by default AttachmentsFlag(attachments, vcardIsAtt).
  std::optional<bool> attachments;
  bool vcardIsAtt = false;  // the "VCardIsAtt" setting: a vCard counts as an attachment
  bool shouldExpand = false;
  // Fills Status, Stream and FullPath of the attachment record being inserted
  // (its other fields are set); by default the bytes go into Stream (Status 0).
  std::function<void(const TITMsgAttachment& attachment, TMTable& record)> placeAttachment;
};

class TMessageStore final : public IRawMessageStore {
public:
  // mails: an active mail record set over all folders (the data module's
  // TblEMail: Mail.dat, RecType 0, mail fields declared, unread status on);
  // attachments: the attachment table of the same data thread (tblAttachments,
  // open). ownAddresses: the addresses of the user's accounts; mail from one
  // of them is stored as not received.
  TMessageStore(TMDataSet& mails, TMTable& attachments, std::vector<std::string> ownAddresses);
  ~TMessageStore() override;

  // Stores the message in folder: Subject defaults to defaultSubject, the
  // thread parent is looked for when tryThread is set. Returns the new mail's
  // key, or -1 when the message cannot be interpreted or its mailbox marked it
  // deleted. Store errors propagate (nothing of the message is then stored).
  int64_t StoreRawMessage(TStringList lines, int64_t folder, std::string_view defaultSubject, bool tryThread,
                          bool unread) override;
  // The same for the message's text; the text is given up once it is
  // interpreted, and the parts of the interpreted message once they are
  // stored, so that a big message is not held several times over.
  int64_t StoreRawMessageText(std::string message, int64_t folder, std::string_view defaultSubject, bool tryThread,
                              bool unread) override;

  // Stores an interpreted message as one mail with its attachment records in
  // one change (nothing of it on failure) and returns the new key. Subject and
  // CRCSubject come from msg.Subject, CRCMsgID from its Message-ID field. The
  // change is committed on return, unless a bulk change holds it.
  int64_t StoreMessage(const TITMsg& msg, const TMailToStore& how);
  // The same, taking the body text and the attachments' data out of msg as
  // they are stored rather than copying them.
  int64_t StoreMessage(TITMsg&& msg, const TMailToStore& how);

  // Replaces the thread-parent search of StoreRawMessage (FindImportThreadParent
  // by default): finder gets the target folder and the interpreted message
  // and returns the parent's key or 0.
  using TThreadParentFinder = std::function<int64_t(TMessageStore& store, int64_t folder, const TITMsg& msg)>;
  void SetThreadParentFinder(TThreadParentFinder finder) { finder_ = std::move(finder); }
  // How StoreMessage nests in a change already running: a savepoint of its
  // own (the default: a failing message takes nothing else with it), or
  // joined, which is cheaper (the engine copies and encrypts no page into a
  // savepoint journal) but fails the whole enclosing change when a message
  // fails after writing.
  void SetMessageNesting(TStoreTransaction::TNesting nesting) { nesting_ = nesting; }

  // Between these, messages are committed kBulkMessages at a time (their
  // notifications follow each commit); each message is still all or nothing.
  static constexpr int kBulkMessages = 200;
  void BeginBulk() override;
  void EndBulk() override;

  // The mail of folder that a newly imported message belongs under, or 0:
  // first an earlier copy with the same Message-ID (id, compared exactly,
  // among mails whose CRCMsgID is crcMsgId); else, when subject is not
  // empty, among mails whose CRCSubject is crcSubject and whose normalised
  // subject equals subject's in any ASCII case, the one sent last before
  // date + 1 day (ties keep the first found; mails without a send date never
  // count). Only the checksum candidates are read.
  int64_t FindImportThreadParent(int64_t folder, uint16_t crcMsgId, uint16_t crcSubject, TDateTime date,
                                 std::string_view subject, std::string_view id);

  // The first mail of folder (in stored order) whose CRCMsgID is crcMsgId and
  // whose own Message-ID field equals id exactly; 0 when none or id is empty.
  int64_t FindByMessageId(int64_t folder, uint16_t crcMsgId, std::string_view id);
  // Among folder's mails whose CRCSubject is crcSubject and whose normalised
  // subject equals subject's in any ASCII case, the one sent last before
  // date + 1 day (a tie keeps the one stored first; mails without a send date
  // never count); 0 when none. The candidates are read newest first from the
  // checksum index, so the walk ends at the first whose subject matches.
  int64_t FindSubjectParent(int64_t folder, uint16_t crcSubject, TDateTime date, std::string_view subject);

private:
  // Interprets and stores a message whose lines each end in LF; text is
  // emptied once interpreted.
  int64_t StoreLfText(std::string& text, int64_t folder, std::string_view defaultSubject, bool tryThread,
                      bool unread);
  // StoreMessage's work; consumed, when given, is msg, whose body text and
  // attachment data are taken as they are stored.
  int64_t Store(const TITMsg& msg, TITMsg* consumed, const TMailToStore& how);
  TMTable& Reader();
  // The keys of folder's mail with this CRCMsgID or this CRCSubject.
  std::vector<int64_t> Candidates(int64_t folder, std::optional<uint16_t> crcMsgId, std::optional<uint16_t> crcSubject);
  bool IsOwnAddress(std::string_view from) const;

  TMDataSet& mails_;
  TMTable& attachments_;
  std::vector<std::string> own_;
  TITMsgInterpreter interpreter_;
  std::unique_ptr<TMTable> reader_;
  std::unique_ptr<TFolderMail> folderMail_;  // its statements, prepared once
  // What the thread-parent searches read of candidate mails: hashes of the
  // Message-ID and of the lower-case normalised subject, by mail key. Kept
  // while the store's stamp of the mail rows (TStoreDb::RowsStamp) stays the
  // same, so each checksum collision is read once, not at every search.
  static constexpr size_t kMaxReadMails = 1000000;
  struct TReadMail {
    std::optional<size_t> id, subject;
  };
  void ForgetReadMailIfChanged();
  std::unordered_map<int64_t, TReadMail> read_;
  std::pair<int64_t, uint64_t> readStamp_{-1, 0};
  std::unique_ptr<TMDataThread::TMChange> bulk_;
  TThreadParentFinder finder_;
  int bulkCount_ = 0;
  TStoreTransaction::TNesting nesting_ = TStoreTransaction::TNesting::Savepoint;
};

}  // namespace velmor
