// TPOP3Retriever: downloads the new mail of one account over POP3 and hands
// each message to filing.
//
// One session: connect, log in (APOP unless disabled, else USER/PASS), STAT,
// then per message LIST (size), UIDL (id) and RETR for new ids within the size
// limit; each message goes onto the received-mail channel as a
// TEMailThreadRecord and the wake function is called. The account remembers
// the id (MailKey 0) at once.
//
// Deleting on the server is safe: DELE is sent only for messages that are
// durably stored, i.e. whose id has a mail key. Before QUIT the retrieval
// waits (bounded) for filing to store this session's messages; messages not
// stored by then stay on the server, and their ids are forgotten so that the
// next session downloads them again. A message over the size limit is
// skipped and reported, never deleted unseen. Ids the server no longer lists
// are forgotten only after a complete walk and a QUIT the server accepted.
//
// Worker thread; the account settings are read once at the start.
#pragma once

#include "comm/Account.h"
#include "comm/TransmitterEvents.h"
#include "message/ReceivedMail.h"

#include <chrono>
#include <functional>

namespace velmor {

struct TRetrieveCounts;

class TPOP3Retriever {
public:
  TPOP3Retriever(ICommServices& services, TReceivedMailChannel& channel, std::function<void()> wake,
                 std::chrono::milliseconds filingWait);
  // Runs one session for account; errors are reported through the services
  // (and end the session), never thrown.
  TRetrieveCounts Run(const TAccountPtr& account);

private:
  ICommServices& services_;
  TReceivedMailChannel& channel_;
  std::function<void()> wake_;
  std::chrono::milliseconds filingWait_;
};

}  // namespace velmor
