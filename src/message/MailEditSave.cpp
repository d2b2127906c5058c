/*
 * Saves an edited mail inside one data-thread change. The mail record is inserted or edited, then
 * the mail's attachment records are matched to the editor's list: dropped ones are deleted and new
 * ones are inserted under fresh keys. The caller's key and attachment list are updated only after
 * Commit. TFiltered limits the attachment table to one mail for a scope.
 */
#include "message/MailEditSave.h"

#include "message/AttachmentItems.h"
#include "mime/Crc16.h"
#include "platform/DateTime.h"
#include "store/DataSet.h"
#include "store/DataThread.h"
#include "store/FieldNames.h"
#include "store/MTable.h"
#include "store/PackedFields.h"
#include "store/RecordFields.h"
#include "store/StoreSchema.h"

#include <cerrno>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <system_error>

namespace velmor {

namespace {

constexpr int64_t kMaxAttachedFile = int64_t{1} << 30;

// Keeps the attachment table filtered on one mail while it lives.
class TFiltered {
public:
  TFiltered(TMTable& t, int64_t msgKey) : t_(t) {
    t_.SetFilter(fld::MsgKey, msgKey);
    t_.First();
  }
  // The filter is cleared even when an exception leaves the scope, so a failed delete or read does
  // not leave the table filtered for later users.
  ~TFiltered() { t_.ClearFilter(); }
  TFiltered(const TFiltered&) = delete;
  TFiltered& operator=(const TFiltered&) = delete;

private:
  TMTable& t_;
};

void WriteFields(TMDataSet& mails, const TEditedMail& m) {
  auto field = [&](const char* name) -> TAField& { return mails.FieldByName(name); };
  const TDateTime now = Now();
  // Flags are reset to 0 and both dates are set to now on every save, so saving a stored draft
  // again also restamps its creation time.
  field(fld::Flags).SetAsInteger(0);
  field(fld::Sender).SetAsString(m.sender);
  field(fld::Receiver).SetAsString(m.to);
  field(fld::CC).SetAsString(m.cc);
  field(fld::BCC).SetAsString(m.bcc);
  field(fld::Subject).SetAsString(m.subject);
  field(fld::CRCSubject).SetAsInteger(SubjectCrc(m.subject));
  field(fld::CreateDateTime).SetAsFloat(now);
  field(fld::SendDateTime).SetAsFloat(now);
  field(fld::Draft).SetAsBoolean(m.draft);
  field(fld::Unsend).SetAsBoolean(true);
  field(fld::Attachments).SetAsBoolean(!m.attachments.empty());
  field(fld::Format).SetAsInteger(m.format);
  field(fld::Priority).SetAsInteger(m.priority);
  field(fld::ShouldExpand).SetAsBoolean(true);
  field(fld::Header).SetAsString(m.header);
  field(fld::Text).SetAsString(m.text);
}

void WriteAttachments(TMTable& attachments, int64_t key, std::vector<TEditAttachment>& items, bool attOnlyOnDisk) {
  // A pending insert or edit on the table is abandoned first, so the filter and Delete below start
  // from browse state.
  if (attachments.State() != TMTable::TState::Browse) attachments.Cancel();
  // Stored records the editor no longer lists go.
  std::set<int64_t> kept;
  for (const TEditAttachment& a : items)
    if (a.storedKey >= 0) kept.insert(a.storedKey);
  {
    TFiltered f(attachments, key);
    // Next is called only past kept records; after a Delete, the loop tests the record that is now
    // current without calling Next.
    while (!attachments.Eof()) {
      if (!kept.contains(attachments.FieldByName(fld::AttachKey).AsInteger()))
        attachments.Delete();
      else
        attachments.Next();
    }
  }
  // New keys start above every key still stored for the mail. With stored keys 0 and 3, new items
  // get 4, 5 and so on; with no records, -1 + 1 gives 0.
  int64_t next = LargestAttachKey(attachments, key) + 1;
  for (TEditAttachment& a : items) {
    if (a.storedKey >= 0) continue;
    std::string data;
    int status = asInStream;
    std::string path;
    // A taken-over attachment whose bytes cannot be found is stored empty rather than failing the
    // save.
    if (a.fromMsgKey > 0 && a.fullPath.empty()) {
      // Taken over from another mail: its bytes wherever they are kept.
      data = AttachmentBytes(attachments, a.fromMsgKey, a.fromAttachKey).value_or(std::string());
    } else if (attOnlyOnDisk || a.byReference) {
      status = asFileReference;
      path = a.fullPath;
    } else {
      data = ReadAttachedFile(a.fullPath);
    }
    attachments.Insert();
    try {
      attachments.FieldByName(fld::MsgKey).SetAsInteger(key);
      attachments.FieldByName(fld::AttachKey).SetAsInteger(next);
      attachments.FieldByName(fld::ContentID).SetAsString(a.contentId);
      attachments.FieldByName(fld::FileName).SetAsString(a.fileName);
      attachments.FieldByName(fld::Flags).SetAsInteger(0);
      attachments.FieldByName(fld::Status).SetAsInteger(status);
      attachments.FieldByName(fld::FullPath).SetAsString(path);
      attachments.FieldByName(fld::Stream).SetAsVariant(TValue::Blob(data));
      attachments.Post();
    } catch (...) {
      attachments.Cancel();
      throw;
    }
    // This marks the item as stored only in the local copy; SaveEditedMail hands the copy to the
    // mail after Commit.
    a.storedKey = next++;
  }
}

}  // namespace

int64_t LargestAttachKey(TMTable& attachments, int64_t msgKey) {
  int64_t largest = -1;
  TFiltered f(attachments, msgKey);
  for (; !attachments.Eof(); attachments.Next())
    largest = std::max(largest, attachments.FieldByName(fld::AttachKey).AsInteger());
  return largest;
}

TFolderMailDefaults ReadFolderMailDefaults(TStoreDb& db, int64_t folder) {
  TMTable folders(db, TStoreFile::Support, rtMailFolder, rtMailFolder);
  DeclareFolderFields(folders, TFolderFieldSet::DataThread);
  folders.OpenUnpositioned();
  TFolderMailDefaults d;
  // Only mail-folder records are opened, so a bin, an unknown key or 0 gives empty defaults.
  if (folder > 0 && folders.Locate(folder)) {
    d.defTo = folders.FieldByName(fld::DefTo).AsString();
    d.defAccount = folders.FieldByName(fld::DefAccount).AsString();
  }
  return d;
}

std::string ReadAttachedFile(const std::string& path) {
  struct stat st {};
  // A missing file or a failed stat throws with the errno that stat left. Directories and other
  // non-regular files get the same file_too_large error as oversized ones.
  if (path.empty() || ::stat(path.c_str(), &st) != 0) throw std::system_error(errno, std::generic_category(), path);
  if (!S_ISREG(st.st_mode) || st.st_size > kMaxAttachedFile)
    throw std::system_error(std::make_error_code(std::errc::file_too_large), path);
  std::ifstream in(path, std::ios::binary);
  std::string data(static_cast<size_t>(st.st_size), '\0');
  if (!in || !in.read(data.data(), static_cast<std::streamsize>(data.size())))
    throw std::system_error(std::make_error_code(std::errc::io_error), path);
  return data;
}

TEditSaveResult SaveEditedMail(TMDataSet& mails, TMTable& attachments, int64_t& key, TEditedMail& mail,
                               bool attOnlyOnDisk) {
  std::vector<TEditAttachment> items = mail.attachments;  // storedKey set only once committed
  TMDataThread::TMChange change(*mails.DataThread());
  int64_t target = key;
  if (key != 0) {
    if (!mails.Locate(key)) return TEditSaveResult::Gone;
    if (!mails.FieldByName(fld::Unsend).AsBoolean()) return TEditSaveResult::AlreadySent;
    mails.Edit();
  } else {
    mails.Insert();
  }
  try {
    WriteFields(mails, mail);
    if (key == 0) {
      mails.SetFolderKey(mail.folder);
      mails.SetParentKey(mail.parent);
    }
    mails.Post();
  } catch (...) {
    mails.Cancel();
    throw;
  }
  if (key == 0) target = mails.GetRecKey();
  WriteAttachments(attachments, target, items, attOnlyOnDisk);
  change.Commit();
  // key and mail.attachments change only after Commit has succeeded, so on any exception the
  // caller's data stays as it was.
  key = target;
  mail.attachments = std::move(items);
  return TEditSaveResult::Saved;
}

}  // namespace velmor
