// What the transmitter's drivers (mail retrieval and sending) report, and the
// services the transmitter gives them: progress kinds 0..8, error kinds with
// their texts, a way to run a step on the GUI thread, and the cancel state.
#pragma once

#include "comm/CommErrors.h"
#include "comm/Transport.h"

#include <cstdint>
#include <functional>
#include <memory>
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

// An error or notice of a driver. Kind: the error kinds of CommErrors.h
// (0..16), or one of the notice kinds below.
struct TCommError {
  int Kind = 0;
  int Code = 0;          // the protocol or socket code behind it
  std::string Message;   // the server's reply or the reason (kinds 5, 11, 13..16, notices)
  std::string Command;   // the command that failed (kinds 13, 14)
};

// Reports that are no failure of the session (a message left on the server
// because of its size, a recipient refused while the others got the mail,
// filing problems): "Server %s: %s".
inline constexpr int kNoticePop3 = 20;
inline constexpr int kNoticeSmtp = 21;

// The error of a failed POP3 or SMTP result (its kind, code, command and text).
TCommError Pop3Error(const TCommResult& r);
TCommError SmtpError(const TCommResult& r);

// The text of an error as the progress window logs it and the status bar
// shows it, with the account's servers filled in.
std::string TransmitterErrorText(const TCommError& error, const std::string& pop3Server,
                                 const std::string& smtpServer);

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
  // A new connection whose blocked reads end when the run is cancelled.
  virtual std::unique_ptr<ITransport> NewTransport() = 0;
};

}  // namespace velmor
