/*
 * Keeps one instance per user with a lock file held by flock() and carries a later start's request
 * to that instance over a Unix socket. HandOff connects, retrying while the first instance is not
 * yet listening; it then writes one encoded request, half-closes the connection and waits for a
 * single acknowledgement byte. The receiver's thread accepts one connection at a time, checks the
 * peer's user and decodes bytes as they arrive. It then posts the handler call to the GUI thread
 * and blocks until that call ends before it answers. A shared TState lets the destructor release a
 * waiting Serve and keeps late GUI tasks away from the handler.
 */
#include "app/Instance.h"

#include "platform/Files.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <system_error>
#include <unistd.h>

namespace velmor {

namespace {

constexpr char kMagic[4] = {'V', 'L', 'M', 'H'};
// 4 magic bytes, 1 kind byte and a 4-byte length.
constexpr size_t kHeaderSize = 9;
// The acknowledgement: the handler returned, or the handler threw.
constexpr char kAckDone = 'K';
constexpr char kAckFailed = 'E';

const char* kLockName = "instance.lock";
const char* kSocketName = "instance.sock";

[[noreturn]] void ThrowErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Owns a descriptor and closes it on destruction unless release() has handed it on, as to
// TInstanceLock or listenFd_.
class TFd {
public:
  explicit TFd(int fd = -1) : fd_(fd) {}
  ~TFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int get() const { return fd_; }
  int release() {
    int f = fd_;
    fd_ = -1;
    return f;
  }

private:
  int fd_;
};

bool FillSocketAddress(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  // The path must fit together with its terminating NUL, which the copy includes.
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

int MillisLeft(std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  // Clamped at 0 because poll waits forever on a negative timeout; a passed deadline therefore
  // makes poll return at once.
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

enum class TWrite { Done, TimedOut, Closed };

// Writes all of data before the deadline.
TWrite WriteAll(int fd, const std::string& data, std::chrono::steady_clock::time_point deadline) {
  size_t done = 0;
  while (done < data.size()) {
    // Polls for writability before each send, so the whole write is bounded by the deadline;
    // EAGAIN on a non-blocking socket just polls again.
    pollfd p{fd, POLLOUT, 0};
    int r = ::poll(&p, 1, MillisLeft(deadline));
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) return TWrite::TimedOut;
    if (r < 0) return TWrite::Closed;
    // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE; a failed or zero-byte
    // send reports Closed.
    ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return TWrite::Closed;
    done += static_cast<size_t>(n);
  }
  return TWrite::Done;
}

}  // namespace

THandOffRequest HandOffRequestFor(const TCommandLine& cl) {
  if (!cl.mailtoText.empty()) return {THandOffKind::Mailto, cl.mailtoText};
  if (!cl.importFile.empty()) return {THandOffKind::File, cl.importFile};
  if (cl.checkAndSend) return {THandOffKind::CheckAndSend, {}};
  return {THandOffKind::ToFront, {}};
}

std::string EncodeHandOffRequest(const THandOffRequest& r) {
  std::string out(kMagic, sizeof kMagic);
  out += static_cast<char>(r.kind);
  uint32_t n = static_cast<uint32_t>(r.text.size());
  // Little-endian: a 300-byte text gives the bytes 0x2C, 0x01, 0, 0.
  for (int i = 0; i < 4; ++i) out += static_cast<char>((n >> (8 * i)) & 0xFF);
  out += r.text;
  return out;
}

THandOffDecode DecodeHandOffRequest(const std::string& bytes, THandOffRequest& out) {
  // Compares the magic with as many bytes as have arrived, so "VLX" is Invalid at once while "VL"
  // needs more.
  size_t magicSeen = std::min(bytes.size(), sizeof kMagic);
  if (std::memcmp(bytes.data(), kMagic, magicSeen) != 0) return THandOffDecode::Invalid;
  // The kind is checked as soon as its byte arrives, before the length is complete.
  if (bytes.size() > 4) {
    uint8_t kind = static_cast<uint8_t>(bytes[4]);
    if (kind < 1 || kind > 4) return THandOffDecode::Invalid;
  }
  if (bytes.size() < kHeaderSize) return THandOffDecode::NeedMore;
  uint32_t n = 0;
  for (int i = 0; i < 4; ++i) n |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[5 + i])) << (8 * i);
  // The length is bounded before the text is awaited, so a huge length is dropped rather than
  // waited for.
  if (n > kMaxHandOffText) return THandOffDecode::Invalid;
  if (bytes.size() < kHeaderSize + n) return THandOffDecode::NeedMore;
  // Any byte past the declared text makes the request Invalid: a connection carries exactly one
  // request.
  if (bytes.size() > kHeaderSize + n) return THandOffDecode::Invalid;
  THandOffRequest r;
  r.kind = static_cast<THandOffKind>(bytes[4]);
  r.text = bytes.substr(kHeaderSize, n);
  if (r.text.find('\0') != std::string::npos) return THandOffDecode::Invalid;
  if (r.kind == THandOffKind::File && (r.text.empty() || r.text[0] != '/')) return THandOffDecode::Invalid;
  if ((r.kind == THandOffKind::ToFront || r.kind == THandOffKind::CheckAndSend) && !r.text.empty())
    return THandOffDecode::Invalid;
  // out is only assigned on Done.
  out = std::move(r);
  return THandOffDecode::Done;
}

