/*
 * Runs the scripted server: the constructor binds a listening socket on the loopback address at a
 * port the kernel picks, reads that port back, and starts a thread that plays the script against
 * one accepted connection. Run walks the steps in order, sending text, reading and comparing
 * client lines, or waiting for the client to hang up. A failed send or read ends the script early.
 * received_ and mismatches_ are settled only once Join has waited for that thread.
 */
#include "comm/ScriptedServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace velmor::test {

TScriptedServer::TScriptedServer(std::vector<TScriptStep> script) : script_(std::move(script)) {
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // sin_port is still 0 from the zeroed struct, so bind picks a free port, which getsockname reads
  // back.
  if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listenFd_, 1) != 0)
    throw std::runtime_error("scripted server: cannot listen");
  socklen_t len = sizeof a;
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] { Run(); });
}

TScriptedServer::~TScriptedServer() { Join(); }

// May run twice, as the destructor does after a test's own call: the joinable check and resetting
// listenFd_ to -1 stop a second join or close.
std::string TScriptedServer::Join() {
  if (thread_.joinable()) thread_.join();
  if (listenFd_ >= 0) close(listenFd_);
  listenFd_ = -1;
  return mismatches_;
}

void TScriptedServer::Run() {
  pollfd p{listenFd_, POLLIN, 0};
  // Waits at most 20000 ms for a client; a timeout is recorded as a mismatch, not thrown.
  if (poll(&p, 1, 20000) <= 0) {
    mismatches_ += "no client connected\n";
    return;
  }
  int fd = accept(listenFd_, nullptr, nullptr);
  if (fd < 0) return;
  std::string buf;
  auto readLine = [&](std::string& line) {
    for (;;) {
      size_t lf = buf.find('\n');
      if (lf != std::string::npos) {
        line = buf.substr(0, lf);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        buf.erase(0, lf + 1);
        return true;
      }
      pollfd q{fd, POLLIN, 0};
      if (poll(&q, 1, 20000) <= 0) return false;
      char tmp[4096];
      ssize_t n = recv(fd, tmp, sizeof tmp, 0);
      if (n <= 0) return false;
      buf.append(tmp, static_cast<size_t>(n));
    }
  };
  for (const auto& step : script_) {
    if (step.kind == TScriptStep::kSend || step.kind == TScriptStep::kRaw) {
      std::string out = step.text + (step.kind == TScriptStep::kSend ? "\r\n" : "");
      if (send(fd, out.data(), out.size(), MSG_NOSIGNAL) < 0) break;
    } else if (step.kind == TScriptStep::kExpect || step.kind == TScriptStep::kExpectPrefix) {
      std::string line;
      if (!readLine(line)) {
        mismatches_ += "expected \"" + step.text + "\", the client sent nothing more\n";
        break;
      }
      received_.push_back(line);
      // For kExpectPrefix, rfind(text, 0) == 0 is a starts-with test: "PASS" matches "PASS
      // secret".
      bool ok = step.kind == TScriptStep::kExpect ? line == step.text : line.rfind(step.text, 0) == 0;
      if (!ok) mismatches_ += "expected \"" + step.text + "\", got \"" + line + "\"\n";
    } else if (step.kind == TScriptStep::kStall) {
      // Wait until the client hangs up (or 20 s), answering nothing.
      char tmp[256];
      for (;;) {
        pollfd q{fd, POLLIN, 0};
        if (poll(&q, 1, 20000) <= 0) break;
        if (recv(fd, tmp, sizeof tmp, 0) <= 0) break;
      }
    } else {
      break;
    }
  }
  close(fd);
}

}  // namespace velmor::test
