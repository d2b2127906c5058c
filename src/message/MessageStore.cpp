/*
 * Stores raw messages as mail and attachment records, and finds a thread parent for each. Raw text
 * is brought to LF lines, PrepareRawMessage drops a leading mailbox separator, and the interpreter
 * turns the rest into a TITMsg. Store then writes one mail record plus one attachment record per
 * attachment, and commits the change only after all of them are posted. A parent comes from
 * finder_ when it is set, otherwise from a Message-ID match and then a subject match. Both
 * searches narrow candidates by checksum and cache hashes of records already read in read_, which
 * is dropped whenever the mail table's row stamp changes. BeginBulk and EndBulk wrap many stores
 * in one outer change that is committed every kBulkMessages mails.
 */
#include "message/MessageStore.h"

#include "mime/Addresses.h"
#include "mime/Crc16.h"
#include "mime/FileNames.h"
#include "mime/HeaderFields.h"
#include "mime/LineText.h"
#include "mime/MboxSplitter.h"
#include "mime/Subjects.h"
#include "store/DataSet.h"
#include "store/DataThread.h"
#include "store/FolderMail.h"
#include "store/MTable.h"
#include "store/PackedFields.h"
#include "store/RecordFields.h"
#include "store/StoreSchema.h"
#include "store/FieldNames.h"

#include <algorithm>

