/*
 * Turns mail communication results into the texts shown to the user. CommCodeText names each
 * transport code, and CommErrorText builds the message for an error kind through the small
 * placeholder formatter FormatCommText. Pop3ErrorKind and SmtpErrorKind pick the kind from a
 * failed TCommResult. Pop3ErrorMessage and SmtpErrorMessage chain these, and pass the result's own
 * text as the reason whenever it has one.
 */
#include "comm/CommErrors.h"

namespace velmor {

std::string CommCodeText(int code) {
  switch (code) {
    case kCommOk: return "no error";
    case kCommServerError: return "the server refused the command";
    case kCommClosed: return "the connection was closed";
    case kCommReset: return "the connection was reset by the server";
    case kCommTimedOut: return "the server did not answer in time";
    case kCommRefused: return "the connection was refused";
    case kCommNotConnected: return "not connected";
    case kCommHostNotFound: return "the host name was not found";
    case kCommTlsHandshake: return "the TLS handshake failed";
    case kCommTlsUntrusted: return "the server certificate is not trusted";
    case kCommTlsHostMismatch: return "the server certificate does not match the host name";
    case kCommTlsNotOffered: return "the server does not offer TLS";
    case kCommTlsPinMismatch: return "the server certificate does not match the pinned fingerprint";
    case kCommTlsSetup: return "TLS could not be set up";
    case kCommTooLarge: return "the answer is larger than allowed";
    case kCommBadArgument: return "a line break or NUL in a command argument";
    case kCommNoApopTimestamp: return "the server does not support APOP (no timestamp)";
    case kCommNoRecipient: return "no recipient was accepted";
    case kCommCancelled: return "cancelled";
    case kCommBadState: return "command invalid now";
    case kCommSocketError: return "socket error";
    // Codes with no text of their own show their number: 12345 gives "error 12345".
    default: return "error " + std::to_string(code);
  }
}

// Each "%s" or "%d" takes the next argument verbatim, without checking whether the argument is a
// number. Placeholders left over after the arguments run out become empty: "Server %s refused %s:
// %s" with {"pop", "RETR"} gives "Server pop refused RETR: ". Surplus arguments are ignored.
std::string FormatCommText(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string out;
  auto next = args.begin();
  for (size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    // A '%' as the last character, or one followed by any other letter, falls through and is
    // copied as it stands.
    if (c == '%' && i + 1 < pattern.size()) {
      char f = pattern[i + 1];
      if (f == '%') { out += '%'; ++i; continue; }
      if (f == 's' || f == 'd') {
        if (next != args.end()) out.append(*next++);
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

std::string CommErrorText(int kind, std::string_view server, std::string_view message, int code,
                          std::string_view command) {
  switch (kind) {
    case kErrLoginRefused: return "Username or password incorrect";
    case kErrPop3NotFound:
    case kErrSmtpNotFound: return FormatCommText("Server %s was not found", {server});
    case kErrPop3NotResponding:
    case kErrSmtpNotResponding: return FormatCommText("Server %s is not responding", {server});
    case kErrPop3Refused:
    case kErrPop3Lost:
    case kErrSmtpRefused:
    // Refused (3, 9) and lost (4, 10) connections share one text.
    case kErrSmtpLost: return FormatCommText("Connection with server %s is lost", {server});
    case kErrPop3Exception:
    case kErrSmtpException:
      return FormatCommText("An error was detected for server %s: %s", {server, message});
    case kErrSmtpRelay: return "Relays not allowed for your account";
    case kErrPop3Command:
    case kErrSmtpCommand:
      return FormatCommText("Server %s refused %s: %s", {server, command, message});
    case kErrPop3Secure:
    case kErrSmtpSecure:
      return FormatCommText("Secure connection with server %s failed: %s", {server, message});
    // Covers kind 12 and any number that is no listed kind, showing the code in decimal.
    default: return FormatCommText("Unknown error (code %d)", {std::to_string(code)});
  }
}

namespace {
// The TLS codes form the contiguous range 20001–20006, so a code added inside that range counts as
// TLS here.
bool IsTlsCode(int code) { return code >= kCommTlsHandshake && code <= kCommTlsSetup; }
}  // namespace

int Pop3ErrorKind(const TCommResult& r) {
  switch (r.code) {
    case kCommServerError:
      // Only a "-ERR" to a login command means a refused login; a "-ERR" to any other command
      // keeps its command and reply, as kind 13.
      if (r.command == "USER" || r.command == "PASS" || r.command == "APOP") return kErrLoginRefused;
      return kErrPop3Command;
    case kCommHostNotFound: return kErrPop3NotFound;
    case kCommTimedOut: return kErrPop3NotResponding;
    case kCommRefused: return kErrPop3Refused;
    case kCommReset:
    case kCommNotConnected: return kErrPop3Lost;
    // Codes with no case, such as kCommClosed (10004) or kCommTooLarge, end up as kind 12.
    default: return IsTlsCode(r.code) ? kErrPop3Secure : kErrUnknown;
  }
}

int SmtpErrorKind(const TCommResult& r) {
  switch (r.code) {
    // For SMTP, r.code holds the server's reply code itself, so reply numbers and transport
    // numbers are mixed in one switch.
    case 535: return kErrLoginRefused;
    case 550:
    case 551:
    case 553: return kErrSmtpRelay;
    case kCommHostNotFound: return kErrSmtpNotFound;
    case kCommTimedOut: return kErrSmtpNotResponding;
    case kCommRefused: return kErrSmtpRefused;
    case kCommReset:
    case kCommNotConnected: return kErrSmtpLost;
    default:
      if (IsTlsCode(r.code)) return kErrSmtpSecure;
      // Any other 4xx or 5xx reply becomes kind 14; 500 is one of them, because here it is an SMTP
      // reply and not a POP3 "-ERR".
      if (r.code >= 400 && r.code < 600) return kErrSmtpCommand;
      return kErrUnknown;
  }
}

namespace {
// The reason a TLS failure shows: the transport's text when it has one.
std::string Reason(const TCommResult& r) { return r.text.empty() ? CommCodeText(r.code) : r.text; }
}  // namespace

// For example, {500, "RETR", "-ERR no such message"} on server s gives "Server s refused RETR:
// -ERR no such message".
std::string Pop3ErrorMessage(const TCommResult& r, std::string_view server) {
  return CommErrorText(Pop3ErrorKind(r), server, Reason(r), r.code, r.command);
}

std::string SmtpErrorMessage(const TCommResult& r, std::string_view server) {
  return CommErrorText(SmtpErrorKind(r), server, Reason(r), r.code, r.command);
}

}  // namespace velmor