// ---------------------------------------------------------------- the lock

std::unique_ptr<TInstanceLock> TInstanceLock::TryAcquire(const std::string& runtimeDir) {
  EnsurePrivateDirectory(runtimeDir);
  std::string path = JoinPath(runtimeDir, kLockName);
  // O_NOFOLLOW refuses a symbolic link at the lock path. O_CLOEXEC keeps started programs from
  // inheriting the descriptor, which would keep the flock held after this process ends.
  TFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (fd.get() < 0) ThrowErrno("cannot open " + path);
  // The exclusive lock is tried without blocking: EWOULDBLOCK means another instance holds it and
  // yields nullptr, and EINTR retries.
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return nullptr;
    ThrowErrno("cannot lock " + path);
  }
  // The descriptor passes to the lock object, whose destructor closes it and so releases the lock.
  return std::unique_ptr<TInstanceLock>(new TInstanceLock(fd.release()));
}

TInstanceLock::~TInstanceLock() { ::close(fd_); }

// ---------------------------------------------------------------- receiver

// Shared with tasks posted to the GUI thread, which may run after the
// receiver is gone; `stopped` tells them not to touch the handler.
struct THandOffReceiver::TState {
  std::mutex mutex;
  std::condition_variable cv;
  bool stopped = false;
  bool done = false;
  bool failed = false;
};

THandOffReceiver::THandOffReceiver(const std::string& runtimeDir, IHandOffHandler& handler, IGuiDispatcher& gui)
    : handler_(handler), gui_(gui), state_(std::make_shared<TState>()) {
  EnsurePrivateDirectory(runtimeDir);
  socketPath_ = JoinPath(runtimeDir, kSocketName);
  sockaddr_un addr{};
  if (!FillSocketAddress(socketPath_, addr))
    throw std::system_error(ENAMETOOLONG, std::generic_category(), socketPath_);
  TFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) ThrowErrno("cannot create the hand-off socket");
  ::unlink(socketPath_.c_str());  // left by an instance that crashed
  // bind fails on an existing path, hence the unlink before it; the mode is narrowed right after
  // binding, inside the private directory.
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ThrowErrno("cannot bind " + socketPath_);
  ::chmod(socketPath_.c_str(), 0600);
  if (::listen(fd.get(), 16) != 0) ThrowErrno("cannot listen on " + socketPath_);
  // The wake pipe lets the destructor interrupt the poll calls in Run and Serve.
  if (::pipe2(wakeFds_, O_CLOEXEC) != 0) ThrowErrno("cannot create a pipe");
  listenFd_ = fd.release();
  // The thread starts last, once every descriptor it uses is open.
  thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
}

THandOffReceiver::~THandOffReceiver() {
  {
    // stopped is set under the mutex and the condition variable is notified, so a Serve waiting
    // for the GUI returns without answering.
    std::lock_guard lock(state_->mutex);
    state_->stopped = true;
  }
  state_->cv.notify_all();
  thread_.request_stop();
  char b = 1;
  // The wake byte ends the poll in Run or Serve. The join comes before the descriptors are closed,
  // so the thread never uses a closed one.
  [[maybe_unused]] ssize_t n = ::write(wakeFds_[1], &b, 1);
  if (thread_.joinable()) thread_.join();
  ::close(listenFd_);
  ::close(wakeFds_[0]);
  ::close(wakeFds_[1]);
  ::unlink(socketPath_.c_str());
}

