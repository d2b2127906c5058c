// Message files dropped onto the window: ".eml", ".msg" and ".txt" files are
// stored as one mail each (ImportTextFile), ".mbx" and ".mbox" files as
// mailboxes (ImportMboxFile), always as read mail, into a folder that holds
// mail. A contacts or rules folder, whose lists never show mail, takes none:
// the import is refused before any file is read.
//
// Threads: as the record set (the GUI thread with the data module's TblEMail).
#pragma once

#include "store/DataSet.h"
#include "store/MTable.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velmor {

enum class TDroppedFileKind { Message, Mailbox, Other };
// By the file name's extension, in any case.
TDroppedFileKind DroppedFileKind(const std::string& path);

struct TDroppedImport {
  size_t stored = 0;                // mails stored
  std::vector<std::string> others;  // files of no message kind (not read)
  std::vector<std::string> errors;  // one text per file that could not be read or stored
};

// Whether folder takes dropped message files (a mail folder or a bin).
bool TakesDroppedMail(TStoreDb& db, int64_t folder);

// Imports the message files among files into folder. EVelmor, before any
// file is read, when the folder is no mail folder or bin. mails: the data
// module's TblEMail; attachments: its tblAttachments (same connection).
TDroppedImport ImportDroppedFiles(TMDataSet& mails, TMTable& attachments, int64_t folder,
                                  const std::vector<std::string>& files);

}  // namespace velmor
