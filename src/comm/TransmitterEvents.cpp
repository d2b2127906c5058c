#include "comm/TransmitterEvents.h"

namespace velmor {

std::string CommErrorText(const TCommError& e, const std::string& pop3Server, const std::string& smtpServer) {
  switch (e.Kind) {
    case ekPop3Login: return "Username or password incorrect";
    case ekPop3NotFound: return "Server " + pop3Server + " was not found";
    case ekPop3NotResponding: return "Server " + pop3Server + " is not responding";
    case ekPop3Refused:
    case ekPop3Lost: return "Connection with server " + pop3Server + " is lost";
    case ekPop3Detected: return "An error was detected for server " + pop3Server + ": " + e.Message;
    case ekSmtpNotFound: return "Server " + smtpServer + " was not found";
    case ekSmtpRelay: return "Relays not allowed for your account";
    case ekSmtpNotResponding: return "Server " + smtpServer + " is not responding";
    case ekSmtpRefused:
    case ekSmtpLost: return "Connection with server " + smtpServer + " is lost";
    case ekSmtpDetected: return "An error was detected for server " + smtpServer + ": " + e.Message;
    case ekPop3Notice: return "Server " + pop3Server + ": " + e.Message;
    case ekSmtpNotice: return "Server " + smtpServer + ": " + e.Message;
    default: return "Unknown error (code " + std::to_string(e.Code) + ")";
  }
}

TProgressTexts ProgressTexts(const TCommProgress& p, const std::string& host, const std::string& now) {
  TProgressTexts t;
  switch (p.Kind) {
    case pkRunStarted:
      t.ClearLog = true;
      t.ClearStatus = true;
      t.Log = "Communication started at " + now;
      break;
    case pkPop3Started:
    case pkSmtpStarted:
      t.HostName = (p.Kind == pkPop3Started ? "Receiving EMail from " : "Sending EMail to ") + host;
      t.Action = "Connecting to host..";
      t.Message = "None";
      t.Log = "  Processing " + host + (p.Kind == pkPop3Started ? " (POP3)" : " (SMTP)");
      t.Status = t.Action;
      break;
    case pkPop3Count:
      t.Action = "Total number of messages is " + std::to_string(p.Count);
      break;
    case pkPop3Receiving:
      t.Message = "Receiving message " + std::to_string(p.Number) + " of " + std::to_string(p.Count);
      t.Status = t.Message;
      break;
    case pkSmtpSending:
      t.Action = "Total number of messages is " + std::to_string(p.Count);
      t.Message = "Sending message " + std::to_string(p.Number);
      t.Status = t.Message;
      break;
    case pkPop3Quitting:
    case pkSmtpQuitting:
      t.Action = "Disconnecting from host..";
      t.Message = "None";
      t.Status = t.Action;
      break;
    case pkRunEnded:
      t.Log = "Communication ended at " + now;
      t.HostName = "There is currently no communication in progress";
      t.Action = "None";
      t.Message = "None";
      t.ClearStatus = true;
      break;
    default: break;
  }
  return t;
}

}  // namespace velmor
