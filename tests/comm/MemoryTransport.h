// An ITransport over bytes in memory, for driving the POP3 and SMTP clients
// without a socket: the server's side is given up front, what the client
// writes is recorded.
//
// The server's bytes come in segments: the first is read on the plain
// connection; StartTls throws away whatever of the current segment is left
// (as the real transport drops bytes received before the handshake) and goes
// on with the next segment, the "secure" stream. When the bytes run out,
// ReadLine fails with kCommClosed, as a peer that hung up.
#pragma once

#include "comm/Transport.h"

#include <string>
#include <vector>

namespace velmor::test {

class TMemoryTransport : public ITransport {
public:
  struct TState {
    std::vector<std::string> segments;
    size_t segment = 0;
    std::string written;
    bool open = false, tls = false;
    int startTlsCalls = 0;
    bool implicitTls = false;
    std::string host, port;
  };
  // state is shared with the test, which keeps reading it after the client
  // took ownership of the transport.
  TMemoryTransport(TState* state, size_t maxLine = 4096) : s_(state), lines_(maxLine) {}

  TCommResult Connect(const std::string& host, const std::string& port, bool implicitTls,
                      const TTlsOptions&) override {
    s_->host = host_ = host;
    s_->port = port;
    s_->open = true;
    s_->implicitTls = s_->tls = implicitTls;
    lines_.Clear();
    if (!s_->segments.empty()) lines_.Append(s_->segments[0].data(), s_->segments[0].size());
    return TCommResult::Success();
  }
  TCommResult ReadLine(std::string& line, bool* partial) override {
    if (!s_->open) return TCommResult::Fail(kCommNotConnected, "", "not connected");
    bool p = false;
    if (!lines_.TakeLine(line, p)) {
      s_->open = false;
      return TCommResult::Fail(kCommClosed, "", CommCodeText(kCommClosed));
    }
    if (partial) *partial = p;
    return TCommResult::Success();
  }
  TCommResult Write(std::string_view bytes) override {
    if (!s_->open) return TCommResult::Fail(kCommNotConnected, "", "not connected");
    s_->written.append(bytes);
    return TCommResult::Success();
  }
  TCommResult StartTls(const TTlsOptions&) override {
    ++s_->startTlsCalls;
    s_->tls = true;
    lines_.Clear();
    if (++s_->segment < s_->segments.size())
      lines_.Append(s_->segments[s_->segment].data(), s_->segments[s_->segment].size());
    return TCommResult::Success();
  }
  bool IsTls() const override { return s_->tls; }
  bool IsOpen() const override { return s_->open; }
  void Close() override { s_->open = false; }
  void Abort() override { s_->open = false; }
  const std::string& Host() const override { return host_; }

private:
  TState* s_;
  TLineBuffer lines_;
  std::string host_;
};

}  // namespace velmor::test
