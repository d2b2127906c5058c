// A small scripted server for faults a real server will not produce on
// demand: a thread on 127.0.0.1 that accepts one connection and plays its
// script step by step.
//
//   TScriptedServer srv({Send("+OK ready <1.2@x>"), Expect("USER bob"), Send("+OK"),
//                        Expect("RETR 1"), Send("+OK\r\nline"), Close()});
//   client.Connect("127.0.0.1", srv.Port(), ...);
//
// Send adds CR LF to its text; Raw sends bytes as they are; Expect reads one
// line and records a mismatch (Mismatches() after Join); Stall waits without
// answering until the client goes away; Close ends the connection.
#pragma once

#include <string>
#include <thread>
#include <vector>

namespace velmor::test {

struct TScriptStep {
  enum Kind { kSend, kRaw, kExpect, kExpectPrefix, kStall, kClose } kind;
  std::string text;
};
inline TScriptStep Send(std::string t) { return {TScriptStep::kSend, std::move(t)}; }
inline TScriptStep Raw(std::string t) { return {TScriptStep::kRaw, std::move(t)}; }
inline TScriptStep Expect(std::string t) { return {TScriptStep::kExpect, std::move(t)}; }
inline TScriptStep ExpectPrefix(std::string t) { return {TScriptStep::kExpectPrefix, std::move(t)}; }
inline TScriptStep Stall() { return {TScriptStep::kStall, {}}; }
inline TScriptStep Close() { return {TScriptStep::kClose, {}}; }

class TScriptedServer {
public:
  explicit TScriptedServer(std::vector<TScriptStep> script);
  ~TScriptedServer();
  std::string Port() const { return std::to_string(port_); }
  // Waits for the script to end; returns the mismatches found ("" when none).
  std::string Join();
  // Every line the client sent, in order.
  const std::vector<std::string>& Received() const { return received_; }

private:
  void Run();
  std::vector<TScriptStep> script_;
  int listenFd_ = -1;
  int port_ = 0;
  std::vector<std::string> received_;
  std::string mismatches_;
  std::thread thread_;
};

}  // namespace velmor::test
