// Downloaded mail on its way from the POP3 retrieval to the analyzer.
//
// The retrieval pushes one TEMailThreadRecord per downloaded message onto
// ReceivedMailChannel() and wakes the analyzer; the analyzer pops the records,
// files each message and tells the record's owner (the account it came from)
// under which mail key the message with that UID is now stored. The owner is
// an interface here so that filing does not depend on the communication
// subsystem that defines the accounts.
#pragma once

#include "platform/ThreadChannel.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velmor {

// What the analyzer reports back to the account a message came from. Called
// on the analyzer's thread; implementations take their own lock.
class IReceivedMailOwner {
public:
  virtual ~IReceivedMailOwner() = default;
  // The message with this UID is durably stored under mailKey (after the
  // change that stored it was committed). Only then may the server copy go.
  virtual void SetUIDMailKey(const std::string& uid, int64_t mailKey) = 0;
  // Several messages stored by one change: SetUIDMailKey for each pair, in
  // order; an owner may write what it keeps once for all of them.
  virtual void SetUIDMailKeys(const std::vector<std::pair<std::string, int64_t>>& keys) {
    for (const auto& [uid, mailKey] : keys) SetUIDMailKey(uid, mailKey);
  }
  // The message could not be filed where it belonged; text says why. The
  // message was stored as received in the In folder (stored == true, and
  // SetUIDMailKey was called), or could not be stored at all (stored ==
  // false: the record stays queued for the next wake-up).
  virtual void FilingFailed(const std::string& uid, const std::string& text, bool stored) = 0;
  // The account's name, for reports ("" for mail without an account).
  virtual std::string OwnerName() const = 0;
};

// One downloaded message in transit.
struct TEMailThreadRecord {
  std::shared_ptr<IReceivedMailOwner> account;  // may be null (delivered by hand)
  std::string uid;                              // may be empty
  std::string message;                          // the raw message as downloaded
};

using TReceivedMailChannel = TThreadChannel<std::shared_ptr<TEMailThreadRecord>>;

// The process-wide channel from the retrieval to the analyzer.
TReceivedMailChannel& ReceivedMailChannel();

}  // namespace velmor
