/*
 * Gives blocking-style line and byte I/O over a non-blocking TCP socket, with optional TLS.
 * Connect resolves the host, tries each address until one connects within the connect time-out,
 * and can start TLS at once; StartTls upgrades an open plain connection. ReadLine takes lines from
 * a TLineBuffer and refills it from the socket or the TLS session, and Write loops until every
 * byte is out. Both wait through TImpl::Wait, which polls in short slices and gives up on
 * time-out, on Abort or on the caller's cancel flag. Abort may run on another thread and only
 * shuts the socket down under fdLock; Close releases everything.
 */
#include "comm/Transport.h"

#include "comm/Tls.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

namespace velmor {

// Host names containing CR, LF or NUL are refused before they reach the resolver; the explicit
// length 3 makes the NUL count as a character.
bool HasLineBreakOrNul(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Yields one line without its LF and any CR before it, or a piece of max_ bytes when no line end
// lies within the cap; it returns false when neither is possible yet. With max_ 4 and the buffer
// "abcdefgh", "abcd" comes out with partial true.
bool TLineBuffer::TakeLine(std::string& line, bool& partial) {
  size_t avail = buf_.size() - start_;
  // Look for a line end only as far as a line of the cap could reach.
  size_t lf = buf_.find('\n', start_);
  size_t end = lf;
  if (lf != std::string::npos && end > start_ && buf_[end - 1] == '\r') --end;
  // end - start_ is the line length without its line end, so a line of exactly max_ bytes still
  // counts as whole. An LF beyond the cap falls through to the piece case.
  if (lf != std::string::npos && end - start_ <= max_) {
    line.assign(buf_, start_, end - start_);
    start_ = lf + 1;
    partial = false;
  } else if (avail > max_) {
    // No line end within the cap: hand out a piece. A CR at the cut belongs to
    // the line end that may follow, so it stays for the next piece.
    size_t n = max_;
    // The n > 1 condition keeps the piece non-empty: with max_ 1 and a CR at start_, the CR goes
    // out alone.
    if (buf_[start_ + n - 1] == '\r' && n > 1) --n;
    line.assign(buf_, start_, n);
    start_ += n;
    partial = true;
  } else {
    return false;
  }
  // Consumed bytes are erased only once 64 KiB have piled up or everything is used, so the buffer
  // is not shifted for every line.
  if (start_ >= 64 * 1024 || start_ == buf_.size()) {
    buf_.erase(0, start_);
    start_ = 0;
  }
  return true;
}

namespace {

using Clock = std::chrono::steady_clock;

// Unreachable networks count as host-not-found, and any errno not listed counts as a generic
// socket error.
int ErrnoCode(int e) {
  switch (e) {
    case ECONNREFUSED: return kCommRefused;
    case ECONNRESET:
    case EPIPE:
    case ECONNABORTED: return kCommReset;
    case ETIMEDOUT: return kCommTimedOut;
    case ENETUNREACH:
    case EHOSTUNREACH: return kCommHostNotFound;
    default: return kCommSocketError;
  }
}

TCommResult ErrnoResult(const char* command, int e) {
  int code = ErrnoCode(e);
  // The text carries both the system message and the code's own text in parentheses.
  return TCommResult::Fail(code, command, std::string(strerror(e)) + " (" + CommCodeText(code) + ")");
}

}  // namespace

struct TSocketTransport::TImpl {
  TTransportOptions opts;
  std::mutex fdLock;  // guards fd against Abort from another thread
  int fd = -1;
  // Set by Abort and kept apart from fd, so that Close can tell an aborted connection from an open
  // one.
  std::atomic<bool> aborted{false};
  std::unique_ptr<TTlsSession> tls;
  TLineBuffer lines;
  explicit TImpl(TTransportOptions o) : opts(o), lines(o.maxLineLength) {}

  // Either Abort on this transport or the shared run flag from the options ends a wait.
  bool Cancelled() const { return aborted.load() || (opts.cancel && opts.cancel->load()); }

  // Waits until fd is readable (or writable); a failed result on time-out,
  // cancel or a poll error. Polls in short slices so a cancel is seen soon.
  TCommResult Wait(bool write, Clock::time_point deadline, const char* command) {
    for (;;) {
      if (Cancelled()) return TCommResult::Fail(kCommCancelled, command, CommCodeText(kCommCancelled));
      auto now = Clock::now();
      if (now >= deadline) return TCommResult::Fail(kCommTimedOut, command, CommCodeText(kCommTimedOut));
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
      pollfd p{fd, static_cast<short>(write ? POLLOUT : POLLIN), 0};
      // Each poll lasts at most 100 ms, so a cancel is seen within about that time even when the
      // deadline is far off; EINTR simply loops.
      int rc = poll(&p, 1, static_cast<int>(std::min<long long>(left, 100)));
      // Any event counts as ready, including an error or a hang-up; the read or write that follows
      // then reports it.
      if (rc > 0) return TCommResult::Success();
      if (rc < 0 && errno != EINTR) return ErrnoResult(command, errno);
    }
  }

  // Takes fdLock so that Abort cannot shut down a descriptor while it is being closed.
  void CloseFd() {
    std::lock_guard<std::mutex> g(fdLock);
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

TSocketTransport::TSocketTransport(TTransportOptions opts) : impl_(std::make_unique<TImpl>(opts)) {}
TSocketTransport::~TSocketTransport() { Close(); }

std::unique_ptr<ITransport> MakeSocketTransport(const TTransportOptions& opts) {
  return std::make_unique<TSocketTransport>(opts);
}

TCommResult TSocketTransport::Connect(const std::string& host, const std::string& port, bool implicitTls,
                                      const TTlsOptions& tls) {
  auto& m = *impl_;
  // Reconnecting drops the old connection, the TLS session and any buffered input, and clears a
  // previous Abort.
  Close();
  m.aborted = false;
  m.lines.Clear();
  host_ = host;
  if (host.empty() || HasLineBreakOrNul(host))
    return TCommResult::Fail(kCommHostNotFound, "CONNECT", "no valid host name");
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  int g = getaddrinfo(host.c_str(), port.c_str(), &hints, &list);
  if (g != 0) {
    if (g == EAI_SERVICE) return TCommResult::Fail(kCommSocketError, "CONNECT", "unknown port " + port);
    return TCommResult::Fail(kCommHostNotFound, "CONNECT",
                             std::string(gai_strerror(g)) + " (" + CommCodeText(kCommHostNotFound) + ")");
  }
  // Stays as the result if the resolver returns no address; otherwise each attempt replaces it.
  TCommResult last = TCommResult::Fail(kCommHostNotFound, "CONNECT", CommCodeText(kCommHostNotFound));
  // One deadline covers every address tried, not each address separately.
  auto deadline = Clock::now() + std::chrono::milliseconds(m.opts.connectTimeoutMs);
  for (addrinfo* a = list; a; a = a->ai_next) {
    int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      last = ErrnoResult("CONNECT", errno);
      continue;
    }
    {
      // fd is published under the lock before connect, so Abort can shut it down during the
      // connect wait.
      std::lock_guard<std::mutex> g2(m.fdLock);
      m.fd = fd;
    }
    int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
    if (rc != 0 && errno != EINPROGRESS) {
      last = ErrnoResult("CONNECT", errno);
      m.CloseFd();
      continue;
    }
    if (rc != 0) {
      last = m.Wait(true, deadline, "CONNECT");
      if (last.Ok()) {
        int err = 0;
        socklen_t len = sizeof err;
        // A writable socket only means the attempt has ended; SO_ERROR tells whether it succeeded.
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
        if (err != 0) last = ErrnoResult("CONNECT", err);
      }
      if (!last.Ok()) {
        m.CloseFd();
        // A time-out or a cancel ends the whole attempt, because the shared deadline has passed or
        // the run is stopping; other errors move on to the next address.
        if (last.code == kCommTimedOut || last.code == kCommCancelled) break;
        continue;
      }
    }
    int one = 1;
    // Disables Nagle's algorithm so that short protocol commands go out at once.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    last = TCommResult::Success();
    break;
  }
  freeaddrinfo(list);
  if (!last.Ok()) return last;
  if (implicitTls) {
    TCommResult r = StartTls(tls);
    if (!r.Ok()) {
      // A failed implicit TLS handshake leaves no open plain connection behind.
      Close();
      return r;
    }
  }
  return TCommResult::Success();
}

TCommResult TSocketTransport::StartTls(const TTlsOptions& tls) {
  auto& m = *impl_;
  if (m.fd < 0) return TCommResult::Fail(kCommNotConnected, "TLS", CommCodeText(kCommNotConnected));
  if (m.tls) return TCommResult::Fail(kCommTlsHandshake, "TLS", "TLS is already active");
  m.lines.Clear();  // nothing received in plain text may reach the secure session
  auto session = std::make_unique<TTlsSession>();
  // The whole handshake shares one reply time-out, not one per step.
  auto deadline = Clock::now() + std::chrono::milliseconds(m.opts.replyTimeoutMs);
  TCommResult r = session->Handshake(m.fd, host_, tls, [&](bool wantWrite) {
    return m.Wait(wantWrite, deadline, "TLS");
  });
  if (!r.Ok()) {
    if (r.command.empty()) r.command = "TLS";
    return r;
  }
  m.tls = std::move(session);
  return TCommResult::Success();
}

// A buffered line is returned first without touching the socket. partial may be null when the
// caller does not care about pieces.
TCommResult TSocketTransport::ReadLine(std::string& line, bool* partial) {
  auto& m = *impl_;
  bool part = false;
  if (m.lines.TakeLine(line, part)) {
    if (partial) *partial = part;
    return TCommResult::Success();
  }
  if (m.fd < 0) return TCommResult::Fail(m.Cancelled() ? kCommCancelled : kCommNotConnected, "",
                                          CommCodeText(m.Cancelled() ? kCommCancelled : kCommNotConnected));
  char buf[16384];
  // The deadline is renewed after each chunk received, so it limits silence rather than the time a
  // whole line takes.
  auto deadline = Clock::now() + std::chrono::milliseconds(m.opts.replyTimeoutMs);
  for (;;) {
    long n;
    bool wantWrite = false;
    TCommResult err;
    if (m.tls) {
      n = m.tls->Read(buf, sizeof buf, wantWrite, err);
      if (n == -2) return err;
    } else {
      n = ::recv(m.fd, buf, sizeof buf, 0);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
          if (m.Cancelled()) return TCommResult::Fail(kCommCancelled, "", CommCodeText(kCommCancelled));
          return ErrnoResult("", errno);
        }
      }
    }
    // Zero from recv or from the TLS Read means the peer closed. Because Abort's shutdown also
    // reads as zero, the cancel check comes first.
    if (n == 0) {
      if (m.Cancelled()) return TCommResult::Fail(kCommCancelled, "", CommCodeText(kCommCancelled));
      return TCommResult::Fail(kCommClosed, "", CommCodeText(kCommClosed));
    }
    if (n > 0) {
      m.lines.Append(buf, static_cast<size_t>(n));
      if (m.lines.TakeLine(line, part)) {
        if (partial) *partial = part;
        return TCommResult::Success();
      }
      deadline = Clock::now() + std::chrono::milliseconds(m.opts.replyTimeoutMs);
      continue;
    }
    // Reached when the read would block. wantWrite stays false for plain sockets and is set by TLS
    // when it must write before it can read.
    TCommResult w = m.Wait(wantWrite, deadline, "");
    if (!w.Ok()) return w;
  }
}

TCommResult TSocketTransport::Write(std::string_view bytes) {
  auto& m = *impl_;
  if (m.fd < 0) return TCommResult::Fail(m.Cancelled() ? kCommCancelled : kCommNotConnected, "",
                                          CommCodeText(m.Cancelled() ? kCommCancelled : kCommNotConnected));
  auto deadline = Clock::now() + std::chrono::milliseconds(m.opts.replyTimeoutMs);
  size_t done = 0;
  while (done < bytes.size()) {
    long n;
    // Starts true so that a plain send that would block waits for writability; TLS overwrites it.
    bool wantWrite = true;
    TCommResult err;
    if (m.tls) {
      n = m.tls->Write(bytes.data() + done, bytes.size() - done, wantWrite, err);
      if (n == -2) return err;
    } else {
      // MSG_NOSIGNAL turns a write to a closed peer into EPIPE instead of SIGPIPE, and EPIPE maps
      // to kCommReset.
      n = ::send(m.fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
          if (m.Cancelled()) return TCommResult::Fail(kCommCancelled, "", CommCodeText(kCommCancelled));
          return ErrnoResult("", errno);
        }
      }
    }
    if (n > 0) {
      done += static_cast<size_t>(n);
      // As in ReadLine, the deadline measures time without progress.
      deadline = Clock::now() + std::chrono::milliseconds(m.opts.replyTimeoutMs);
      continue;
    }
    TCommResult w = m.Wait(wantWrite, deadline, "");
    if (!w.Ok()) return w;
  }
  return TCommResult::Success();
}

bool TSocketTransport::IsTls() const { return impl_->tls != nullptr; }
bool TSocketTransport::IsOpen() const { return impl_->fd >= 0; }

void TSocketTransport::Close() {
  auto& m = *impl_;
  // close_notify is skipped after Abort, because the socket has already been shut down.
  if (m.tls && m.fd >= 0 && !m.aborted) m.tls->Shutdown();
  m.tls.reset();
  m.CloseFd();
  m.lines.Clear();
}

// May run on another thread while a read or write is blocked in Wait. It only sets aborted and
// shuts the socket down, leaving the close to the owning thread, so the blocked call wakes and
// sees the cancel.
void TSocketTransport::Abort() {
  auto& m = *impl_;
  m.aborted = true;
  std::lock_guard<std::mutex> g(m.fdLock);
  if (m.fd >= 0) ::shutdown(m.fd, SHUT_RDWR);
}

std::string TSocketTransport::TlsVersion() const { return impl_->tls ? impl_->tls->Version() : ""; }

}  // namespace velmor
