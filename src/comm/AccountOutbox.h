// Storing a mail written by the user for sending through an account: the mail
// record (Unsend set) with its attachments in one change of the store, then
// its key queued on the account (the queue is stored at once).
#pragma once

#include "comm/Account.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velmor {

class TAccountList;
class TMDataSet;
class TMTable;
class TStoreDb;

struct TOutgoingAttachment {
  std::string FileName;
  std::string Data;
};

struct TOutgoingMail {
  int64_t Folder = 1;  // the "In" folder
  std::string To, CC, BCC, Subject, Text;
  int Priority = 0;  // 0 normal, 1 high, 2 low
  bool Draft = false;
  std::vector<TOutgoingAttachment> Attachments;
};

// The Sender field of mail written through account: "Name <address>", or the
// address alone when the account has no display name.
std::string AccountSender(const TAccountSettings& s);

// Stores mail in its folder through mails (a mail record set of the calling
// thread's data thread) and attachments (that thread's attachment table),
// queues it on account and returns its key. Store errors propagate (nothing
// is stored or queued then).
int64_t StoreMailToSend(TMDataSet& mails, TMTable& attachments, TEMailAccount& account, const TOutgoingMail& mail);

// Puts back on its account's queue every mail that waits to be sent (Unsend
// set) but is in no account's queue, as after a crash between storing a mail
// and storing the queue. The account is the one whose address is the mail's
// Sender address (any ASCII case; the first in list order). Returns how many
// were queued; a mail whose sender matches no account is left alone.
size_t RequeueUnsentMail(TAccountList& accounts, TStoreDb& db);

}  // namespace velmor
