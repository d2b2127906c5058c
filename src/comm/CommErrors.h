// Codes, kinds and texts of mail communication, in one place.
//
// Error codes: every operation of the transport and of the POP3 and SMTP
// clients ends in a TCommResult. Its code is 0 for success, 500 for a POP3
// "-ERR" reply, the reply code for an unexpected SMTP reply, or one of the
// transport codes below (the Winsock numbers the program has always shown,
// plus the TLS and limit codes of this implementation above 20000).
//
// Error kinds: what the transmitter reports through OnError (0 to 12 as they
// always were; 13 to 16 for failures that used to be misreported as a wrong
// password or were not possible before TLS). CommErrorText builds the text
// shown to the user for a kind; Pop3ErrorKind and SmtpErrorKind map a failed
// result to its kind.
//
// Progress texts: the fixed texts of the progress window and the status bar,
// with printf-style placeholders, used by the transmitter and the windows.
//
// No text built here ever holds a password or an authentication exchange:
// TCommResult::text holds server replies and transport texts only.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace velmor {

// --- error codes ----------------------------------------------------------
enum TCommCode : int {
  kCommOk = 0,
  kCommServerError = 500,       // POP3 "-ERR" (SMTP reports its own reply code)
  kCommClosed = 10004,          // the connection closed during a request
  kCommReset = 10054,           // connection reset by the peer
  kCommTimedOut = 10060,        // connect or reply time-out
  kCommRefused = 10061,         // connection refused
  kCommNotConnected = 10503,    // a request while no connection is open
  kCommHostNotFound = 11001,    // name lookup failed
  // TLS (beyond the old socket layer)
  kCommTlsHandshake = 20001,    // handshake failed (protocol, version, cipher)
  kCommTlsUntrusted = 20002,    // certificate chain not trusted (or expired)
  kCommTlsHostMismatch = 20003, // certificate does not name the host
  kCommTlsNotOffered = 20004,   // STLS / STARTTLS required but not offered or refused
  kCommTlsPinMismatch = 20005,  // certificate differs from the pinned fingerprint
  kCommTlsSetup = 20006,        // local TLS set-up failed (CA file unreadable, ...)
  // limits and arguments
  kCommTooLarge = 20010,        // a reply or message exceeded its size cap
  kCommBadArgument = 20011,     // CR, LF or NUL in an argument or data line
  kCommNoApopTimestamp = 20012, // APOP asked but the greeting had no timestamp
  kCommNoRecipient = 20013,     // RCPT TO with an empty list, or every recipient refused
  kCommCancelled = 20014,       // the cancel flag was raised during a request
  kCommBadState = 20015,        // a command in the wrong protocol state
  kCommSocketError = 20016,     // any other socket error (text has the reason)
};

// The outcome of one request. command names the command that failed ("PASS",
// "RCPT TO", "STLS", "CONNECT", ...) and never holds its arguments; text is
// the server's reply line or the transport's explanation.
struct TCommResult {
  int code = kCommOk;
  std::string command;
  std::string text;

  bool Ok() const { return code == kCommOk; }
  static TCommResult Success() { return {}; }
  static TCommResult Fail(int code, std::string command, std::string text) {
    return TCommResult{code, std::move(command), std::move(text)};
  }
};

// The transport's own text for a code ("connection timed out", ...).
std::string CommCodeText(int code);

// --- error kinds (OnError) --------------------------------------------------
enum TCommErrorKind : int {
  kErrLoginRefused = 0,       // "Username or password incorrect"
  kErrPop3NotFound = 1,       // "Server %s was not found"
  kErrPop3NotResponding = 2,  // "Server %s is not responding"
  kErrPop3Refused = 3,        // "Connection with server %s is lost"
  kErrPop3Lost = 4,           // "Connection with server %s is lost"
  kErrPop3Exception = 5,      // "An error was detected for server %s: %s"
  kErrSmtpNotFound = 6,
  kErrSmtpRelay = 7,          // "Relays not allowed for your account"
  kErrSmtpNotResponding = 8,
  kErrSmtpRefused = 9,
  kErrSmtpLost = 10,
  kErrSmtpException = 11,
  kErrUnknown = 12,           // "Unknown error (code %d)"
  kErrPop3Command = 13,       // "Server %s refused %s: %s" (command, reply)
  kErrSmtpCommand = 14,
  kErrPop3Secure = 15,        // "Secure connection with server %s failed: %s"
  kErrSmtpSecure = 16,
};

