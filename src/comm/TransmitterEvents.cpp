/*
 * Turns driver results into TCommError records, and errors and progress events into the texts the
 * progress window and status bar show. TransmitterErrorText picks which of the account's servers
 * to name from the error kind. ProgressTexts maps each progress kind to the fields it changes and
 * leaves the others empty.
 */
#include "comm/TransmitterEvents.h"

namespace velmor {

// Pop3ErrorKind maps the result to an error kind; code, text and command are copied unchanged.
TCommError Pop3Error(const TCommResult& r) { return TCommError{Pop3ErrorKind(r), r.code, r.text, r.command}; }

TCommError SmtpError(const TCommResult& r) { return TCommError{SmtpErrorKind(r), r.code, r.text, r.command}; }

namespace {

// Only the SMTP kinds and kNoticeSmtp are listed here, so any other kind, including an unknown
// one, names the POP3 server.
bool IsSmtpKind(int kind) {
  switch (kind) {
    case kErrSmtpNotFound:
    case kErrSmtpRelay:
    case kErrSmtpNotResponding:
    case kErrSmtpRefused:
    case kErrSmtpLost:
    case kErrSmtpException:
    case kErrSmtpCommand:
    case kErrSmtpSecure:
    case kNoticeSmtp: return true;
    default: return false;
  }
}

}  // namespace

std::string TransmitterErrorText(const TCommError& e, const std::string& pop3Server, const std::string& smtpServer) {
  const std::string& server = IsSmtpKind(e.Kind) ? smtpServer : pop3Server;
  // Notices skip the error table and show only the server and the message, as in "Server pop.host:
  // text".
  if (e.Kind == kNoticePop3 || e.Kind == kNoticeSmtp) return FormatCommText("Server %s: %s", {server, e.Message});
  return CommErrorText(e.Kind, server, e.Message, e.Code, e.Command);
}

// Empty strings mean the field keeps its value. For example, pkPop3Receiving with Number 3 and
// Count 10 formats kReceivingMessage with "3" and "10" and copies the result to Status.
TProgressTexts ProgressTexts(const TCommProgress& p, const std::string& host, const std::string& now) {
  TProgressTexts t;
  switch (p.Kind) {
    case pkRunStarted:
      t.ClearLog = true;
      t.ClearStatus = true;
      t.Log = FormatCommText(commtext::kCommStarted, {now});
      break;
    case pkPop3Started:
    case pkSmtpStarted:
      // Kinds 1 and 5 share this branch: the kind picks the receiving or sending texts, and the
      // message line is reset.
      t.HostName = FormatCommText(p.Kind == pkPop3Started ? commtext::kReceivingFrom : commtext::kSendingTo, {host});
      t.Action = commtext::kConnecting;
      t.Message = commtext::kNone;
      t.Log = commtext::kLogIndent + FormatCommText(p.Kind == pkPop3Started ? commtext::kProcessingPop3 : commtext::kProcessingSmtp, {host});
      t.Status = t.Action;
      break;
    case pkPop3Count:
      t.Action = FormatCommText(commtext::kTotalMessages, {std::to_string(p.Count)});
      break;
    case pkPop3Receiving:
      t.Message = FormatCommText(commtext::kReceivingMessage, {std::to_string(p.Number), std::to_string(p.Count)});
      t.Status = t.Message;
      break;
    case pkSmtpSending:
      t.Action = FormatCommText(commtext::kTotalMessages, {std::to_string(p.Count)});
      t.Message = FormatCommText(commtext::kSendingMessage, {std::to_string(p.Number)});
      t.Status = t.Message;
      break;
    case pkPop3Quitting:
    case pkSmtpQuitting:
      t.Action = commtext::kDisconnecting;
      t.Message = commtext::kNone;
      t.Status = t.Action;
      break;
    case pkRunEnded:
      t.Log = FormatCommText(commtext::kCommEnded, {now});
      t.HostName = commtext::kIdle;
      t.Action = commtext::kNone;
      t.Message = commtext::kNone;
      t.ClearStatus = true;
      break;
    // Unknown kinds return every field empty and both clear flags false, so nothing changes.
    default: break;
  }
  return t;
}

}  // namespace velmor
