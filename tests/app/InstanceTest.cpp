/*
 * Tests the single-instance machinery: an instance lock in the runtime directory, and the hand-off
 * by which a later start passes its request (to front, mailto, file, check and send) over a Unix
 * socket to the running instance. Second starts are real processes: this test binary runs itself
 * again with a gtest filter selecting the disabled SecondStartChild test and passes the arguments
 * in VELMOR_TEST_SECOND_START. The receiving side queues work on a TQueueDispatcher that the test
 * pumps in place of a GUI loop, and a TRecordingHandler notes what reaches the window. A last test
 * checks that the frame decoder accepts only well-formed requests.
 */
#include "app/AppCoreSandbox.h"
#include "app/Instance.h"
#include "app/Startup.h"
#include "platform/XdgLocations.h"

#include <atomic>
#include <cstdio>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace velmor;
using namespace std::chrono_literals;
using velmor::test::TXdgSandbox;

namespace {

// The instance side of the main window: records what arrives, slowly.
class TRecordingHandler : public IHandOffHandler {
public:
  // Wait applied before each call, to imitate a busy window.
  std::chrono::milliseconds delay{0};
  // When set, every call throws instead of recording.
  bool fail = false;
  // Entries in arrival order, prefixed "mailto:", "file:", or the plain words "front" and "check".
  std::vector<std::string> seen;
  void BringToFront() override { Take("front"); }
  void OpenMailto(const std::string& text) override { Take("mailto:" + text); }
  void OpenHandedFile(const std::string& path) override { Take("file:" + path); }
  void CheckAndSend() override { Take("check"); }

private:
  // The sleep comes before the throw or record, so a failing call still takes the full delay.
  void Take(const std::string& what) {
    std::this_thread::sleep_for(delay);
    if (fail) throw std::runtime_error("no window");
    seen.push_back(what);
  }
};

// Ends every argument with a newline, so {} gives "" and {"a","b"} gives "a\nb\n"; the child
// splits on newlines, so an argument cannot contain one.
std::string Join(const std::vector<std::string>& args) {
  std::string s;
  for (const std::string& a : args) s += a + "\n";
  return s;
}

// Starts this test program again as a second start with the given arguments.
test::TRunResult RunSecondStart(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
  // The argument list goes first; extra variables such as VELMOR_TEST_CWD or VELMOR_TEST_AS_UID
  // follow it.
  std::vector<std::string> fullEnv = {"VELMOR_TEST_SECOND_START=" + Join(args)};
  fullEnv.insert(fullEnv.end(), env.begin(), env.end());
  // The filter together with --gtest_also_run_disabled_tests runs only the child body in the new
  // process.
  return test::RunProgram(
      {test::SelfExe(), "--gtest_also_run_disabled_tests", "--gtest_filter=SecondStartChild.DISABLED_Run"}, {}, fullEnv);
}

}  // namespace

// Not a test of its own (hence disabled): the body of the child process the
// tests below start.
TEST(SecondStartChild, DISABLED_Run) {
  // Without the variable this is an ordinary run of the disabled test, so it skips.
  const char* args = std::getenv("VELMOR_TEST_SECOND_START");
  if (!args) GTEST_SKIP() << "runs only as a child process of the hand-off tests";
  // Relative file arguments are resolved against this directory; a failed chdir exits with 90.
  if (const char* cwd = std::getenv("VELMOR_TEST_CWD")) {
    if (::chdir(cwd) != 0) std::_Exit(90);
  }
  std::vector<std::string> argv{"velmor"};
  std::string all = args;
  // Each piece ends at a newline, and text after the last newline is dropped.
  for (size_t pos = 0, end; (end = all.find('\n', pos)) != std::string::npos; pos = end + 1)
    argv.push_back(all.substr(pos, end - pos));
  TCommandLine cl = ParseCommandLine(argv);
  // The group is set before the user, because once the user is not root setgid is no longer
  // permitted; a failure exits with 91. This path bypasses RunEarlyStart and its lock and talks to
  // the instance directly.
  if (const char* uid = std::getenv("VELMOR_TEST_AS_UID")) {
    // Another user cannot take the lock in this directory; it can only talk.
    if (::setgid(static_cast<gid_t>(std::atoi(uid))) != 0 || ::setuid(static_cast<uid_t>(std::atoi(uid))) != 0)
      std::_Exit(91);
    THandOffResult r = HandOff(VelmorRuntimeDir(), HandOffRequestFor(cl), 2s);
    std::fprintf(stderr, "%s", r.error.c_str());
    std::_Exit(r.ok ? 0 : 1);
  }
  // std::_Exit skips destructors and gtest reporting, so the parent sees exactly the code chosen
  // here: 3 if this start took the lock and would be the first instance, otherwise RunEarlyStart's
  // exit code with its error on stderr.
  TEarlyStartOptions options;
  options.handOffTimeout = 10s;
  TEarlyStart s = RunEarlyStart(cl, options);
  if (s.lock) std::_Exit(3);
  std::fprintf(stderr, "%s", s.error.c_str());
  std::_Exit(s.exitCode);
}

