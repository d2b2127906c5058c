// The error and progress texts, and which code leads to which kind.
#include "comm/CommErrors.h"
#include "comm/Security.h"

#include <gtest/gtest.h>

namespace velmor {
namespace {

TEST(CommErrors, KindTextsAsListed) {
  struct Row {
    int kind;
    const char* text;
  } rows[] = {
      {0, "Username or password incorrect"},
      {1, "Server pop.x was not found"},
      {2, "Server pop.x is not responding"},
      {3, "Connection with server pop.x is lost"},
      {4, "Connection with server pop.x is lost"},
      {5, "An error was detected for server pop.x: boom"},
      {6, "Server pop.x was not found"},
      {7, "Relays not allowed for your account"},
      {8, "Server pop.x is not responding"},
      {9, "Connection with server pop.x is lost"},
      {10, "Connection with server pop.x is lost"},
      {11, "An error was detected for server pop.x: boom"},
      {12, "Unknown error (code 10004)"},
      {13, "Server pop.x refused RETR: boom"},
      {14, "Server pop.x refused RETR: boom"},
      {15, "Secure connection with server pop.x failed: boom"},
      {16, "Secure connection with server pop.x failed: boom"},
      {99, "Unknown error (code 10004)"},
  };
  // Every row passes the same host "pop.x", detail "boom", code 10004 and command "RETR". Each
  // kind therefore shows which of them its text uses. Only kinds 13 and 14 name the command. Kinds
  // 12 and 99 fall back to the code, so an unlisted kind gets the unknown-error text rather than
  // an empty one.
  for (const auto& r : rows) EXPECT_EQ(CommErrorText(r.kind, "pop.x", "boom", 10004, "RETR"), r.text) << r.kind;
}

// Each row is one result, classified both ways. POP3 counts a login refusal by the command alone
// (USER, PASS, APOP with any code). SMTP counts one only for 535 to AUTH. SMTP reads 550, 551 and
// 553 to RCPT TO or MAIL FROM as a relay refusal. Other SMTP reply codes become a command error.
// The socket-level and TLS codes map to matching kinds in both protocols. Code 10004 stays unknown
// in both.
TEST(CommErrors, CodesToKinds) {
  struct Row {
    int code;
    const char* command;
    int pop3, smtp;
  } rows[] = {
      {500, "PASS", kErrLoginRefused, kErrSmtpCommand},
      {500, "APOP", kErrLoginRefused, kErrSmtpCommand},
      {500, "USER", kErrLoginRefused, kErrSmtpCommand},
      {500, "QUIT", kErrPop3Command, kErrSmtpCommand},
      {535, "AUTH", kErrUnknown, kErrLoginRefused},
      {550, "RCPT TO", kErrUnknown, kErrSmtpRelay},
      {551, "RCPT TO", kErrUnknown, kErrSmtpRelay},
      {553, "MAIL FROM", kErrUnknown, kErrSmtpRelay},
      {501, "EHLO", kErrUnknown, kErrSmtpCommand},
      {554, "DATA", kErrUnknown, kErrSmtpCommand},
      {11001, "CONNECT", kErrPop3NotFound, kErrSmtpNotFound},
      {10060, "STAT", kErrPop3NotResponding, kErrSmtpNotResponding},
      {10061, "CONNECT", kErrPop3Refused, kErrSmtpRefused},
      {10054, "RETR", kErrPop3Lost, kErrSmtpLost},
      {10503, "RETR", kErrPop3Lost, kErrSmtpLost},
      {10004, "RETR", kErrUnknown, kErrUnknown},
      {kCommTlsUntrusted, "TLS", kErrPop3Secure, kErrSmtpSecure},
      {kCommTlsHostMismatch, "TLS", kErrPop3Secure, kErrSmtpSecure},
      {kCommTlsNotOffered, "STLS", kErrPop3Secure, kErrSmtpSecure},
      {kCommTlsPinMismatch, "TLS", kErrPop3Secure, kErrSmtpSecure},
  };
  for (const auto& r : rows) {
    // The text "x" is irrelevant here: the kind depends only on the code and the command.
    TCommResult res = TCommResult::Fail(r.code, r.command, "x");
    EXPECT_EQ(Pop3ErrorKind(res), r.pop3) << r.code << " " << r.command;
    EXPECT_EQ(SmtpErrorKind(res), r.smtp) << r.code << " " << r.command;
  }
}

TEST(CommErrors, ProgressTextsFill) {
  // Arguments fill the "%s" places in order: here "3" then "12".
  EXPECT_EQ(FormatCommText(commtext::kReceivingMessage, {"3", "12"}), "Receiving message 3 of 12");
  EXPECT_EQ(FormatCommText(commtext::kProcessingPop3, {"pop.x"}), "Processing pop.x (POP3)");
  // The error box adds the closing full stop itself, so the error text is passed without one.
  EXPECT_EQ(FormatCommText(commtext::kErrorBox, {"Server a is not responding"}),
            "The following error occured while processing communications:\nServer a is not responding.");
  // "%%" is the escape for a literal percent sign and consumes no argument.
  EXPECT_EQ(FormatCommText("100%% of %s", {"x"}), "100% of x");
}

// Required is stored as the empty text, so an empty stored value reads back as Required. An
// unknown word such as "plain" gives no value at all rather than a default.
TEST(Security, StoredTextsAndTlsStart) {
  EXPECT_EQ(ParseSecurity(""), TSecurity::Required);
  EXPECT_EQ(ParseSecurity("STARTTLS"), TSecurity::StartTls);
  EXPECT_EQ(ParseSecurity("none"), TSecurity::None);
  EXPECT_FALSE(ParseSecurity("plain").has_value());
  // The round trip must hold for all four settings, or a stored account would come back with
  // different security.
  for (TSecurity s : {TSecurity::Required, TSecurity::Implicit, TSecurity::StartTls, TSecurity::None})
    EXPECT_EQ(ParseSecurity(SecurityStoredText(s)), s);
  EXPECT_EQ(SecurityStoredText(TSecurity::Required), "");
  // Required picks the start from the port: 995 and 465 start TLS at connect, while 110 connects
  // plain and upgrades. A port given by service name ("pop3s") resolves to a number and is treated
  // the same way.
  EXPECT_EQ(TlsStartFor(TSecurity::Required, 995), TTlsStart::Implicit);
  EXPECT_EQ(TlsStartFor(TSecurity::Required, 465), TTlsStart::Implicit);
  EXPECT_EQ(TlsStartFor(TSecurity::Required, 110), TTlsStart::Upgrade);
  EXPECT_EQ(TlsStartFor(TSecurity::Required, PortNumber("pop3s")), TTlsStart::Implicit);
  // An explicit Implicit or None overrides the port: Implicit even on 110, no TLS even on 995.
  EXPECT_EQ(TlsStartFor(TSecurity::Implicit, 110), TTlsStart::Implicit);
  EXPECT_EQ(TlsStartFor(TSecurity::None, 995), TTlsStart::None);
}

}  // namespace
}  // namespace velmor
