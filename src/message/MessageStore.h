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

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmor {

class TMDataSet;

// Makes raw message lines ready for the interpreter: the first non-blank line
// is dropped when it is a mailbox separator ("from ???@???" in any case, or an
// mbox "From " line); then, when the first non-blank line has a colon before
// any blank or tab (a header field), the leading blank lines are dropped,
// otherwise one empty line is put at the top so that the whole text is the
// body of a message without header fields.
void PrepareRawMessageLines(TStringList& lines);

// The e-mail addresses of the user's accounts (trimmed, non-empty).
std::vector<std::string> ReadAccountAddresses(TStoreDb& db);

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

private:
  TMTable& Reader();
  // The keys of folder's mail with this CRCMsgID or this CRCSubject.
  std::vector<int64_t> Candidates(int64_t folder, std::optional<uint16_t> crcMsgId, std::optional<uint16_t> crcSubject);
  bool IsOwnAddress(std::string_view from) const;

  TMDataSet& mails_;
  TMTable& attachments_;
  std::vector<std::string> own_;
  TITMsgInterpreter interpreter_;
  std::unique_ptr<TMTable> reader_;
  std::unique_ptr<TMDataThread::TMChange> bulk_;
  int bulkCount_ = 0;
};

}  // namespace velmor
