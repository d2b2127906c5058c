// The security setting of one protocol of an account, and the TLS options
// that go with it.
//
// Stored as text in the account record; the empty text is the secure default
// ("required"), so an account written before TLS existed is secure, and plain
// text happens only when "none" was chosen explicitly. There is never a fall
// back from TLS to plain text: a server that does not offer STLS / STARTTLS
// under "required" or "starttls" fails with kCommTlsNotOffered.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmor {

enum class TSecurity {
  Required,  // implicit TLS on 995 / 465, STLS / STARTTLS on every other port
  Implicit,  // TLS from the first byte, whatever the port
  StartTls,  // plain connect, then STLS / STARTTLS (must be offered)
  None,      // plain text, chosen explicitly
};

// "required" (also ""), "implicit", "starttls", "none"; nullopt for others.
std::optional<TSecurity> ParseSecurity(std::string_view text);
// The stored text: "" for Required (the default), else the names above.
std::string SecurityStoredText(TSecurity s);
// The name shown and accepted on command lines: "required", "implicit", ...
std::string SecurityName(TSecurity s);

// How a connection starts for a setting and a port number (0 when the port
// is a service name that is not a number).
enum class TTlsStart { None, Implicit, Upgrade };
TTlsStart TlsStartFor(TSecurity s, int port);

// The number of a port text: digits as they stand, "pop3s" 995, "smtps" and
// "submissions" 465, "pop3" 110, "smtp" 25, 0 for anything else.
int PortNumber(std::string_view port);

// The port to use when the account names none: pop3 110 / pop3s 995 and
// smtp 25 / submissions 465, by whether TLS is implicit.
std::string DefaultPop3Port(TSecurity s);
std::string DefaultSmtpPort(TSecurity s);

// How a server's certificate is checked.
struct TTlsOptions {
  // PEM file of trusted CA certificates; empty means the system's CA store.
  std::string caFile;
  // SHA-256 fingerprint of the server certificate (hex, colons and case
  // ignored). When set, a certificate with exactly this fingerprint is
  // accepted even when self-signed or named otherwise, and every other
  // certificate is refused.
  std::string pinSha256;
};

// Per protocol: the setting and the certificate checks.
struct TConnectionSecurity {
  TSecurity security = TSecurity::Required;
  TTlsOptions tls;
};

}  // namespace velmor
