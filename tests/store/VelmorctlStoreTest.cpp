// velmorctl init, info and passwd on a real store.
#include "support/TestSupport.h"

#include "store/StoreSchema.h"

#include <algorithm>

using namespace velmor::test;

namespace {

class VelmorctlStoreTest : public ::testing::Test {
protected:
  TRunResult Ctl(std::vector<std::string> args) {
    args.insert(args.begin(), {"--data", dir.Path() + "/data"});
    return RunVelmorctl(args);
  }
  // Fails the test unless the run succeeded; never shows a password.
  void ExpectOk(const TRunResult& r, const std::string& secret = "") {
    EXPECT_EQ(r.status, 0) << r.err;
    if (!secret.empty()) {
      EXPECT_EQ(r.out.find(secret), std::string::npos);
      EXPECT_EQ(r.err.find(secret), std::string::npos);
    }
  }
  TTempDir dir;
};

TEST_F(VelmorctlStoreTest, InitThenInfoShowsTheNewStore) {
  ExpectOk(Ctl({"init"}));
  TRunResult info = Ctl({"info", "--json"});
  ExpectOk(info);
  const std::string& j = info.out;
  EXPECT_NE(j.find("\"schemaVersion\": " + std::to_string(velmor::CurrentStoreSchemaVersion())), std::string::npos);
  EXPECT_NE(j.find("\"byRecType\": {\"0\": 1, \"1\": 1, \"2\": 1, \"3\": 1, \"82\": 1}"), std::string::npos) << j;
  EXPECT_NE(j.find("\"table\": \"Mail\", \"schemaVersion\": " + std::to_string(velmor::CurrentStoreSchemaVersion()) + ", \"records\": 0, \"byRecType\": {}, \"nextKey\": 11"),
            std::string::npos)
      << j;
  EXPECT_NE(j.find("\"mode\": \"0600\""), std::string::npos);
  // A new store has the text index (empty).
  EXPECT_NE(j.find("\"textIndex\": {\"bytes\": 0"), std::string::npos) << j;
  // A second init leaves the store as it is.
  ExpectOk(Ctl({"init"}));
  EXPECT_EQ(Ctl({"info", "--json"}).out, j);
  // reindex rebuilds it and says so; info tells its size in words too.
  TRunResult reindex = Ctl({"reindex"});
  ExpectOk(reindex);
  EXPECT_NE(reindex.out.find("The text index was rebuilt"), std::string::npos) << reindex.out;
  EXPECT_NE(reindex.err.find("indexing: "), std::string::npos) << reindex.err;
  EXPECT_NE(Ctl({"info", "--json"}).out.find("\"textIndex\": {\"bytes\": "), std::string::npos);
  EXPECT_NE(Ctl({"info"}).out.find("text index: "), std::string::npos);
}

TEST_F(VelmorctlStoreTest, PasswordRoundTrip) {
  ExpectOk(Ctl({"init"}));
  ExpectOk(Ctl({"passwd", "--new", "  secret pw "}), "secret");

  TRunResult locked = Ctl({"info"});
  EXPECT_NE(locked.status, 0);
  EXPECT_EQ(std::count(locked.err.begin(), locked.err.end(), '\n'), 1) << locked.err;
  ExpectOk(Ctl({"--password", "SECRET PW", "info"}), "SECRET");

  TRunResult wrong = Ctl({"--password", "guess", "passwd", "--new", "x"});
  EXPECT_NE(wrong.status, 0);
  EXPECT_EQ(wrong.err,
            "velmorctl: The current password you supplied is not correct. The password is not changed.\n");
  ExpectOk(Ctl({"--password", "SECRET PW", "info"}));

  ExpectOk(Ctl({"--password", "Secret Pw", "passwd", "--new", ""}), "ecret");
  ExpectOk(Ctl({"info"}));
}

}  // namespace

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs velmorctl on a terminal, typing each answer after the prompt that
// ends with ": " before it. Returns the exit status and what the terminal showed.
TRunResult OnTerminal(const std::vector<std::string>& args, const std::vector<std::string>& answers) {
  int master = -1;
  pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    std::vector<char*> argv{const_cast<char*>(VELMORCTL_PATH)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  TRunResult r;
  size_t answered = 0;
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 60000) <= 0) break;
    char buf[4096];
    ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;
    r.out.append(buf, static_cast<size_t>(n));
    size_t prompts = 0;
    for (size_t at = 0; (at = r.out.find(": ", at)) != std::string::npos; at += 2) ++prompts;
    while (answered < answers.size() && answered < prompts) {
      // Type as a person would, after the prompt has turned echo off (input
      // typed before that is flushed).
      ::usleep(300000);
      std::string line = answers[answered++] + "\n";
      if (::write(master, line.data(), line.size()) < 0) break;
    }
  }
  ::close(master);
  int status = 0;
  ::waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

TEST_F(VelmorctlStoreTest, PasswordPromptsOnATerminal) {
  const std::string data = dir.Path() + "/data";
  ExpectOk(Ctl({"init"}));
  TRunResult differ = OnTerminal({"--data", data, "passwd"}, {"", "one", "two"});
  EXPECT_NE(differ.status, 0);
  EXPECT_NE(differ.out.find("The new password you entered twice does not match."), std::string::npos) << differ.out;

  TRunResult same = OnTerminal({"--data", data, "passwd"}, {"", "Pass Word", " pass word"});
  EXPECT_EQ(same.status, 0) << same.out;
  EXPECT_EQ(same.out.find("ass Wor"), std::string::npos) << "typed passwords are not echoed";
  EXPECT_EQ(same.out.find("ass wor"), std::string::npos) << "typed passwords are not echoed";
  TRunResult asked = OnTerminal({"--data", data, "info"}, {"PASS WORD"});
  EXPECT_EQ(asked.status, 0) << asked.out;
  EXPECT_NE(asked.out.find("schema version"), std::string::npos);
}

}  // namespace
