// Outgoing Internet message text of a stored mail: the MIME header lines and
// body (for sending and export) and the complete message (for export).
//
// Text is UTF-8 as stored. A body declares charset us-ascii when it is pure
// ASCII and utf-8 otherwise. It is sent quoted-printable whenever plain lines
// would not carry it unchanged: 8-bit bytes, control characters other than
// tab, lines longer than 78 bytes, or a line that could be taken for the
// multipart boundary. Header values taken from the mail's fields have CR, LF
// and NUL removed, non-ASCII text as RFC 2047 words, and display names quoted
// when they need it, so no stored field can add a header line.
#pragma once

#include "text/TextUtils.h"
#include "platform/DateTime.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace velmor {

class TMTable;

// The multipart boundary and preamble of built messages.
extern const char* const kMimeBoundary;   // "=_MAIN=_"
extern const char* const kMimePreamble;   // "This is a multi-part MIME message."

// Appends the MIME header lines of the current mail of `mail` (a Mail.dat
// table with the mail fields declared, positioned on a mail) to header and
// replaces body with the encoded message body: the mail's Text alone, or, when
// the attachment table holds records of the mail, a multipart/mixed body with
// the text first and one base64 part per attachment in AttachKey order.
// Attachment bytes come from Stream (Status 0 and 2) or from the file FullPath
// (Status 3 and 4; a missing or unreadable file gives an empty part); other
// statuses write no part. Trailing blanks of text lines survive the
// quoted-printable encoding. `attachments` is an open Attachments.dat table with
// the attachment fields declared; its filter is cleared afterwards. Store
// errors raise EStoreError.
void BuildMessageBody(TMTable& mail, TMTable& attachments, TStringList& header, TStringList& body);

// out = the complete message text of the current mail of `mail`, as lines:
// the stored Header without its MIME-Version and Content-* fields and empty
// lines, then Date, From,
// Subject, To, cc and x-priority from the mail's fields where the stored header
// has no such field and the value is not empty (Date only when SendDateTime is
// set), the MIME header of BuildMessageBody, an empty line and the body.
void BuildMimeText(TMTable& mail, TMTable& attachments, TStringList& out);

// A Message-ID value for a mail being sent: "<" address "." recKey "." day
// number with one decimal "." sequence ">", the day number being sendTime
// (days since 1899-12-30) written with "." whatever the locale. Characters of
// the address that may not stand in a message identifier are left out.
std::string MakeMessageId(std::string_view senderAddress, int64_t recKey, TDateTime sendTime, int sequence);

}  // namespace velmor
