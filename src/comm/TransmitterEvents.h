// What the transmitter's drivers (mail retrieval and sending) report, and the
// services the transmitter gives them: progress kinds 0..8, error kinds with
// their texts, a way to run a step on the GUI thread, and the cancel state.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace velmor {

// Progress kinds.
enum TProgressKind : int {
  pkRunStarted = 0,      // worker, start of a run
  pkPop3Started = 1,     // retrieval, start of an account
  pkPop3Count = 2,       // after STAT: Count messages, TotalExpected bytes
  pkPop3Receiving = 3,   // while receiving message Number of Count
  pkPop3Quitting = 4,    // before QUIT
  pkSmtpStarted = 5,     // sending, start of an account
  pkSmtpSending = 6,     // while sending message Number of Count
  pkSmtpQuitting = 7,    // before QUIT
  pkRunEnded = 8,        // worker, end of a run
};

// One progress event. Sizes are 64-bit: a mailbox may hold more than 2 GB.
struct TCommProgress {
  int Kind = 0;
  int64_t Count = 0, Number = 0;
  int64_t MsgDone = 0, MsgSize = 0;       // bytes of the current message
  int64_t TotalDone = 0, TotalExpected = 0;  // bytes of the session
};

// Error kinds.
enum TCommErrorKind : int {
  ekPop3Login = 0,        // "Username or password incorrect"
  ekPop3NotFound = 1,
  ekPop3NotResponding = 2,
  ekPop3Refused = 3,
  ekPop3Lost = 4,
  ekPop3Detected = 5,     // "An error was detected for server %s: %s"
  ekSmtpNotFound = 6,
  ekSmtpRelay = 7,        // "Relays not allowed for your account"
  ekSmtpNotResponding = 8,
  ekSmtpRefused = 9,
  ekSmtpLost = 10,
  ekSmtpDetected = 11,
  ekUnknown = 12,         // "Unknown error (code %d)"
  // Beyond the classic table: reports that are no failure of the session.
  ekPop3Notice = 20,      // "Server %s: %s" (a message left on the server, ...)
  ekSmtpNotice = 21,
};

struct TCommError {
  int Kind = 0;
  int Code = 0;          // the protocol or socket code behind it
  std::string Message;   // for kinds 5, 11, 20, 21: what failed, with the server's text
};

// The text of an error as the progress window logs it and the status bar
// shows it, with the account's servers filled in.
std::string CommErrorText(const TCommError& error, const std::string& pop3Server, const std::string& smtpServer);

// What the progress window and the status bar show for a progress event
// (empty: leave as it is). host is the POP3 server for kinds 1..4 and the
// SMTP server for kinds 5..7; now is the local time text for kinds 0 and 8.
struct TProgressTexts {
  std::string HostName, Action, Message, Log, Status;
  bool ClearLog = false, ClearStatus = false;
};
TProgressTexts ProgressTexts(const TCommProgress& p, const std::string& host, const std::string& now);

// The transmitter's services to a running driver (worker thread).
class ICommServices {
public:
  virtual ~ICommServices() = default;
  virtual void Progress(const TCommProgress& progress) = 0;
  virtual void Error(const TCommError& error) = 0;
  // Runs step on the GUI thread and waits for it.
  virtual void RunInGui(const std::function<void()>& step) = 0;
  // A cancel or a stop of all communication is pending.
  virtual bool Canceled() const = 0;
};

}  // namespace velmor
