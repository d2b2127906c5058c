// Test helpers of the application-core tests: an XDG environment in a
// temporary directory, and re-running this test program as a second process.
#pragma once

#include "support/TestSupport.h"

#include <cstdlib>
#include <optional>
#include <sys/stat.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace velmor::test {

// Points HOME and the XDG variables at fresh directories below one temporary
// directory and restores the previous values when it goes away.
class TXdgSandbox {
public:
  TXdgSandbox() {
    for (const char* name : kNames) {
      const char* v = std::getenv(name);
      saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
    }
    Set("HOME", "home");
    Set("XDG_CONFIG_HOME", "config");
    Set("XDG_DATA_HOME", "data");
    Set("XDG_RUNTIME_DIR", "runtime");
    Set("XDG_DATA_DIRS", "sysdata");
    Set("XDG_CONFIG_DIRS", "sysconfig");
    ::unsetenv("XDG_CURRENT_DESKTOP");
    ::unsetenv("DESKTOP_SESSION");
  }
  ~TXdgSandbox() {
    for (size_t i = 0; i < std::size(kNames); ++i) {
      if (saved_[i])
        ::setenv(kNames[i], saved_[i]->c_str(), 1);
      else
        ::unsetenv(kNames[i]);
    }
  }
  TXdgSandbox(const TXdgSandbox&) = delete;
  TXdgSandbox& operator=(const TXdgSandbox&) = delete;

  std::string Path(const std::string& sub) const { return dir_.File(sub); }

private:
  void Set(const char* name, const std::string& sub) {
    std::string p = dir_.File(sub);
    ::mkdir(p.c_str(), 0700);
    ::setenv(name, p.c_str(), 1);
  }
  static constexpr const char* kNames[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR",
                                           "XDG_DATA_DIRS", "XDG_CONFIG_DIRS", "XDG_CURRENT_DESKTOP",
                                           "DESKTOP_SESSION"};
  TTempDir dir_;
  std::vector<std::optional<std::string>> saved_;
};

// The path of this test program, to run it again as a separate process.
inline std::string SelfExe() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

}  // namespace velmor::test