TEST(InstanceLock, OneHolderAtATime) {
  TXdgSandbox xdg;
  auto first = TInstanceLock::TryAcquire(VelmorRuntimeDir());
  ASSERT_TRUE(first);
  EXPECT_FALSE(TInstanceLock::TryAcquire(VelmorRuntimeDir()));
  struct stat st {};
  ASSERT_EQ(::stat(VelmorRuntimeDir().c_str(), &st), 0);
  // The runtime directory is created with mode 0700.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  first.reset();
  EXPECT_TRUE(TInstanceLock::TryAcquire(VelmorRuntimeDir()));
}

// Four second starts run at once against one instance whose handler needs 300 ms per request; all
// must exit with 0 and each request must reach the handler exactly once.
TEST(HandOff, SimultaneousSecondStartsAllReachABusyInstance) {
  TXdgSandbox xdg;
  velmor::test::WriteFile(xdg.Path("home/msg.eml"), "Subject: x\r\n\r\n");

  // Without a running instance a start is the first one.
  EXPECT_EQ(RunSecondStart({}).status, 3);

  auto lock = TInstanceLock::TryAcquire(VelmorRuntimeDir());
  ASSERT_TRUE(lock);
  TQueueDispatcher gui;
  TRecordingHandler handler;
  handler.delay = 300ms;  // every request waits while the window is busy
  THandOffReceiver receiver(VelmorRuntimeDir(), handler, gui);

  const std::vector<std::vector<std::string>> starts = {
      {"mailto:x?subject=Hi%20there&cc=y"}, {"msg.eml", "-Loader"}, {}, {"mailto:second@b"}};
  std::vector<test::TRunResult> results(starts.size());
  // Atomic because the start threads increment it while the pumping thread reads it.
  std::atomic<size_t> finished{0};
  std::vector<std::thread> threads;
  for (size_t i = 0; i < starts.size(); ++i)
    threads.emplace_back([&, i] {
      results[i] = RunSecondStart(starts[i], {"VELMOR_TEST_CWD=" + xdg.Path("home")});
      ++finished;
    });
  // Requests reach the handler only while the dispatcher is pumped here, so without this the
  // children would wait until they timed out.
  gui.PumpUntil([&] { return finished == starts.size(); }, 30s);
  for (std::thread& t : threads) t.join();

  for (size_t i = 0; i < starts.size(); ++i) EXPECT_EQ(results[i].status, 0) << i << ": " << results[i].err;
  std::vector<std::string> seen = handler.seen;
  // Sorted because the concurrent starts arrive in no fixed order; the empty start arrives as
  // "front" and the relative msg.eml as an absolute path under home.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"file:" + xdg.Path("home/msg.eml"), "front",
                                            "mailto:second@b", "mailto:x?subject=Hi%20there&cc=y"}));
}

// A request must fail with a readable reason in each case: the lock is held but nobody listens,
// the handler throws, the receiver is destroyed while the request waits, and nobody pumps the
// dispatcher before the timeout.
TEST(HandOff, FailsClearlyInsteadOfLosingTheRequest) {
  TXdgSandbox xdg;
  auto lock = TInstanceLock::TryAcquire(VelmorRuntimeDir());
  ASSERT_TRUE(lock);

  // An instance that holds the lock but never listens.
  THandOffResult r = HandOff(VelmorRuntimeDir(), {THandOffKind::Mailto, "a@b"}, 300ms);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("could not be reached"), std::string::npos) << r.error;

  TQueueDispatcher gui;
  TRecordingHandler handler;
  {
    // A window that fails to handle the request.
    handler.fail = true;
    THandOffReceiver receiver(VelmorRuntimeDir(), handler, gui);
    std::atomic<bool> done{false};
    std::thread t([&] {
      r = HandOff(VelmorRuntimeDir(), {THandOffKind::ToFront, ""}, 5s);
      done = true;
    });
    gui.PumpUntil([&] { return done.load(); }, 10s);
    t.join();
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("could not handle"), std::string::npos) << r.error;
  }
  {
    // An instance that shuts down while the request waits for its window.
    handler.fail = false;
    auto receiver = std::make_unique<THandOffReceiver>(VelmorRuntimeDir(), handler, gui);
    std::thread t([&] { r = HandOff(VelmorRuntimeDir(), {THandOffKind::File, "/x.eml"}, 5s); });
    std::this_thread::sleep_for(200ms);
    // The request is still waiting for the pump when the receiver goes away.
    receiver.reset();
    t.join();
    gui.Pump();  // the stale task must not reach the handler
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(handler.seen.empty());
  }
  // A timeout while the window does not answer.
  THandOffReceiver receiver(VelmorRuntimeDir(), handler, gui);
  // Nothing pumps the dispatcher here, so the request can only time out.
  r = HandOff(VelmorRuntimeDir(), {THandOffKind::ToFront, ""}, 300ms);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("in time"), std::string::npos) << r.error;
}

