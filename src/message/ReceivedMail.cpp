/*
 * Gives the single process-wide channel, a function-local static built on first call.
 */
#include "message/ReceivedMail.h"

namespace velmor {

TReceivedMailChannel& ReceivedMailChannel() {
  static TReceivedMailChannel channel;
  return channel;
}

}  // namespace velmor