// The text shown for an error kind. server fills "%s" of the server texts,
// message the second "%s" of kinds 5 and 11, command and message the two
// further "%s" of kinds 13 and 14, message the reason of kinds 15 and 16,
// code the "%d" of kind 12 (and of any kind not listed).
std::string CommErrorText(int kind, std::string_view server, std::string_view message = {},
                          int code = 0, std::string_view command = {});

// The kind for a failed POP3 result: "-ERR" to USER, PASS or APOP is a
// refused login (0); "-ERR" to any other command is kind 13 with the command
// and the server's text; TLS codes are kind 15; socket codes as always
// (11001 → 1, 10060 → 2, 10061 → 3, 10054/10503 → 4); anything else 12.
int Pop3ErrorKind(const TCommResult& r);
// The kind for a failed SMTP result: 535 → 0; 550/551/553 → 7; other reply
// codes (4xx/5xx) → 14 with the command and the reply; TLS codes → 16; socket
// codes 11001 → 6, 10060 → 8, 10061 → 9, 10054/10503 → 10; anything else 12.
int SmtpErrorKind(const TCommResult& r);
// The full user text for a failed result: kind chosen as above, then
// CommErrorText with the result's command and text.
std::string Pop3ErrorMessage(const TCommResult& r, std::string_view server);
std::string SmtpErrorMessage(const TCommResult& r, std::string_view server);

// --- texts of the progress window, the status bar and the prompts ----------
namespace commtext {
inline constexpr const char* kCommStarted = "Communication started at %s";
inline constexpr const char* kCommEnded = "Communication ended at %s";
inline constexpr const char* kReceivingFrom = "Receiving EMail from %s";
inline constexpr const char* kSendingTo = "Sending EMail to %s";
inline constexpr const char* kConnecting = "Connecting to host..";
inline constexpr const char* kNone = "None";
inline constexpr const char* kProcessingPop3 = "Processing %s (POP3)";
inline constexpr const char* kProcessingSmtp = "Processing %s (SMTP)";
inline constexpr const char* kTotalMessages = "Total number of messages is %d";
inline constexpr const char* kReceivingMessage = "Receiving message %d of %d";
inline constexpr const char* kSendingMessage = "Sending message %d";
inline constexpr const char* kDisconnecting = "Disconnecting from host..";
inline constexpr const char* kIdle = "There is currently no communication in progress";
inline constexpr const char* kCancelRequested = "  Cancel requested by user";
inline constexpr const char* kShuttingDown = "Shutting down communications..";
inline constexpr const char* kLogIndent = "  ";
inline constexpr const char* kLogErrorPrefix = "  ! : ";
inline constexpr const char* kStatusErrorPrefix = "Error : ";
inline constexpr const char* kErrorBox = "The following error occured while processing communications:\n%s.";
inline constexpr const char* kEnterPassword = "Enter password for server %s:";
inline constexpr const char* kWaitForEnd = "Please wait until all communications have ended...";
inline constexpr const char* kCancelButton = "&Cancel communications";
inline constexpr const char* kProgressCaption = "Communication progress";
inline constexpr const char* kShowWindowBox = "&Show this window when checking && sending EMail";
}  // namespace commtext

// Fills printf-style "%s" and "%d" placeholders in order: a tiny formatter for
// the fixed texts above (no width or precision; "%%" is a percent sign).
std::string FormatCommText(std::string_view pattern, std::initializer_list<std::string_view> args);

}  // namespace velmor
