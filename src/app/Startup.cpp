/*
 * Decides, before any window exists, whether this process should end at once. The uninstall and
 * desktop-integration modes do their work and always set exitNow. Analyze and Normal go on to the
 * single-instance step: taking the lock lets the caller continue start-up, and otherwise the
 * command line is handed to the instance already running.
 */
#include "app/Startup.h"

#include "app/Desktop.h"
#include "app/Uninstall.h"
#include "platform/XdgLocations.h"

namespace velmor {

TEarlyStart RunEarlyStart(const TCommandLine& cl, const TEarlyStartOptions& options) {
  TEarlyStart result;
  switch (cl.mode) {
    case TStartMode::Uninstall:
      UninstallMode(cl.installDir, options.confirmRemoveData);
      result.exitNow = true;
      return result;
    case TStartMode::Reinstall:
    case TStartMode::ShowIcons:
    case TStartMode::HideIcons: {
      // Failures are swallowed inside: the commands end the process either way.
      TDesktopIntegration desktop(options.exePath);
      if (cl.mode == TStartMode::Reinstall) {
        desktop.RegisterClient();
        desktop.MakeDefaultClient();
      } else {
        desktop.SetIconsVisible(cl.mode == TStartMode::ShowIcons);
      }
      result.exitNow = true;
      return result;
    }
    case TStartMode::Analyze:
    case TStartMode::Normal:
      break;
  }

  // The lock and the hand-off must use the same directory, or a second start would not find the
  // first one.
  const std::string runtimeDir = options.runtimeDir.empty() ? VelmorRuntimeDir() : options.runtimeDir;
  try {
    result.lock = TInstanceLock::TryAcquire(runtimeDir);
  } catch (const std::exception& e) {
    result.exitNow = true;
    result.exitCode = 1;
    result.error = std::string("Velmor cannot check for a running instance: ") + e.what();
    return result;
  }
  // With the lock held, exitNow stays false and the caller keeps the lock for the life of the
  // process.
  if (result.lock) return result;

  // No lock was returned, so this start only passes its request on; the exit code follows the
  // hand-off's success.
  THandOffResult sent = HandOff(runtimeDir, HandOffRequestFor(cl), options.handOffTimeout);
  result.exitNow = true;
  result.exitCode = sent.ok ? 0 : 1;
  result.error = sent.error;
  return result;
}

}  // namespace velmor