void THandOffReceiver::Run(std::stop_token stop) {
  while (!stop.stop_requested()) {
    pollfd p[2] = {{listenFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
    // Waits without a timeout; only the wake pipe, a stop request or a poll error other than EINTR
    // ends the loop.
    int r = ::poll(p, 2, -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (p[1].revents) return;
    if (!(p[0].revents & POLLIN)) continue;
    // Accepted as non-blocking, so Serve waits only in poll; further connections stay in the
    // backlog until Serve returns.
    TFd conn(::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (conn.get() < 0) continue;
    Serve(conn.get(), stop);
  }
}

void THandOffReceiver::Serve(int conn, const std::stop_token& stop) {
  // Only processes of this user may hand over requests: the directory's mode
  // already keeps others out, and the peer's credentials decide for root and
  // for a directory whose mode was changed.
  ucred cred{};
  socklen_t len = sizeof cred;
  // A failed credential query also drops the connection without an answer.
  if (::getsockopt(conn, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::geteuid()) return;

  // One deadline covers the whole request, not each read.
  auto deadline = std::chrono::steady_clock::now() + kHandOffReadTimeout;
  std::string bytes;
  THandOffRequest request;
  for (;;) {
    // Decoding comes first in each round, so reading stops as soon as a whole request is there;
    // empty bytes decode as NeedMore.
    THandOffDecode d = DecodeHandOffRequest(bytes, request);
    if (d == THandOffDecode::Invalid) return;
    if (d == THandOffDecode::Done) break;
    pollfd p[2] = {{conn, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
    int r = ::poll(p, 2, MillisLeft(deadline));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0 || p[1].revents || stop.stop_requested()) return;
    char buf[4096];
    // Never read past the longest valid request.
    size_t want = std::min(sizeof buf, kHeaderSize + kMaxHandOffText + 1 - bytes.size());
    // The read allows one byte beyond the longest valid request (65545 bytes), so that an overlong
    // request decodes as Invalid. For example, with 65540 bytes held, want is 65546 - 65540 = 6.
    ssize_t n = ::recv(conn, buf, want, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // End of stream or an error before the request is complete drops it.
    if (n <= 0) return;
    bytes.append(buf, static_cast<size_t>(n));
  }

  // The task copies the state pointer, the handler pointer and the request, so it refers to
  // neither this frame nor the receiver.
  std::shared_ptr<TState> state = state_;
  {
    std::lock_guard lock(state->mutex);
    // Reset for each request.
    state->done = state->failed = false;
  }
  IHandOffHandler* handler = &handler_;
  gui_.Post([state, handler, request] {
    {
      std::lock_guard lock(state->mutex);
      // Once the receiver's destructor has run, the task returns without touching the handler.
      if (state->stopped) return;
    }
    bool failed = false;
    try {
      switch (request.kind) {
        case THandOffKind::ToFront: handler->BringToFront(); break;
        case THandOffKind::Mailto: handler->OpenMailto(request.text); break;
        case THandOffKind::File: handler->OpenHandedFile(request.text); break;
        case THandOffKind::CheckAndSend: handler->CheckAndSend(); break;
      }
    } catch (...) {
      failed = true;
    }
    {
      std::lock_guard lock(state->mutex);
      state->done = true;
      state->failed = failed;
    }
    state->cv.notify_all();
  });
  bool failed;
  {
    std::unique_lock lock(state->mutex);
    // Blocks the receiver thread until the GUI task ends or the destructor stops it; when stopped,
    // no answer is sent.
    state->cv.wait(lock, [&] { return state->done || state->stopped; });
    if (!state->done) return;
    failed = state->failed;
  }
  // The acknowledgement gets a fresh read-timeout deadline, and whether it was delivered is not
  // checked.
  WriteAll(conn, std::string(1, failed ? kAckFailed : kAckDone),
           std::chrono::steady_clock::now() + kHandOffReadTimeout);
}

// ---------------------------------------------------------------- sender

THandOffResult HandOff(const std::string& runtimeDir, THandOffRequest request, std::chrono::milliseconds timeout) {
  // Made absolute against this process's working directory, since the receiver has its own; the
  // length limit then applies to the absolute path.
  if (request.kind == THandOffKind::File) request.text = MakeAbsolutePath(request.text);
  if (request.text.size() > kMaxHandOffText) return {false, "The request is too long to hand over."};
  // One deadline covers connecting, writing and waiting for the answer.
  auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string path = JoinPath(runtimeDir, kSocketName);
  sockaddr_un addr{};
  if (!FillSocketAddress(path, addr)) return {false, "The runtime directory path is too long: " + path};

  int connected = -1;
  for (;;) {
    // Each attempt uses a fresh socket.
    TFd attempt(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (attempt.get() < 0) return {false, std::string("Cannot create a socket: ") + std::strerror(errno)};
    if (::connect(attempt.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      connected = attempt.release();
      break;
    }
    // ENOENT means no socket file yet, ECONNREFUSED a file without a listener, and EAGAIN a full
    // backlog. These are retried every 50 ms until the deadline, and any other error fails at
    // once.
    int e = errno;
    // The running instance may not be listening yet: try again shortly.
    if ((e != ENOENT && e != ECONNREFUSED && e != EAGAIN && e != EINTR) || MillisLeft(deadline) == 0)
      return {false, "The running Velmor could not be reached: " + std::string(std::strerror(e))};
    ::usleep(50 * 1000);
  }
  TFd fd(connected);
  switch (WriteAll(fd.get(), EncodeHandOffRequest(request), deadline)) {
    case TWrite::Done: break;
    case TWrite::TimedOut: return {false, "The running Velmor did not answer in time."};
    case TWrite::Closed: return {false, "The running Velmor refused the request."};
  }
  ::shutdown(fd.get(), SHUT_WR);
  // After the half-close, exactly one byte is awaited. 'K' means success and 'E' a handler
  // failure; end of stream or any other byte counts as a refusal, which is also how a dropped
  // request shows.
  for (;;) {
    pollfd p{fd.get(), POLLIN, 0};
    int r = ::poll(&p, 1, MillisLeft(deadline));
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) return {false, "The running Velmor did not answer in time."};
    char ack = 0;
    ssize_t n = ::recv(fd.get(), &ack, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n == 1 && ack == kAckDone) return {true, {}};
    if (n == 1 && ack == kAckFailed) return {false, "The running Velmor could not handle the request."};
    return {false, "The running Velmor refused the request."};
  }
}

}  // namespace velmor
