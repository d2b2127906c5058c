// Stored mail out to files and the clipboard: one message as a text file, a
// list of mails as an mbox file or as clipboard text.
//
// Paths are the user's choice; nothing taken from a message names a file.
// A file that cannot be opened or written raises EFileError; store errors
// raise EStoreError. `mail` is a Mail.dat table with the mail fields declared
// and `attachments` an open Attachments.dat table with the attachment fields
// (see BuildMessageBody); the current record of `mail` moves.
#pragma once

#include "text/TextUtils.h"
#include "platform/DateTime.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velmor {

class TMTable;

// "From ???@??? " followed by the time in the form mbox readers expect
// ("Fri Jul  8 12:08:34 2011", UTC): the line that opens each mail of an
// exported mailbox. A mail without a send time (0) uses `fallback` instead.
std::string MboxExportSeparator(TDateTime sendTime, TDateTime fallback = 0);

// Writes BuildMimeText of the current mail, each line ended by LF, replacing
// the file (atomically; a new file gets mode 0600).
void ExportMailAsText(TMTable& mail, TMTable& attachments, const std::string& path);

// Writes the mails of keys, in that order, as an mboxrd file replacing path
// (atomically, as ExportMailAsText; mail is written as it is built):
// per mail the separator line, its BuildMimeText lines with every line that
// matches ^>*From given one more ">" (undone on import), and an empty line.
// Keys that are not found are skipped. Returns the number of mails written.
size_t ExportSelectedAsMbox(TMTable& mail, TMTable& attachments, const std::vector<int64_t>& keys,
                            const std::string& path);

// The same mails as text for the clipboard, appended to out: per mail the
// separator line and its BuildMimeText lines, unquoted (ImportMessageList
// reads such a list back).
void CopySelectedAsText(TMTable& mail, TMTable& attachments, const std::vector<int64_t>& keys, TStringList& out);

}  // namespace velmor
