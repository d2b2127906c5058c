// What the mail commands of velmorctl share: the store opened with the
// command's keys, mail and attachment tables over it, folder and key
// arguments.
#pragma once

#include "CmdStoreKeys.h"
#include "Command.h"

#include "store/MTable.h"
#include "store/PackedFields.h"
#include "store/RecordFields.h"
#include "store/StoreDb.h"
#include "store/StoreSchema.h"

#include <charconv>
#include <memory>
#include <string>
#include <vector>

namespace velmorctl {

// A positive record key written in decimal; EUsage otherwise.
inline int64_t ParseKey(const std::string& text, const char* what) {
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value <= 0)
    throw EUsage(std::string(what) + " must be a positive number: " + text);
  return value;
}

// The store with open mail and attachment tables.
struct TMailTables {
  explicit TMailTables(TArgs& args)
      : keys(StoreKeysFor(args)),
        db(args.DataDir(), keys),
        mails(db, velmor::TStoreFile::Mail, velmor::rtMail, velmor::rtMail),
        attachments(db, velmor::TStoreFile::Attachments, velmor::rtAttachment, velmor::rtAttachment) {
    velmor::DeclareMailFields(mails);
    velmor::DeclareAttachmentFields(attachments);
    // The mail table is only positioned with Locate: an empty walk suffices.
    mails.SetFilter("RecKey", 0);
    mails.Open();
    attachments.SetFilter("MsgKey", 0);
    attachments.Open();
  }

  // Whether a folder that holds mail (a mail folder or a bin) has this key.
  bool MailFolderExists(int64_t folder) {
    velmor::TMTable folders(db, velmor::TStoreFile::Support, velmor::rtMailFolder, velmor::rtBinFolder);
    folders.SetFilter("RecKey", 0);
    folders.Open();
    return folders.Locate(folder);
  }

  // Keys of the folder's mail in the order it was stored.
  std::vector<int64_t> FolderMailKeys(int64_t folder) {
    std::string sql = std::string("SELECT RecKey FROM ") + velmor::StoreSchemaName(velmor::TStoreFile::Mail) + "." +
                      velmor::StoreTableName(velmor::TStoreFile::Mail) +
                      " WHERE RecType = 0 AND Folder = ?1 ORDER BY RecKey";
    velmor::TStoreStatement st(db, sql);
    st.Bind(1, folder);
    std::vector<int64_t> keys;
    while (st.Step()) keys.push_back(st.Int(0));
    return keys;
  }

  velmor::TKeyListProvider keys;
  velmor::TStoreDb db;
  velmor::TMTable mails, attachments;
};

}  // namespace velmorctl
