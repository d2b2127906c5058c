// The byte transport under the POP3 and SMTP clients: name lookup, connect
// with a time-out, line reads with a time-out per reply and a line-length cap,
// writes, close, and starting TLS on the open connection.
//
// ITransport is what the clients see; TSocketTransport is the real one (TCP,
// OpenSSL), and tests put a scripted one in its place to drive a client over
// bytes without a socket.
//
// Every operation returns a TCommResult with the codes of CommErrors: 11001
// host not found, 10061 refused, 10060 no answer within the time-out, 10054
// reset, 10004 closed by the peer, 10503 not connected, the TLS codes, and
// kCommCancelled when the cancel flag was raised.
//
// Thread rule: one thread drives a transport. Abort() is the exception: any
// thread may call it to end a blocked read or write at once (the transmitter's
// cancel), after which every call fails with kCommCancelled.
#pragma once

#include "comm/CommErrors.h"
#include "comm/Security.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace velmor {

struct TTransportOptions {
  int connectTimeoutMs = 30000;  // name lookup excluded (the resolver has its own)
  // The longest wait for the next bytes of a reply. It restarts with every
  // byte received, so a long download never times out while data flows.
  int replyTimeoutMs = 60000;
  // A line longer than this is handed out in pieces of this many bytes, each
  // marked as partial (see ReadLine), so memory stays bounded.
  size_t maxLineLength = 64 * 1024;
  // Polled while waiting; raised, it ends the wait with kCommCancelled.
  const std::atomic<bool>* cancel = nullptr;
};

class ITransport {
public:
  virtual ~ITransport() = default;

  // Looks host up and connects to port (a number or a service name such as
  // "pop3"). With implicitTls the TLS handshake follows at once.
  virtual TCommResult Connect(const std::string& host, const std::string& port, bool implicitTls,
                              const TTlsOptions& tls) = 0;
  // The next line without its line end (CR LF; a lone LF is accepted too).
  // partial, when given, is set true for a piece of an over-long line that
  // continues in the next call.
  virtual TCommResult ReadLine(std::string& line, bool* partial = nullptr) = 0;
  // Writes all bytes (the caller adds CR LF).
  virtual TCommResult Write(std::string_view bytes) = 0;
  // TLS on the open connection (after STLS / STARTTLS was accepted). Bytes
  // received before and still buffered are thrown away: a server may not
  // inject plain-text lines into the secure session.
  virtual TCommResult StartTls(const TTlsOptions& tls) = 0;
  virtual bool IsTls() const = 0;
  virtual bool IsOpen() const = 0;
  // Closes the connection (TLS close_notify first, best effort).
  virtual void Close() = 0;
  // Thread-safe: ends any blocked call at once and closes; see above.
  virtual void Abort() = 0;
  // The host as given to Connect (certificate checks and error texts).
  virtual const std::string& Host() const = 0;
};

// Splits received bytes into lines, with the length cap. Used by the socket
// transport; kept apart so the splitting is tested on its own.
class TLineBuffer {
public:
  explicit TLineBuffer(size_t maxLineLength) : max_(maxLineLength ? maxLineLength : 1) {}
  void Append(const char* data, size_t size) { buf_.append(data, size); }
  // Takes the next complete line (or a capped piece); false when none yet.
  bool TakeLine(std::string& line, bool& partial);
  void Clear() { buf_.clear(); start_ = 0; }
  size_t Buffered() const { return buf_.size() - start_; }

private:
  std::string buf_;
  size_t start_ = 0;
  size_t max_;
};

class TSocketTransport : public ITransport {
public:
  explicit TSocketTransport(TTransportOptions opts = {});
  ~TSocketTransport() override;

  TCommResult Connect(const std::string& host, const std::string& port, bool implicitTls,
                      const TTlsOptions& tls) override;
  TCommResult ReadLine(std::string& line, bool* partial = nullptr) override;
  TCommResult Write(std::string_view bytes) override;
  TCommResult StartTls(const TTlsOptions& tls) override;
  bool IsTls() const override;
  bool IsOpen() const override;
  void Close() override;
  void Abort() override;
  const std::string& Host() const override { return host_; }

  // The negotiated TLS version ("TLSv1.3"), empty on a plain connection.
  std::string TlsVersion() const;

private:
  struct TImpl;
  std::unique_ptr<TImpl> impl_;
  std::string host_;
};

std::unique_ptr<ITransport> MakeSocketTransport(const TTransportOptions& opts = {});

// True when text holds CR, LF or NUL: such text may not become (part of) a
// protocol line.
bool HasLineBreakOrNul(std::string_view text);

}  // namespace velmor
