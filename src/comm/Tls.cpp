/*
 * Wraps an OpenSSL client connection over a socket that is already connected. Begin builds a
 * context and an SSL object, Step drives one non-blocking handshake step, and Read, Write,
 * Shutdown, Pending and Version then use the resulting session. Begin must run before Step, and
 * Step must return 1 before Read or Write carry application data. Trust comes either from CA
 * verification with a host or IP name check, or, when a pin is given, from comparing the leaf
 * certificate's SHA-256 with the normalised pin after the handshake. TImpl owns both OpenSSL
 * objects and frees them when the session is destroyed.
 */
#include "comm/Tls.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <cstring>

namespace velmor {

namespace {

// Drains OpenSSL's error queue into one string, oldest first, joined by "; ". It returns an empty
// string when the queue holds nothing, and callers use that to pick a fallback text.
std::string OpenSslErrors() {
  std::string out;
  unsigned long e;
  while ((e = ERR_get_error()) != 0) {
    char buf[256];
    // ERR_error_string_n truncates to the 256-byte buffer and always terminates it.
    ERR_error_string_n(e, buf, sizeof buf);
    if (!out.empty()) out += "; ";
    out += buf;
  }
  return out;
}

// True when host parses as a dotted IPv4 or textual IPv6 address; the 16-byte buffer fits either
// form. The result decides between an IP and a name check, and whether SNI is sent.
bool IsIpAddress(const std::string& host) {
  unsigned char buf[16];
  return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

}  // namespace

// The SSL object is freed before the context it was made from.
struct TTlsSession::TImpl {
  SSL_CTX* ctx = nullptr;
  SSL* ssl = nullptr;
  std::string pin;  // normalised, empty when none
  ~TImpl() {
    if (ssl) SSL_free(ssl);
    if (ctx) SSL_CTX_free(ctx);
  }
};

TTlsSession::TTlsSession() : impl_(std::make_unique<TImpl>()) {}
TTlsSession::~TTlsSession() = default;

// Drops every colon, space and tab and lower-cases ASCII letters, so "AB:CD ef" becomes "abcdef".
// Other characters pass through unchanged. An input made only of separators yields an empty pin,
// which means no pin.
std::string NormalizePin(std::string_view pin) {
  std::string out;
  for (char c : pin) {
    if (c == ':' || c == ' ' || c == '\t') continue;
    // Adding 32 maps 'A'..'Z' to 'a'..'z' in ASCII.
    out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  }
  return out;
}

// Hashes the DER bytes and writes each digest byte as two lower-case hex digits, high nibble
// first, so byte 0x3f becomes "3f".
std::string CertificateSha256Hex(const unsigned char* der, size_t size) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(der, size, md, &len, EVP_sha256(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < len; ++i) {
    out += hex[md[i] >> 4];
    out += hex[md[i] & 15];
  }
  return out;
}

// Sets up the handshake but does not start it: a fresh client context with TLS 1.2 as the floor, a
// trust mode chosen from the pin, the socket attached and the expected name recorded. Each failure
// returns kCommTlsSetup; objects already created stay in TImpl and are freed with the session.
TCommResult TTlsSession::Begin(int fd, const std::string& host, const TTlsOptions& opts) {
  // Clears stale errors so that OpenSslErrors reports only what this call causes.
  ERR_clear_error();
  auto& m = *impl_;
  m.ctx = SSL_CTX_new(TLS_client_method());
  if (!m.ctx) return TCommResult::Fail(kCommTlsSetup, "TLS", OpenSslErrors());
  SSL_CTX_set_min_proto_version(m.ctx, TLS1_2_VERSION);
  // Step compares the certificate against this normalised pin after the handshake.
  m.pin = NormalizePin(opts.pinSha256);
  if (m.pin.empty()) {
    // With no CA file the platform's default store is used; a CA file is loaded as a single PEM
    // file, with no directory.
    bool loaded = opts.caFile.empty() ? SSL_CTX_set_default_verify_paths(m.ctx) == 1
                                      : SSL_CTX_load_verify_locations(m.ctx, opts.caFile.c_str(), nullptr) == 1;
    if (!loaded)
      return TCommResult::Fail(kCommTlsSetup, "TLS",
                               opts.caFile.empty() ? "the system CA store could not be read"
                                                   : "the CA file " + opts.caFile + " could not be read");
    // SSL_VERIFY_PEER with no callback makes the handshake fail on a bad chain; Step then reads
    // the reason from SSL_get_verify_result.
    SSL_CTX_set_verify(m.ctx, SSL_VERIFY_PEER, nullptr);
  } else {
    // A pinned certificate is the trust anchor itself: the chain and the name
    // are not checked, the fingerprint is (after the handshake).
    SSL_CTX_set_verify(m.ctx, SSL_VERIFY_NONE, nullptr);
  }
  m.ssl = SSL_new(m.ctx);
  // SSL_set_fd binds the connected descriptor without taking ownership of it, so the transport
  // still closes it.
  if (!m.ssl || SSL_set_fd(m.ssl, fd) != 1) return TCommResult::Fail(kCommTlsSetup, "TLS", OpenSslErrors());
  if (m.pin.empty()) {
    X509_VERIFY_PARAM* param = SSL_get0_param(m.ssl);
    // A wildcard can match only as a whole label, never as part of one.
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    // Literal addresses are matched against the certificate's IP entries and anything else against
    // its DNS names; a value OpenSSL rejects ends set-up.
    int ok = IsIpAddress(host) ? X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str())
                               : X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size());
    if (ok != 1) return TCommResult::Fail(kCommTlsSetup, "TLS", "bad host name for TLS: " + host);
  }
  // SNI carries only host names, so literal addresses are not sent there.
  if (!IsIpAddress(host)) SSL_set_tlsext_host_name(m.ssl, host.c_str());
  // Marks the object as the client side, so that SSL_do_handshake in Step sends the ClientHello.
  SSL_set_connect_state(m.ssl);
  return TCommResult::Success();
}

