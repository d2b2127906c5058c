/*
 * Turns the stored text of a security setting into a TSecurity and back, and derives from a
 * setting and a port how the connection starts and which port is the default. TlsStartFor depends
 * on PortNumber: a port text becomes a number first, so service names like "pop3s" count as their
 * well-known ports.
 */
#include "comm/Security.h"



namespace velmor {

// Strips every space and tab, not only those at the ends, and lower-cases ASCII letters, so "
// Start TLS " matches "starttls".
std::optional<TSecurity> ParseSecurity(std::string_view text) {
  std::string t;
  for (char c : text)
    if (c != ' ' && c != '\t') t += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  // Empty text is Required, so a record with no stored setting gets the secure default.
  if (t.empty() || t == "required") return TSecurity::Required;
  if (t == "implicit") return TSecurity::Implicit;
  if (t == "starttls" || t == "stls") return TSecurity::StartTls;
  if (t == "none") return TSecurity::None;
  return std::nullopt;
}

std::string SecurityStoredText(TSecurity s) {
  return s == TSecurity::Required ? std::string() : SecurityName(s);
}

std::string SecurityName(TSecurity s) {
  switch (s) {
    case TSecurity::Required: return "required";
    case TSecurity::Implicit: return "implicit";
    case TSecurity::StartTls: return "starttls";
    case TSecurity::None: return "none";
  }
  // Reached only by a value outside the four enumerators; it falls back to the secure default.
  return "required";
}

TTlsStart TlsStartFor(TSecurity s, int port) {
  switch (s) {
    case TSecurity::Implicit: return TTlsStart::Implicit;
    case TSecurity::StartTls: return TTlsStart::Upgrade;
    case TSecurity::None: return TTlsStart::None;
    // Under Required, only 995 and 465 mean implicit TLS; port 0 (unknown name) gets an upgrade,
    // e.g. "587" → Upgrade, "pop3s" → 995 → Implicit.
    case TSecurity::Required: return (port == 995 || port == 465) ? TTlsStart::Implicit : TTlsStart::Upgrade;
  }
  return TTlsStart::Upgrade;
}

int PortNumber(std::string_view port) {
  if (port.empty()) return 0;
  int n = 0;
  for (char c : port) {
    // Names are checked only once a non-digit appears, and must match exactly and in lower case;
    // "12a" or "POP3S" give 0.
    if (c < '0' || c > '9') {
      if (port == "pop3s") return 995;
      if (port == "smtps" || port == "submissions") return 465;
      if (port == "pop3") return 110;
      if (port == "smtp") return 25;
      return 0;
    }
    n = n * 10 + (c - '0');
    // Checked on each digit, so a long digit string returns 0 before n can overflow.
    if (n > 65535) return 0;
  }
  return n;
}

std::string DefaultPop3Port(TSecurity s) { return s == TSecurity::Implicit ? "995" : "110"; }
std::string DefaultSmtpPort(TSecurity s) { return s == TSecurity::Implicit ? "465" : "25"; }

}  // namespace velmor
