// Full parse of an mbox (headers decoded, body chosen, every attachment
// decoded) by the mbox splitter and the message interpreter, and by GMime 3
// on the same file in the same run, when its peer program is there
// (bench/build-gmime-peer.sh builds it beside this binary;
// VELMOR_GMIME_PEER names another path). The mbox is the file given as the
// argument, or else a generated one of 10 000 messages. Prints messages per
// second for both, the ratio, and this process's processor times.
//
//   bench_parse_mbox [MBOX]
#include "mime/Base64.h"
#include "mime/MboxSplitter.h"
#include "mime/MsgInterpreter.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawn so the peer runs with this process's environment.
extern char** environ;

namespace {

// Size of the generated mbox, used only when no file is given as the argument.
constexpr int kMessages = 10000;

// Each line ends in a quoted-printable soft break, so decoding it means joining the wrapped line.
std::string QpLine(int i, int line) {
  return "Line " + std::to_string(line) + " of message " + std::to_string(i) +
         ": Gr=C3=BC=C3=9Fe aus K=C3=B6ln, with some ordinary words to fill the line a bit=\n more.\n";
}

// Wraps the encoding into 76-character lines, the last one shorter: 256 bytes encode to 344
// characters, giving four lines of 76 and one of 40.
std::string Base64Lines(const std::string& bytes) {
  std::string enc = velmor::Base64Encode(bytes), out;
  for (size_t i = 0; i < enc.size(); i += 76) out += enc.substr(i, 76) + "\n";
  return out;
}

// Between 256 and 4095 random bytes. The name holds the message index and part number, so every
// attachment in the file has its own name.
std::string Attachment(const std::string& boundary, int i, int n, std::mt19937& rng) {
  std::string bytes(256 + rng() % 3840, '\0');
  for (char& c : bytes) c = static_cast<char>(rng());
  std::string name = "file" + std::to_string(i) + "-" + std::to_string(n) + ".bin";
  return "--" + boundary + "\nContent-Type: application/octet-stream; name=\"" + name +
         "\"\nContent-Disposition: attachment; filename=\"" + name +
         "\"\nContent-Transfer-Encoding: base64\n\n" + Base64Lines(bytes);
}

// Every message draws from the shared generator, so a run with seed 42 writes the same file each
// time. Even indices carry a multipart/alternative of quoted-printable text and HTML, odd ones a
// Latin-1 text part with no transfer encoding, and every third index gets a second attachment:
// message 0 has the alternative and two attachments, message 3 the Latin-1 part and two.
std::string Message(int i, std::mt19937& rng) {
  std::string b = "=_mixed" + std::to_string(i), a = "=_alt" + std::to_string(i);
  std::string m = "From sender" + std::to_string(i) + "@example.com Fri Jul  8 12:08:34 2011\n";
  m += "From: \"Sender " + std::to_string(i) + "\" <sender" + std::to_string(i) + "@example.com>\n";
  m += "To: =?utf-8?Q?J=C3=BCrgen_M=C3=BCller?= <j@example.org>, b@example.org\n";
  m += "Cc: c@example.org (copy)\n";
  // The subject begins with a base64 encoded word, so header decoding runs on every message.
  m += "Subject: =?utf-8?B?" + velmor::Base64Encode("Bericht über") + "?= Report " + std::to_string(i) + "\n";
  m += "Date: Tue, 1 Apr 2003 00:30:00 +0200\nMessage-ID: <" + std::to_string(i) + "@example.com>\n";
  m += "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"" + b + "\"\n\nThis is MIME.\n";
  std::string text;
  for (int l = 0; l < 12; ++l) text += QpLine(i, l);
  if (i % 2 == 0) {
    m += "--" + b + "\nContent-Type: multipart/alternative; boundary=\"" + a + "\"\n\n";
    m += "--" + a + "\nContent-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: quoted-printable\n\n" + text;
    m += "--" + a + "\nContent-Type: text/html; charset=utf-8\nContent-Transfer-Encoding: quoted-printable\n\n<html><body>\n" +
         text + "</body></html>\n--" + a + "--\n";
  } else {
    m += "--" + b + "\nContent-Type: text/plain; charset=iso-8859-1\n\n";
    for (int l = 0; l < 12; ++l) m += "Line " + std::to_string(l) + " Gr\xFC\xDF" "e from a Latin-1 mailer.\n";
  }
  m += Attachment(b, i, 0, rng);
  if (i % 3 == 0) m += Attachment(b, i, 1, rng);
  // The blank line after the closing boundary separates this message from the next envelope line.
  m += "--" + b + "--\n\n";
  return m;
}

// Runs the GMime peer and returns its output line, or "".
std::string RunPeer(const std::string& peer, const std::string& mbox) {
  // The child's standard output goes to the pipe's write end, and the child closes its copy of the
  // read end.
  int out[2];
  if (::pipe(out) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string p = peer, f = mbox;
  char* argv[] = {p.data(), f.data(), nullptr};
  pid_t pid;
  int rc = posix_spawn(&pid, p.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string text;
  char buf[4096];
  // When the spawn failed, nothing is read and the empty string is returned.
  for (ssize_t n; rc == 0 && (n = ::read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  ::close(out[0]);
  // The child is reaped only after its output has been drained.
  if (rc == 0) ::waitpid(pid, nullptr, 0);
  return text;
}

double Seconds(const ::timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  fs::path dir;
  // With no argument the mbox is generated in a per-process temporary directory; dir stays empty
  // for a given file, so the removal at the end never touches it.
  std::string mbox = argc > 1 ? argv[1] : "";
  if (mbox.empty()) {
    dir = fs::temp_directory_path() / ("velmor-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    mbox = (dir / "bench.mbox").string();
    std::mt19937 rng(42);
    std::ofstream out(mbox, std::ios::binary);
    for (int i = 0; i < kMessages; ++i) out << Message(i, rng);
  }
  std::error_code error;
  const uintmax_t size = fs::file_size(mbox, error);
  if (error) {
    std::fprintf(stderr, "%s: %s\n", mbox.c_str(), error.message().c_str());
    return 1;
  }
  std::printf("mbox: %s, %.1f MB\n", argc > 1 ? mbox.c_str() : "generated", static_cast<double>(size) / 1e6);
  ::rusage before {};
  ::getrusage(RUSAGE_SELF, &before);

  auto t0 = std::chrono::steady_clock::now();
  long count = 0, attachments = 0;
  size_t bytes = 0;
  velmor::TITMsgInterpreter interpreter;
  velmor::SplitMboxFile(mbox, [&](velmor::TMboxMessage& mm) {
    auto m = interpreter.Interpret(mm.Data);
    // Messages the interpreter rejects are skipped and not counted.
    if (!m) return true;
    ++count;
    // Summing the sizes reads every decoded header, body line and attachment.
    bytes += m->Subject.size() + m->From.size() + m->To.size() + m->CC.size();
    for (std::string_view l : m->Body) bytes += l.size();
    for (const auto& a : m->Attachments) bytes += a.Data.size() + a.FileName.size(), ++attachments;
    return true;
  });
  // Wall-clock time; the user and system times come from the rusage difference taken around the
  // same work.
  double velmorSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  double velmorRate = count / velmorSeconds;
  ::rusage after {};
  ::getrusage(RUSAGE_SELF, &after);
  std::printf("velmor: %ld messages, %ld attachments, %zu bytes in %.3f s (user %.3f s, system %.3f s): %.0f messages/s\n",
              count, attachments, bytes, velmorSeconds, Seconds(after.ru_utime) - Seconds(before.ru_utime),
              Seconds(after.ru_stime) - Seconds(before.ru_stime), velmorRate);

  std::string peer;
  // The environment variable wins; otherwise the peer is looked for beside this binary, found
  // through /proc/self/exe.
  if (std::getenv("VELMOR_GMIME_PEER")) peer = std::getenv("VELMOR_GMIME_PEER");
  if (peer.empty()) peer = (fs::read_symlink("/proc/self/exe").parent_path() / "gmime_peer").string();
  if (::access(peer.c_str(), X_OK) == 0) {
    std::string line = RunPeer(peer, mbox);
    long n = 0;
    double seconds = 0;
    // The peer's output must start with "messages=N seconds=S"; any other output, or zero seconds,
    // is printed as giving no figures.
    if (std::sscanf(line.c_str(), "messages=%ld seconds=%lf", &n, &seconds) == 2 && seconds > 0) {
      double rate = n / seconds;
      std::printf("gmime:  %ld messages in %.3f s: %.0f messages/s (%s)\n", n, seconds, rate, line.substr(0, line.find('\n')).c_str());
      // Above 1 means the splitter and interpreter parsed more messages per second than GMime.
      std::printf("ratio velmor/gmime: %.2f\n", velmorRate / rate);
    } else {
      std::printf("gmime peer gave no figures: %s\n", line.c_str());
    }
  } else {
    std::printf("gmime peer not found (%s); build it with bench/build-gmime-peer.sh\n", peer.c_str());
  }
  if (!dir.empty()) fs::remove_all(dir);
  return 0;
}