// Handshake calls this repeatedly until it returns something other than 0, waiting on the socket
// between calls.
int TTlsSession::Step(bool& wantWrite, TCommResult& err) {
  auto& m = *impl_;
  ERR_clear_error();
  int rc = SSL_do_handshake(m.ssl);
  if (rc == 1) {
    // In pin mode peer verification was switched off, so this comparison is what identifies the
    // server.
    if (!m.pin.empty()) {
      // The get1 call returns a new reference, which X509_free releases below.
      X509* cert = SSL_get1_peer_certificate(m.ssl);
      std::string got;
      if (cert) {
        unsigned char* der = nullptr;
        int len = i2d_X509(cert, &der);
        // The DER encoding of the whole leaf certificate is hashed, not its key. If there is no
        // certificate or the encoding fails, got stays empty and cannot equal a non-empty pin.
        if (len > 0) got = CertificateSha256Hex(der, static_cast<size_t>(len));
        OPENSSL_free(der);
        X509_free(cert);
      }
      if (got != m.pin) {
        err = TCommResult::Fail(kCommTlsPinMismatch, "TLS",
                                "the server certificate (SHA-256 " + got + ") is not the pinned one");
        return -1;
      }
    }
    return 1;
  }
  // SSL_get_error must be asked right after the failing call, while the error queue still belongs
  // to it.
  int e = SSL_get_error(m.ssl, rc);
  if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
    // Tells the wait function to poll for writability instead of readability.
    wantWrite = e == SSL_ERROR_WANT_WRITE;
    return 0;
  }
  // A failed chain or name check shows up in the verify result rather than in the error code, so
  // it is looked at first to give a specific error code.
  long verify = SSL_get_verify_result(m.ssl);
  if (verify != X509_V_OK) {
    std::string why = X509_verify_cert_error_string(verify);
    if (verify == X509_V_ERR_HOSTNAME_MISMATCH || verify == X509_V_ERR_IP_ADDRESS_MISMATCH)
      err = TCommResult::Fail(kCommTlsHostMismatch, "TLS", "the server certificate does not name this host (" + why + ")");
    else
      err = TCommResult::Fail(kCommTlsUntrusted, "TLS", "the server certificate is not trusted (" + why + ")");
    return -1;
  }
  std::string detail = OpenSslErrors();
  // With an empty queue, a SYSCALL or ZERO_RETURN error means the peer went away during the
  // handshake; any other error gets a generic text.
  if (detail.empty()) detail = e == SSL_ERROR_SYSCALL || e == SSL_ERROR_ZERO_RETURN ? "the connection was closed" : "TLS error";
  err = TCommResult::Fail(kCommTlsHandshake, "TLS", "the TLS handshake failed: " + detail);
  return -1;
}

// Three cases count as a close and return 0: close_notify, a syscall EOF with an empty error
// queue, and OpenSSL's "unexpected eof" error.
long TTlsSession::Read(void* buf, size_t size, bool& wantWrite, TCommResult& err) {
  ERR_clear_error();
  size_t got = 0;
  int rc = SSL_read_ex(impl_->ssl, buf, size, &got);
  if (rc == 1) return static_cast<long>(got);
  int e = SSL_get_error(impl_->ssl, rc);
  if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
    wantWrite = e == SSL_ERROR_WANT_WRITE;
    return -1;
  }
  if (e == SSL_ERROR_ZERO_RETURN) return 0;
  if (e == SSL_ERROR_SYSCALL && ERR_peek_error() == 0) return 0;  // closed without close_notify
  std::string detail = OpenSslErrors();
  // OpenSSL 3 reports a peer that closed without close_notify as an error.
  if (detail.find("unexpected eof") != std::string::npos) return 0;
  // Any other read failure is reported as a reset with no command name.
  err = TCommResult::Fail(kCommReset, "", "TLS read failed: " + detail);
  return -2;
}

// Without SSL_MODE_ENABLE_PARTIAL_WRITE, which is not set here, success means all size bytes went
// out. After a -1, OpenSSL needs the same data offered again. Unlike Read, there is no close case:
// every non-retry failure returns -2.
long TTlsSession::Write(const void* buf, size_t size, bool& wantWrite, TCommResult& err) {
  ERR_clear_error();
  size_t done = 0;
  int rc = SSL_write_ex(impl_->ssl, buf, size, &done);
  if (rc == 1) return static_cast<long>(done);
  int e = SSL_get_error(impl_->ssl, rc);
  if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
    wantWrite = e == SSL_ERROR_WANT_WRITE;
    return -1;
  }
  err = TCommResult::Fail(kCommReset, "", "TLS write failed: " + OpenSslErrors());
  return -2;
}

// Sends close_notify once without waiting for the peer's reply. The errors it leaves are cleared
// so they don't show up in a later OpenSslErrors.
void TTlsSession::Shutdown() {
  if (impl_->ssl) {
    ERR_clear_error();
    SSL_shutdown(impl_->ssl);
    ERR_clear_error();
  }
}

// Decrypted bytes already buffered inside the session can be read with no socket readiness, so
// poll alone does not reveal them.
size_t TTlsSession::Pending() const { return impl_->ssl ? static_cast<size_t>(SSL_pending(impl_->ssl)) : 0; }

// The protocol name OpenSSL reports; empty before Begin has created the SSL object.
std::string TTlsSession::Version() const { return impl_->ssl ? SSL_get_version(impl_->ssl) : ""; }

}  // namespace velmor
