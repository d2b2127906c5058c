/*
 * Sorts dropped files by extension into single messages, mailboxes and everything else, and
 * imports the first two kinds into one mail folder through a shared TMessageStore. Other files are
 * handed back for the caller to deal with. A file that cannot be read or interpreted is listed
 * with its reason while the remaining files go on, but store errors end the whole call.
 */
#include "message/DroppedFiles.h"

#include "message/MessageStore.h"
#include "mime/FileError.h"
#include "mime/MessageImport.h"
#include "platform/EVelmor.h"
#include "store/FolderMail.h"

namespace velmor {

TDroppedFileKind DroppedFileKind(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a directory, so "a.d/readme" is Other; a name ending in
  // a dot gives an empty extension, which is also Other.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return TDroppedFileKind::Other;
  std::string ext = path.substr(dot + 1);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (ext == "eml" || ext == "msg" || ext == "txt") return TDroppedFileKind::Message;
  if (ext == "mbx" || ext == "mbox") return TDroppedFileKind::Mailbox;
  return TDroppedFileKind::Other;
}

bool TakesDroppedMail(TStoreDb& db, int64_t folder) { return MailFolderKindOf(db, folder).has_value(); }

TDroppedImport ImportDroppedFiles(TMDataSet& mails, TMTable& attachments, int64_t folder,
                                  const std::vector<std::string>& files) {
  // The folder is checked before any file is touched, so a wrong target imports nothing.
  if (!TakesDroppedMail(mails.DataThread()->Db(), folder))
    throw EVelmor("Message files can only be dropped onto a mail folder or a bin",
                  "Contacts and rules folders hold no mail.", "ImportDroppedFiles", "", false, 0,
                  std::to_string(folder));
  TDroppedImport result;
  TMessageStore store(mails, attachments, ReadAccountAddresses(mails.DataThread()->Db()));
  for (const std::string& file : files) {
    const TDroppedFileKind kind = DroppedFileKind(file);
    if (kind == TDroppedFileKind::Other) {
      result.others.push_back(file);
      continue;
    }
    try {
      if (kind == TDroppedFileKind::Message) {
        // A negative result means the text could not be read as a message; it is recorded as an
        // error and not counted.
        if (ImportTextFile(store, file, folder) >= 0)
          ++result.stored;
        else
          result.errors.push_back(file + ": the message cannot be interpreted");
      } else {
        result.stored += ImportMboxFile(store, file, folder, {}).stored;
      }
    } catch (const EFileError& e) {
      // A file that cannot be read ends only its own import; the reason is kept.
      // Store errors propagate.
      result.errors.push_back(file + ": " + e.what());
    }
  }
  return result;
}

}  // namespace velmor
