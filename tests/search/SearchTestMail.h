// Test mail and folders for the search tests, written through the store's
// own table objects.
#pragma once

#include "platform/DateTime.h"
#include "store/MTable.h"
#include "store/PackedFields.h"
#include "store/RecordFields.h"
#include "store/StoreDb.h"
#include "store/StoreSchema.h"
#include "store/FieldNames.h"

#include <string>
#include <vector>

namespace velmor::test {

// Every field has a default, so tests name only what matters in a designated initializer; the mail
// lands in the In folder unless `folder` is given.
struct TMailSpec {
  int64_t folder = kInFolderKey;
  std::string subject{}, sender{}, receiver{}, cc{}, bcc{}, header{}, body{};
  bool received = false, unread = false, draft = false, attachments = false;
  int priority = 0;
  // Zero is the TDateTime epoch value, not a date that any test checks against.
  TDateTime sent = 0;
  // Each name becomes one attachment record, and a non-empty list sets the mail's attachment flag
  // even when `attachments` is false.
  std::vector<std::string> files{};  // attachment file names
};

// Inserts one mail (and its attachment records); returns its RecKey.
inline int64_t AddTestMail(TStoreDb& db, const TMailSpec& m) {
  TMTable mails(db, TStoreFile::Mail, rtMail, rtMail);
  DeclareMailFields(mails);
  mails.Open();
  mails.Insert();
  mails.FieldByName(fld::Folder).SetAsInteger(m.folder);
  mails.FieldByName(fld::ParentKey).SetAsInteger(0);
  // New test mail always has parent key 0 and flags 0; only the separate boolean fields carry the
  // spec's states.
  mails.FieldByName(fld::Flags).SetAsInteger(0);
  mails.FieldByName(fld::SendDateTime).SetAsFloat(m.sent);
  mails.FieldByName(fld::Subject).SetAsString(m.subject);
  mails.FieldByName(fld::Sender).SetAsString(m.sender);
  mails.FieldByName(fld::Receiver).SetAsString(m.receiver);
  mails.FieldByName(fld::CC).SetAsString(m.cc);
  mails.FieldByName(fld::BCC).SetAsString(m.bcc);
  mails.FieldByName(fld::Header).SetAsString(m.header);
  mails.FieldByName(fld::Text).SetAsString(m.body);
  mails.FieldByName(fld::Received).SetAsBoolean(m.received);
  mails.FieldByName(fld::Unread).SetAsBoolean(m.unread);
  mails.FieldByName(fld::Draft).SetAsBoolean(m.draft);
  // This keeps the flag consistent with the attachment records written below.
  mails.FieldByName(fld::Attachments).SetAsBoolean(m.attachments || !m.files.empty());
  mails.FieldByName(fld::Priority).SetAsInteger(m.priority);
  mails.Post();
  // The key exists only after Post, and each attachment row points back to the mail through it.
  const int64_t key = mails.RecKey();
  // The table is opened even for mail without files; the loop then writes nothing.
  TMTable att(db, TStoreFile::Attachments, rtAttachment, rtAttachment);
  att.Open();
  for (size_t i = 0; i < m.files.size(); ++i) {
    att.Insert();
    att.FieldByName(fld::MsgKey).SetAsInteger(key);
    // Attachment keys count from 1 in the order of `files`.
    att.FieldByName(fld::AttachKey).SetAsInteger(static_cast<int64_t>(i + 1));
    att.FieldByName(fld::ContentID).SetAsString("");
    att.FieldByName(fld::FileName).SetAsString(m.files[i]);
    att.Post();
  }
  return key;
}

// Inserts a mail folder (or, with recType rtBinFolder, the bin of the folder
// `parentOrOwner`); returns its RecKey.
inline int64_t AddTestFolder(TStoreDb& db, const std::string& name, int64_t parentOrOwner,
                             int recType = rtMailFolder) {
  TMTable folders(db, TStoreFile::Support, recType, recType);
  // Mail folders and other folder types get different field sets, chosen by the record type.
  DeclareFolderFields(folders, recType == rtMailFolder ? TFolderFieldSet::MailFolders : TFolderFieldSet::OtherFolders);
  folders.Open();
  folders.Insert();
  // A bin records its owner in Folder and has parent 0; a normal folder has Folder 0 and its
  // parent in ParentKey. For example, the bin of folder 5 gets Folder 5 and ParentKey 0.
  const bool bin = recType == rtBinFolder;
  folders.FieldByName(fld::Folder).SetAsInteger(bin ? parentOrOwner : 0);
  folders.FieldByName(fld::ParentKey).SetAsInteger(bin ? 0 : parentOrOwner);
  folders.FieldByName(fld::SortOrder).SetAsInteger(0);
  folders.FieldByName(fld::FolderName).SetAsString(name);
  folders.Post();
  return folders.RecKey();
}

// Sets a folder's ParentKey (to build broken trees).
inline void SetFolderParent(TStoreDb& db, int64_t folder, int64_t parent) {
  TMTable folders(db, TStoreFile::Support, rtMailFolder, rtMailFolder);
  folders.Open();
  // A folder key that does not exist throws, so a mistyped key in a test fails loudly.
  if (!folders.Locate(folder)) throw std::runtime_error("no such folder");
  folders.Edit();
  folders.FieldByName(fld::ParentKey).SetAsInteger(parent);
  folders.Post();
}

// Hour, minute and second default to zero, so At(y, mo, d) is midnight of that day; milliseconds
// are always 0.
inline TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return EncodeDateTime(TDateParts{y, mo, d, h, mi, s, 0});
}

}  // namespace velmor::test