TEST(HandOff, RequestDecodingIsStrict) {
  // Builds a frame: "VLMH", one kind byte, the text length as four little-endian bytes, then the
  // text; extraLen makes the declared length larger than the text. Example: kind 2 with "a@b"
  // gives twelve bytes with length bytes 03 00 00 00.
  auto frame = [](uint8_t kind, const std::string& text, int extraLen = 0) {
    std::string s = "VLMH";
    s += static_cast<char>(kind);
    uint32_t n = static_cast<uint32_t>(text.size() + extraLen);
    for (int i = 0; i < 4; ++i) s += static_cast<char>((n >> (8 * i)) & 0xFF);
    return s + text;
  };
  struct Case {
    std::string bytes;
    THandOffDecode expected;
  } cases[] = {
      {"", THandOffDecode::NeedMore},
      {"VLM", THandOffDecode::NeedMore},
      {"XLMH", THandOffDecode::Invalid},
      {frame(9, ""), THandOffDecode::Invalid},
      {frame(1, ""), THandOffDecode::Done},
      {frame(1, "x"), THandOffDecode::Invalid},  // "to the front" carries no text
      {frame(4, ""), THandOffDecode::Done},
      {frame(4, "x"), THandOffDecode::Invalid},  // nor does "check and send"
      {frame(5, ""), THandOffDecode::Invalid},
      {frame(2, "a@b"), THandOffDecode::Done},
      {frame(2, "a@b", 1), THandOffDecode::NeedMore},
      {frame(2, "a@b") + "z", THandOffDecode::Invalid},
      {frame(2, std::string("a\0b", 3)), THandOffDecode::Invalid},
      {frame(3, "/abs/x.eml"), THandOffDecode::Done},
      {frame(3, "rel/x.eml"), THandOffDecode::Invalid},
      {frame(2, "", static_cast<int>(kMaxHandOffText) + 1), THandOffDecode::Invalid},
  };
  // The index in the message identifies a failing case.
  for (size_t i = 0; i < std::size(cases); ++i) {
    THandOffRequest r;
    EXPECT_EQ(DecodeHandOffRequest(cases[i].bytes, r), cases[i].expected) << i;
  }
  THandOffRequest r;
  ASSERT_EQ(DecodeHandOffRequest(EncodeHandOffRequest({THandOffKind::Mailto, "x?subject=y"}), r),
            THandOffDecode::Done);
  EXPECT_EQ(r.kind, THandOffKind::Mailto);
  EXPECT_EQ(r.text, "x?subject=y");
}

// A connection that sends something other than a frame is closed with no answer, and a proper
// request afterwards is still handled.
TEST(HandOff, GarbageDoesNotStopTheReceiver) {
  TXdgSandbox xdg;
  auto lock = TInstanceLock::TryAcquire(VelmorRuntimeDir());
  TQueueDispatcher gui;
  TRecordingHandler handler;
  THandOffReceiver receiver(VelmorRuntimeDir(), handler, gui);

  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // snprintf truncates the path to fit sun_path.
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", receiver.SocketPath().c_str());
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  std::string junk = "GET / HTTP/1.0\r\n\r\n";
  ASSERT_EQ(::write(fd, junk.data(), junk.size()), static_cast<ssize_t>(junk.size()));
  char c;
  // A return of 0 means end of file: the receiver closed the connection.
  EXPECT_EQ(::read(fd, &c, 1), 0);  // dropped without an answer
  ::close(fd);

  std::atomic<bool> done{false};
  THandOffResult r;
  std::thread t([&] {
    r = HandOff(VelmorRuntimeDir(), {THandOffKind::Mailto, "a@b"}, 5s);
    done = true;
  });
  gui.PumpUntil([&] { return done.load(); }, 10s);
  t.join();
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(handler.seen, std::vector<std::string>{"mailto:a@b"});
}

// The runtime directory (mode 0700) keeps other users from connecting at all.
// This test opens it up and checks that the peer's user id still decides.
TEST(HandOff, ProcessesOfOtherUsersAreRefused) {
  // Needs root so that the child can switch to another user.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a process as another user";
  TXdgSandbox xdg;
  auto lock = TInstanceLock::TryAcquire(VelmorRuntimeDir());
  TQueueDispatcher gui;
  TRecordingHandler handler;
  THandOffReceiver receiver(VelmorRuntimeDir(), handler, gui);
  // Walks up from the runtime directory and opens each sandbox folder for traversal; only paths
  // starting with "/tmp/velmor-test-" are touched.
  for (std::string p = VelmorRuntimeDir(); p.size() > 1; p = p.substr(0, p.rfind('/')))
    if (p.rfind("/tmp/velmor-test-", 0) == 0) ::chmod(p.c_str(), 0711);
  ::chmod(VelmorRuntimeDir().c_str(), 0777);
  ::chmod(receiver.SocketPath().c_str(), 0777);

  std::atomic<bool> done{false};
  test::TRunResult result;
  std::thread t([&] {
    result = RunSecondStart({"mailto:spy@evil"}, {"VELMOR_TEST_AS_UID=65534"});
    done = true;
  });
  gui.PumpUntil([&] { return done.load(); }, 10s);
  t.join();
  // The peer at uid 65534 exits with 1 and a "refused" error, and nothing reaches the handler.
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_NE(result.err.find("refused"), std::string::npos) << result.err;
  EXPECT_TRUE(handler.seen.empty());
}
