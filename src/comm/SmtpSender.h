// TSMTPSender: sends the send batch of one account in one SMTP session.
//
// Per mail: MAIL FROM, RCPT TO for every distinct address of To, CC and BCC;
// DATA when at least one recipient was accepted (the refused ones are
// reported); a mail with no recipient, or with every recipient refused, is an
// error and stays queued. The header is composed from the stored mail each
// time (the stored Header is written only once the server accepted the mail,
// and composed fields found in it are left out), so a retry never carries the
// composed lines twice. Once accepted the mail loses Unsend and Draft, gets
// its send date and composed header, leaves the queue, and moves as its
// folder asks.
//
// A refusal of one mail (a 5xx reply to MAIL FROM, RCPT TO or DATA) is
// reported and the session goes on with the next mail; a lost connection, a
// time-out or a cancel ends the session. Worker thread, with the
// communication data thread active.
#pragma once

#include "comm/Account.h"
#include "comm/TransmitterEvents.h"
#include "platform/DateTime.h"
#include "text/TextUtils.h"

#include <string>
#include <string_view>
#include <vector>

namespace velmor {

struct TSendCounts;
class TMDataTree;
class TMTable;

// A header field as lines: "Name: value" folded before a blank or tab so
// that lines stay within 72 characters where the text allows; a value that
// holds line breaks (folded encoded words) keeps them as continuation lines.
// No line when the trimmed value is empty.
void AppendHeaderField(TStringList& header, std::string_view name, std::string_view value);

// The recipients of a mail: the addresses of its To, CC and BCC lists in this
// order, each once (compared in any case).
std::vector<std::string> MailRecipients(std::string_view to, std::string_view cc, std::string_view bcc);

// A mail composed for sending.
struct TComposedMail {
  TStringList header, body;
  TDateTime sendTime = 0;
  std::string messageId;
  std::string subject;  // as sent (with the folder's keywords)
};
// Composes the current mail of mails: Date, From, Subject (with the folder's
// keywords when it adds them), To, cc, Message-ID, User-Agent, x-priority,
// then the stored Header's own lines (without the fields composed here and
// the MIME fields), then the MIME header and body of the message builder.
TComposedMail ComposeMail(TMDataTree& mails, TMTable& folders, TMTable& attachments, const TAccountSettings& account,
                          int sequence);

class TSMTPSender {
public:
  // mails: the communication thread's mail record set; folders: its mail
  // folder table; attachments: its attachment table.
  TSMTPSender(ICommServices& services, TMDataTree& mails, TMTable& folders, TMTable& attachments);
  // Sends account's SendBatch; errors are reported, never thrown.
  TSendCounts Run(const TAccountPtr& account);

private:
  // True when the mail exists, waits to be sent and its folder exists (it is
  // then current in mails_).
  bool Sendable(int64_t key);
  void MarkSent(TEMailAccount& account, int64_t key, const TComposedMail& mail);

  ICommServices& services_;
  TMDataTree& mails_;
  TMTable& folders_;
  TMTable& attachments_;
  int sequence_ = 0;
};

}  // namespace velmor