namespace velmor {

// With vcardIsAtt every attachment counts; otherwise only those whose file name is not a vCard
// name count. An empty list gives false.
bool AttachmentsFlag(const std::vector<TITMsgAttachment>& attachments, bool vcardIsAtt) {
  return std::any_of(attachments.begin(), attachments.end(),
                     [vcardIsAtt](const TITMsgAttachment& a) { return vcardIsAtt || !IsVCardFileName(a.FileName); });
}

namespace {

// A colon comes before any blank or tab: the line starts a header field.
bool HasHeaderShape(std::string_view line) {
  // Example: "Subject: x" gives true, "From me:" gives false because a blank comes first, and a
  // line with neither (or an empty line) gives false.
  for (char c : line) {
    if (c == ':') return true;
    if (IsBlankOrTab(c)) return false;
  }
  return false;
}

// The line of text (lines end in LF) that starts at `at`, without its LF;
// next receives the offset after it.
std::string_view LineAt(std::string_view text, size_t at, size_t& next) {
  const size_t lf = text.find('\n', at);
  // Without a final LF the line runs to the end of the text and next becomes text.size().
  next = lf == std::string_view::npos ? text.size() : lf + 1;
  return text.substr(at, (lf == std::string_view::npos ? text.size() : lf) - at);
}

// The offset of the first line at or after `at` that is not blank, or the end.
size_t FirstNonBlank(std::string_view text, size_t at) {
  for (size_t next; at < text.size(); at = next)
    if (!TrimView(LineAt(text, at, next)).empty()) return at;
  return text.size();
}

// line is a mailbox separator; next (the line after it) is null at the end.
bool IsLeadingSeparator(std::string_view line, const std::string_view* next) {
  // The separator this program writes on export is accepted whatever its shape. Otherwise shape 2
  // is accepted alone, and shape 1 only when the next line looks like a header field.
  if (StartsWithNoCase(line, "from ???@???")) return true;
  int shape = MboxSeparatorShape(line);
  return shape == 2 || (shape == 1 && next && HasHeaderShape(*next));
}

}  // namespace

std::string_view PrepareRawMessage(std::string& text) {
  // A final LF makes every line, the last included, end in LF, as LineAt and the separator sizes
  // expect.
  if (!text.empty() && text.back() != '\n') text.push_back('\n');
  size_t first = FirstNonBlank(text, 0);
  size_t separatorSize = 0;
  if (first < text.size()) {
    size_t next, after;
    const std::string_view line = LineAt(text, first, next);
    const std::string_view following = next < text.size() ? LineAt(text, next, after) : std::string_view();
    if (IsLeadingSeparator(line, next < text.size() ? &following : nullptr)) {
      // The separator's size includes its LF, so the erase below removes the whole line.
      separatorSize = next - first;
      first = FirstNonBlank(text, next);
    }
  }
  size_t next;
  // A header-shaped first line means the message starts there. The returned view points into text,
  // so text must outlive it unchanged.
  if (first < text.size() && HasHeaderShape(LineAt(text, first, next)))
    return std::string_view(text).substr(first);
  // No header follows: the separator is removed at its own offset, which is still
  // FirstNonBlank(text, 0). The leading LF then gives an empty header, so all the text becomes
  // body. Example: "hello\n" becomes "\nhello\n".
  if (separatorSize > 0) text.erase(FirstNonBlank(text, 0), separatorSize);
  text.insert(0, 1, '\n');
  return text;
}

std::vector<std::string> ReadAccountAddresses(TStoreDb& db) {
  // Account addresses that are blank after trimming are left out.
  TMTable accounts(db, TStoreFile::Support, rtAccount, rtAccount);
  DeclareAccountFields(accounts);
  accounts.Open();
  std::vector<std::string> out;
  for (; !accounts.Eof(); accounts.Next()) {
    std::string address = Trim(accounts.FieldByName(fld::EMailAccount).AsString());
    if (!address.empty()) out.push_back(std::move(address));
  }
  return out;
}

TMessageStore::TMessageStore(TMDataSet& mails, TMTable& attachments, std::vector<std::string> ownAddresses)
    : mails_(mails), attachments_(attachments), own_(std::move(ownAddresses)) {}

// A bulk change still open here was not ended: it is rolled back.
TMessageStore::~TMessageStore() = default;

bool TMessageStore::IsOwnAddress(std::string_view from) const {
  // Only the address of the first entry of `from` is compared, case-insensitively; an empty
  // address is never one's own.
  std::string address = Trim(ParseAddressEntry(from, 0).address);
  if (address.empty()) return false;
  for (const std::string& own : own_)
    if (EqualsNoCase(address, own)) return true;
  return false;
}

int64_t TMessageStore::StoreRawMessage(TStringList lines, int64_t folder, std::string_view defaultSubject,
                                       bool tryThread, bool unread) {
  std::string text = JoinLines(lines, "\n");
  // Swapping with an empty list frees the lines' memory before parsing, so the text is not held
  // twice while it is parsed.
  TStringList().swap(lines);
  return StoreLfText(text, folder, defaultSubject, tryThread, unread);
}

int64_t TMessageStore::StoreRawMessageText(std::string message, int64_t folder, std::string_view defaultSubject,
                                           bool tryThread, bool unread) {
  ToLfLines(message);
  return StoreLfText(message, folder, defaultSubject, tryThread, unread);
}

int64_t TMessageStore::StoreLfText(std::string& text, int64_t folder, std::string_view defaultSubject,
                                   bool tryThread, bool unread) {
  // The view from PrepareRawMessage points into text, which is freed only after Interpret has read
  // it.
  std::unique_ptr<TITMsg> msg = interpreter_.Interpret(PrepareRawMessage(text));
  std::string().swap(text);
  // -1 means nothing was stored: the text could not be interpreted, or the message is marked
  // expunged.
  if (!msg || msg->Expunged) return -1;
  if (msg->Subject.empty()) msg->Subject = defaultSubject;
  TMailToStore how;
  how.folder = folder;
  how.unread = unread;
  // A finder_ replaces the built-in Message-ID and subject search; without tryThread the parent
  // stays unset.
  if (tryThread && finder_) {
    how.parent = finder_(*this, folder, *msg);
  } else if (tryThread) {
    const std::string id = GetHeaderField(msg->Headers, "Message-ID");
    how.parent = FindImportThreadParent(folder, MessageIdCrc(id), SubjectCrc(msg->Subject), msg->Date, msg->Subject,
                                        id);
  }
  // The rvalue overload lets Store move the body and attachment bytes out of msg.
  return StoreMessage(std::move(*msg), how);
}

int64_t TMessageStore::StoreMessage(const TITMsg& msg, const TMailToStore& how) { return Store(msg, nullptr, how); }

int64_t TMessageStore::StoreMessage(TITMsg&& msg, const TMailToStore& how) { return Store(msg, &msg, how); }

int64_t TMessageStore::Store(const TITMsg& msg, TITMsg* consumed, const TMailToStore& how) {
  TMDataThread& thread = *mails_.DataThread();
  TMDataThread::TMChange change(thread, nesting_);
  mails_.Insert();
  try {
    auto field = [&](const char* name) -> TAField& { return mails_.FieldByName(name); };
    field(fld::Flags).SetAsInteger(0);
    mails_.SetFolderKey(how.folder);
    mails_.SetParentKey(how.parent);
    field(fld::CreateDateTime).SetAsFloat(Now());
    field(fld::SendDateTime).SetAsFloat(msg.Date);
    field(fld::Sender).SetAsString(msg.From);
    field(fld::Receiver).SetAsString(msg.To);
    field(fld::CC).SetAsString(msg.CC);
    field(fld::Subject).SetAsString(msg.Subject);
    field(fld::Text).SetAsString(msg.Body.Text());
    // The body is dropped right after its text is copied into the field, so the moved message
    // stops holding it.
    if (consumed) consumed->Body = TBodyLines();  // the record holds it compressed
    field(fld::Header).SetAsString(JoinLines(msg.Headers));
    field(fld::CRCMsgID).SetAsInteger(MessageIdCrc(GetHeaderField(msg.Headers, "Message-ID")));
    field(fld::CRCSubject).SetAsInteger(SubjectCrc(msg.Subject));
    field(fld::Unread).SetAsBoolean(how.unread);
    // Unless the caller decides, a mail counts as received when its sender is none of the own
    // addresses.
    field(fld::Received).SetAsBoolean(how.received.value_or(!IsOwnAddress(msg.From)));
    field(fld::Attachments).SetAsBoolean(how.attachments.value_or(AttachmentsFlag(msg.Attachments, how.vcardIsAtt)));
    if (how.shouldExpand) field(fld::ShouldExpand).SetAsBoolean(true);
    field(fld::Priority).SetAsInteger(msg.Priority);
    field(fld::Format).SetAsInteger(msg.Format);
    mails_.Post();
  } catch (...) {
    mails_.Cancel();
    throw;
  }
  // The key exists only after Post; every attachment record of this mail is tied to it.
  const int64_t key = mails_.GetRecKey();

  int64_t number = 0;
  // The Stream column index is looked up once, outside the loop.
  const int streamColumn = attachments_.ColumnIndex(fld::Stream);
  for (const TITMsgAttachment& a : msg.Attachments) {
    TMTable& t = attachments_;
    // A record left in insert or edit state by an earlier failure is cancelled before a new
    // insert.
    if (t.State() != TMTable::TState::Browse) t.Cancel();
    t.Insert();
    try {
      t.FieldByName(fld::MsgKey).SetAsInteger(key);
      // AttachKey counts from 0 in message order, so number - 1 below indexes the same attachment
      // in consumed.
      t.FieldByName(fld::AttachKey).SetAsInteger(number++);
      t.FieldByName(fld::ContentID).SetAsString(a.ContentID);
      t.FieldByName(fld::FileName).SetAsString(a.FileName);
      t.FieldByName(fld::Flags).SetAsInteger(0);
      if (how.placeAttachment)
        how.placeAttachment(a, t);
      else if (consumed)  // moved, not copied: the bytes of a big attachment are held once
        t.SetValue(streamColumn, TValue::Blob(std::move(consumed->Attachments[static_cast<size_t>(number - 1)].Data)));
      else
        t.FieldByName(fld::Stream).SetAsVariant(TValue::Blob(a.Data));
      t.Post();
    } catch (...) {
      t.Cancel();
      throw;
    }
  }
  // The change is committed only after the mail and all its attachments are posted; an exception
  // leaves it uncommitted after cancelling the open record.
  change.Commit();
  // Inside a bulk, every kBulkMessages stores the outer change is committed and a new one begun,
  // which bounds how much stays uncommitted.
  if (bulk_ && ++bulkCount_ >= kBulkMessages) {
    EndBulk();
    BeginBulk();
  }
  return key;
}

void TMessageStore::BeginBulk() {
  // A second BeginBulk while one is open does nothing, and the count keeps running.
  if (bulk_) return;
  bulk_ = std::make_unique<TMDataThread::TMChange>(*mails_.DataThread());
  bulkCount_ = 0;
}

void TMessageStore::EndBulk() {
  // bulk_ is moved out first, so it is already empty even if Commit throws.
  std::unique_ptr<TMDataThread::TMChange> bulk = std::move(bulk_);
  if (bulk) bulk->Commit();
}

TMTable& TMessageStore::Reader() {
  if (!reader_) {
    // A table of its own lets lookups move its position without moving mails_; it is made on first
    // use.
    reader_ = std::make_unique<TMTable>(mails_.DataThread()->Db(), TStoreFile::Mail, rtMail, rtMail);
    DeclareMailFields(*reader_);
    reader_->OpenUnpositioned();  // positioned with Locate only
  }
  return *reader_;
}

std::vector<int64_t> TMessageStore::Candidates(int64_t folder, std::optional<uint16_t> crcMsgId,
                                               std::optional<uint16_t> crcSubject) {
  // Served by the ByMsgIDCRC and BySubjectCRC indexes.
  TFolderMailFilter checksum;
  checksum.crcMsgId = crcMsgId;
  checksum.crcSubject = crcSubject;
  if (!folderMail_) folderMail_ = std::make_unique<TFolderMail>(mails_.DataThread()->Db());
  return folderMail_->Keys(folder, checksum);
}

int64_t TMessageStore::FindImportThreadParent(int64_t folder, uint16_t crcMsgId, uint16_t crcSubject, TDateTime date,
                                              std::string_view subject, std::string_view id) {
  // A Message-ID match wins. Without one, an empty subject gives 0 (no parent).
  if (int64_t byId = FindByMessageId(folder, crcMsgId, id)) return byId;
  if (subject.empty()) return 0;
  return FindSubjectParent(folder, crcSubject, date, subject);
}

void TMessageStore::ForgetReadMailIfChanged() {
  const std::pair<int64_t, uint64_t> stamp = mails_.DataThread()->Db().RowsStamp(TStoreFile::Mail);
  // The cache is also cleared when it grows past kMaxReadMails, which bounds its size.
  if (stamp != readStamp_ || read_.size() > kMaxReadMails) {
    read_.clear();
    readStamp_ = stamp;
  }
}

int64_t TMessageStore::FindByMessageId(int64_t folder, uint16_t crcMsgId, std::string_view id) {
  if (id.empty()) return 0;
  // A cached hash that differs proves the Message-ID differs and skips the read. An equal hash
  // still reads the record, because hashes can collide.
  const size_t wanted = std::hash<std::string_view>{}(id);
  ForgetReadMailIfChanged();  // nothing is written while the search runs
  for (int64_t key : Candidates(folder, crcMsgId, std::nullopt)) {
    // operator[] adds an empty entry for a key seen for the first time.
    TReadMail& known = read_[key];
    if (known.id && *known.id != wanted) continue;  // read before: another Message-ID
    TMTable& reader = Reader();
    if (!reader.Locate(key)) continue;
    const std::string stored = GetHeaderField(SplitLines(reader.FieldByName(fld::Header).AsString()), "Message-ID");
    known.id = std::hash<std::string_view>{}(stored);
    if (stored == id) return key;
  }
  return 0;
}

int64_t TMessageStore::FindSubjectParent(int64_t folder, uint16_t crcSubject, TDateTime date,
                                         std::string_view subject) {
  // Served by the BySubjectCRC index; newest first, so the first mail whose
  // subject really matches (not only its checksum) is the one wanted.
  static const std::string sql = std::string("SELECT RecKey FROM ") + StoreSchemaName(TStoreFile::Mail) + "." +
                                 StoreTableName(TStoreFile::Mail) +
                                 " WHERE RecType = ?1 AND Folder = ?2 AND CRCSubject = ?3"
                                 " AND SendDateTime > 0 AND SendDateTime < ?4"
                                 " ORDER BY SendDateTime DESC, RecKey";  // BySubjectCRCSent
  // Subjects are compared after NormalizeSubject with ASCII lower-casing, so "RE: Plan" and "re:
  // plan" match only when NormalizeSubject yields the same text for both.
  const std::string wanted = LowerAscii(NormalizeSubject(subject));
  TStoreStatement& st = mails_.DataThread()->Db().Cached(sql.c_str());
  st.Bind(1, static_cast<int64_t>(rtMail)).Bind(2, folder).Bind(3, static_cast<int64_t>(crcSubject));
  // Candidates sent before one day after date: for date 45000.25 the bound is 45001.25, measured
  // in days.
  st.Bind(4, static_cast<double>(date + 1));
  // The statement is reset on every exit, early return and exception included, so the cached
  // statement can be run again.
  struct TResetOnExit {
    TStoreStatement& st;
    ~TResetOnExit() { st.Reset(); }
  } reset{st};
  const size_t wantedHash = std::hash<std::string_view>{}(wanted);
  ForgetReadMailIfChanged();  // nothing is written while the search runs
  while (st.Step()) {
    const int64_t key = st.Int(0);
    TReadMail& known = read_[key];
    if (known.subject && *known.subject != wantedHash) continue;  // read before: another subject
    TMTable& reader = Reader();
    if (!reader.Locate(key)) continue;
    const std::string stored = LowerAscii(NormalizeSubject(reader.FieldByName(fld::Subject).AsString()));
    known.subject = std::hash<std::string_view>{}(stored);
    // Rows come newest first, so the first real match found is returned.
    if (stored == wanted) return key;
  }
  return 0;
}

}  // namespace velmor
