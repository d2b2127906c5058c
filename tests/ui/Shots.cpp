#include "Shots.h"

#include <QApplication>

namespace velmor::test {
namespace {

// With VELMOR_SHOT_DIR set, the application is made before any test, on the
// platform the environment names (the X server), not offscreen.
const bool kShotApp = [] {
  if (!qEnvironmentVariableIsSet("VELMOR_SHOT_DIR") || QCoreApplication::instance()) return false;
  static int argc = 1;
  static char name[] = "test_ui";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return app != nullptr;
}();

}  // namespace
}  // namespace velmor::test
