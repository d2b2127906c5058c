// One running instance per user, and the hand-off of a second start's
// request to it.
//
// Both live in the user's private runtime directory ($XDG_RUNTIME_DIR/velmor,
// mode 0700): the lock file "instance.lock", held with flock() for the whole
// life of the first instance (the kernel drops it when the process ends, so a
// crash leaves no stale lock), and the socket "instance.sock", on which the
// first instance receives requests.
//
// A request travels on its own connection: magic "VLMH", one kind byte, the
// text length as 32-bit little-endian, the text (at most kMaxHandOffText
// bytes, no NUL). The receiver answers one acknowledgement byte after the
// handler has taken the request: 'K' done, 'E' the handler failed. A request
// that is malformed, too long, too slow, or comes from a process of another
// user is dropped without an answer. Because every request has its own
// connection and answer, none is lost unnoticed and two second starts never
// overwrite each other.
#pragma once

#include "app/AppResult.h"
#include "app/CommandLine.h"
#include "platform/GuiDispatcher.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace velmor {

enum class THandOffKind : uint8_t {
  ToFront = 1,  // only bring the running instance to the front
  Mailto = 2,   // text: the mailto text (after "mailto:")
  File = 3,     // text: an absolute path of a file to import or attach
  CheckAndSend = 4,  // check for and send the e-mail of every account
};

struct THandOffRequest {
  THandOffKind kind = THandOffKind::ToFront;
  std::string text;
};

inline constexpr size_t kMaxHandOffText = 65536;
inline constexpr std::chrono::milliseconds kHandOffTimeout{20000};
// How long the receiver waits for the rest of a request once connected.
inline constexpr std::chrono::milliseconds kHandOffReadTimeout{5000};

// The receiving side, implemented by the main window. Every call runs on the
// GUI thread. An exception thrown by a handler is answered with 'E'.
class IHandOffHandler {
public:
  virtual ~IHandOffHandler() = default;
  // Restore from minimised state and come to the front.
  virtual void BringToFront() = 0;
  // Come to the front and open a new mail from the mailto text (ParseMailto).
  virtual void OpenMailto(const std::string& mailtoText) = 0;
  // Come to the front and open the file (OpenHandedFile).
  virtual void OpenHandedFile(const std::string& path) = 0;
  // Check for and send the e-mail of every account.
  virtual void CheckAndSend() = 0;
};

// The request a second start with this command line hands over: the mailto
// text if there is one, else the import file, else "check and send" for
// "-CheckMail", else "to the front".
THandOffRequest HandOffRequestFor(const TCommandLine& cl);

// Wire form of a request (the sender's side).
std::string EncodeHandOffRequest(const THandOffRequest& r);

enum class THandOffDecode { NeedMore, Done, Invalid };
// Decodes a request from the bytes received so far. Invalid: wrong magic or
// kind, text too long or holding a NUL, a File text that is not absolute, or
// bytes after the request.
THandOffDecode DecodeHandOffRequest(const std::string& bytes, THandOffRequest& out);

// The flock'ed instance lock. The lock is released when the object goes away
// (or the process ends).
class TInstanceLock {
public:
  // nullptr when another process holds the lock. Creates the runtime
  // directory (mode 0700) when missing. Throws std::system_error when the
  // directory or the lock file cannot be made.
  static std::unique_ptr<TInstanceLock> TryAcquire(const std::string& runtimeDir);
  ~TInstanceLock();
  TInstanceLock(const TInstanceLock&) = delete;
  TInstanceLock& operator=(const TInstanceLock&) = delete;

private:
  explicit TInstanceLock(int fd) : fd_(fd) {}
  int fd_;
};

// Serves hand-off requests on a background thread, one connection at a time,
// passing each to the handler on the GUI thread through the dispatcher.
// Create it only while holding the instance lock: it replaces any socket file
// a crashed instance left behind.
class THandOffReceiver {
public:
  // Binds and listens. Throws std::system_error on failure.
  THandOffReceiver(const std::string& runtimeDir, IHandOffHandler& handler, IGuiDispatcher& gui);
  // Stops serving and removes the socket. A request still waiting for the GUI
  // is dropped unanswered, and the handler is not called afterwards.
  ~THandOffReceiver();
  THandOffReceiver(const THandOffReceiver&) = delete;
  THandOffReceiver& operator=(const THandOffReceiver&) = delete;

  const std::string& SocketPath() const { return socketPath_; }

private:
  struct TState;
  void Run(std::stop_token stop);
  void Serve(int conn, const std::stop_token& stop);

  IHandOffHandler& handler_;
  IGuiDispatcher& gui_;
  std::string socketPath_;
  int listenFd_ = -1;
  int wakeFds_[2] = {-1, -1};
  std::shared_ptr<TState> state_;
  std::jthread thread_;
};

using THandOffResult = TAppResult;

// Sends the request to the running instance and waits for its answer. A
// relative File path is made absolute first. Retries the connection until
// the timeout passes, since a first instance may hold the lock a moment
// before it listens.
THandOffResult HandOff(const std::string& runtimeDir, THandOffRequest request,
                       std::chrono::milliseconds timeout = kHandOffTimeout);

}  // namespace velmor
