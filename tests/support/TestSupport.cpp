/*
 * Provides the shared test helpers: a temporary directory removed with its contents, the lookup of
 * the shared test material, whole-file reading and writing, and a runner for child programs.
 * RunVelmorctl builds its argument list and hands it to RunProgram. RunProgram forks, connects the
 * child's stdin, stdout and stderr to three pipes, and then uses poll to feed input and drain both
 * outputs together, so neither side stalls on a full pipe.
 */
#include "support/TestSupport.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace velmor::test {

TTempDir::TTempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "velmor-test-XXXXXX").string();
  // mkdtemp overwrites the XXXXXX in the buffer, so tmpl holds the created directory's name
  // afterwards.
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TTempDir::~TTempDir() {
  // The error_code overload reports a failed removal in ec instead of throwing from the
  // destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string SharedDir() {
  const char* env = std::getenv("VELMOR_SHARED_DIR");
  // An unset or empty variable falls back to the compiled-in path. The directory counts only if it
  // has a corpora subdirectory; otherwise the empty result is what VELMOR_REQUIRE_SHARED tests
  // for.
  std::string dir = env && *env ? env : VELMOR_SHARED_DIR;
  if (std::filesystem::is_directory(dir + "/corpora")) return dir;
  return {};
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
}

TRunResult RunProgram(const std::vector<std::string>& argv, const std::string& input,
                      const std::vector<std::string>& extraEnv) {
  int in[2], out[2], err[2];
  if (::pipe(in) || ::pipe(out) || ::pipe(err)) throw std::runtime_error("pipe failed");
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    // The child closes all six pipe ends after dup2. A leftover copy of in[1] in the child would
    // keep its own stdin from ever reaching EOF.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
    // putenv keeps the pointer it is given; the strings stay alive in the child's copy of extraEnv
    // until execv replaces the process.
    for (const std::string& e : extraEnv) ::putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    // execv does not search PATH, so argv[0] must be a path to the program.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  TRunResult r;
  size_t written = 0;
  // With no input, the write end is closed at once and the child sees EOF immediately. Otherwise
  // input is written piece by piece as poll reports room.
  if (input.empty()) ::close(in[1]);
  bool inOpen = !input.empty(), outOpen = true, errOpen = true;
  while (outOpen || errOpen) {
    // A negative fd makes poll ignore that entry, so the stdin slot drops out once inOpen is
    // false.
    pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {inOpen ? in[1] : -1, POLLOUT, 0}};
    ::poll(fds, 3, -1);
    char buf[65536];
    for (int i = 0; i < 2; ++i) {
      // POLLHUP also triggers a read; read returns 0 at EOF, which marks that stream closed. The
      // loop ends when both output pipes are at EOF.
      if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        (i == 0 ? outOpen : errOpen) = false;
        fds[i].fd = -1;
      } else {
        (i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
      }
    }
    if (inOpen && (fds[2].revents & (POLLOUT | POLLERR))) {
      ssize_t n = ::write(in[1], input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      // A failed write or the last byte written closes the pipe, so the child sees EOF.
      if (n <= 0 || written == input.size()) {
        ::close(in[1]);
        inOpen = false;
      }
    }
  }
  if (inOpen) ::close(in[1]);
  ::close(out[0]);
  ::close(err[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Examples: a child killed by signal 9 gives 137, and an exec failure gives 127 from _exit.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

TRunResult RunVelmorctl(const std::vector<std::string>& args, const std::string& input) {
  std::vector<std::string> argv{VELMORCTL_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, input);
}

}  // namespace velmor::test
