// Shared helpers for Velmor's tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmor::test {

// A fresh directory under the system temp directory, removed with its contents
// when the object goes away.
class TTempDir {
public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
  std::string path_;
};

// The shared test material (corpora, recipes) beside the checkout, or "" when
// it is absent (as in a clone elsewhere).
std::string SharedDir();

// Skips the current test with a clear message when the shared material is absent.
#define VELMOR_REQUIRE_SHARED()                                                        \
  do {                                                                                 \
    if (::velmor::test::SharedDir().empty())                                           \
      GTEST_SKIP() << "../shared is absent: corpus tests need the shared test data"; \
  } while (0)

// Runs a program with arguments (no shell), feeding stdin; captures stdout and
// stderr separately. Returns the exit status (or 128 + signal).
struct TRunResult {
  int status = -1;
  std::string out;
  std::string err;
};
TRunResult RunProgram(const std::vector<std::string>& argv, const std::string& input = {},
                      const std::vector<std::string>& extraEnv = {});

// Runs velmorctl with the given arguments.
TRunResult RunVelmorctl(const std::vector<std::string>& args, const std::string& input = {});

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& data);

}  // namespace velmor::test
