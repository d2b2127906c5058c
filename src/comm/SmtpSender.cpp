#include "comm/SmtpSender.h"

#include "comm/Transmitter.h"

namespace velmor {

TSMTPSender::TSMTPSender(ICommServices& services, TMDataSet& mails, TMTable& folders, TMTable& attachments)
    : services_(services), mails_(mails), folders_(folders), attachments_(attachments) {}

TSendCounts TSMTPSender::Run(const TAccountPtr&) {
  services_.Error(TCommError{ekSmtpDetected, 0, "SMTP is not available in this build step"});
  return {};
}

}  // namespace velmor
