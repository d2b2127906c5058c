// One TLS session over a connected socket (OpenSSL).
//
// Client side only. TLS 1.2 or later; the certificate chain is verified
// against the system CA store or the given CA file, the host name (or IP
// address) against the certificate, and SNI is sent for host names. With a
// pinned fingerprint the leaf certificate's SHA-256 must match instead (see
// TTlsOptions). A failed check ends the handshake with a code of CommErrors:
// kCommTlsUntrusted, kCommTlsHostMismatch, kCommTlsPinMismatch or
// kCommTlsHandshake.
//
// Thread rule: one thread uses a session; nothing here blocks forever (the
// socket is non-blocking and every wait has a deadline given by the caller).
#pragma once

#include "comm/CommErrors.h"
#include "comm/Security.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace velmor {

class TTlsSession {
public:
  TTlsSession();
  ~TTlsSession();
  TTlsSession(const TTlsSession&) = delete;
  TTlsSession& operator=(const TTlsSession&) = delete;

  // Handshake on the connected, non-blocking socket fd for host; waits for
  // the socket with waitFn(wantWrite, deadline) between steps. waitFn returns
  // a failed result on time-out or cancel, which then ends the handshake.
  template <class WaitFn>
  TCommResult Handshake(int fd, const std::string& host, const TTlsOptions& opts, WaitFn&& waitFn);

  // Reads up to size bytes: >0 bytes read, 0 the peer closed, -1 would
  // block (wantWrite tells which direction to wait for), -2 an error (err).
  long Read(void* buf, size_t size, bool& wantWrite, TCommResult& err);
  // Writes up to size bytes; the same return convention as Read.
  long Write(const void* buf, size_t size, bool& wantWrite, TCommResult& err);
  // Sends close_notify when possible (best effort, no wait).
  void Shutdown();
  // Bytes already decrypted and waiting inside the session.
  size_t Pending() const;
  // "TLSv1.3", "TLSv1.2" once the handshake is done.
  std::string Version() const;

private:
  // Starts the handshake state; returns a failed result when set-up fails.
  TCommResult Begin(int fd, const std::string& host, const TTlsOptions& opts);
  // One handshake step: 1 done, 0 wait (wantWrite set), -1 failed (err set).
  int Step(bool& wantWrite, TCommResult& err);

  struct TImpl;
  std::unique_ptr<TImpl> impl_;
};

template <class WaitFn>
TCommResult TTlsSession::Handshake(int fd, const std::string& host, const TTlsOptions& opts,
                                   WaitFn&& waitFn) {
  TCommResult r = Begin(fd, host, opts);
  if (!r.Ok()) return r;
  for (;;) {
    bool wantWrite = false;
    int s = Step(wantWrite, r);
    if (s > 0) return TCommResult::Success();
    if (s < 0) return r;
    r = waitFn(wantWrite);
    if (!r.Ok()) return r;
  }
}

// SHA-256 of a DER certificate as 64 lower-case hex digits (for pins).
std::string CertificateSha256Hex(const unsigned char* der, size_t size);
// The pin text without colons and blanks, lower-cased.
std::string NormalizePin(std::string_view pin);

}  // namespace velmor
