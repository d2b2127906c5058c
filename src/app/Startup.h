// The steps of a process start that come before any window, in their fixed
// order: the uninstaller's call, the three desktop-integration commands, and
// the single-instance check with the hand-off of a second start. What remains
// for the caller is analysis-only or normal start-up, holding the lock.
#pragma once

#include "app/CommandLine.h"
#include "app/Instance.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace velmor {

struct TEarlyStartOptions {
  // Asks whether the uninstaller should remove the user's mail; unset: no.
  std::function<bool()> confirmRemoveData;
  std::string runtimeDir;                           // empty: VelmorRuntimeDir()
  std::string exePath;                              // empty: the running executable
  std::chrono::milliseconds handOffTimeout = kHandOffTimeout;
};

struct TEarlyStart {
  bool exitNow = false;  // the process has done its work and ends
  int exitCode = 0;      // 0 done; 1 the hand-off failed or no instance lock
  std::string error;     // why, when exitCode is 1
  // Set when this process is the first instance: keep it for the process life.
  std::unique_ptr<TInstanceLock> lock;
};

TEarlyStart RunEarlyStart(const TCommandLine& cl, const TEarlyStartOptions& options = {});

}  // namespace velmor
