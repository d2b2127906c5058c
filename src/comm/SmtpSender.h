// TSMTPSender: sends the send batch of one account in one SMTP session.
//
// Per mail: MAIL FROM, RCPT TO for every distinct address of To, CC and BCC;
// DATA when at least one recipient was accepted (the refused ones are
// reported); a mail with no recipient, or with every recipient refused, is an
// error and stays queued. The header is composed from the stored mail each
// time (the stored Header is never changed before the server accepted the
// mail, so a retry never carries composed lines twice). Once accepted the
// mail loses Unsend and Draft, gets its send date and composed header, leaves
// the queue, and moves as its folder asks.
//
// Worker thread, with the communication data thread active.
#pragma once

#include "comm/Account.h"
#include "comm/TransmitterEvents.h"

namespace velmor {

struct TSendCounts;
class TMDataSet;
class TMTable;

class TSMTPSender {
public:
  // mails: the communication thread's mail record set; folders: its mail
  // folder table; attachments: its attachment table.
  TSMTPSender(ICommServices& services, TMDataSet& mails, TMTable& folders, TMTable& attachments);
  // Sends account's SendBatch; errors are reported, never thrown.
  TSendCounts Run(const TAccountPtr& account);

private:
  ICommServices& services_;
  TMDataSet& mails_;
  TMTable& folders_;
  TMTable& attachments_;
  int sequence_ = 0;
};

}  // namespace velmor
