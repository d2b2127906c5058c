#include "comm/Pop3Retriever.h"

#include "comm/Transmitter.h"

namespace velmor {

TPOP3Retriever::TPOP3Retriever(ICommServices& services, TReceivedMailChannel& channel, std::function<void()> wake,
                               std::chrono::milliseconds filingWait)
    : services_(services), channel_(channel), wake_(std::move(wake)), filingWait_(filingWait) {}

TRetrieveCounts TPOP3Retriever::Run(const TAccountPtr&) {
  services_.Error(TCommError{ekPop3Detected, 0, "POP3 is not available in this build step"});
  return {};
}

}  // namespace velmor
