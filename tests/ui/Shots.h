// Screenshots of windows for looking at by eye, not checks: taken only when
// VELMOR_SHOT_DIR names a directory (run test_ui under Xvfb then; the
// application is made on the real display before any test, see Shots.cpp).
#pragma once

#include "UiStoreFixture.h"

#include <QDir>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

namespace velmor::test {

// The directory screenshots go to (made when missing); empty when none is set.
inline QString ShotDir() {
  const QString dir = qEnvironmentVariable("VELMOR_SHOT_DIR");
  if (!dir.isEmpty()) QDir().mkpath(dir);
  return dir;
}

// Shows w, lets it lay out and paint, and saves it as ShotDir()/name.png.
inline void SaveShot(QWidget& w, const QString& name) {
  w.show();
  w.raise();
  Settle();
  ProcessUntil([] { return false; }, 300);
  ASSERT_TRUE(w.grab().save(ShotDir() + "/" + name + ".png")) << name.toStdString();
}

// In a screenshot fixture's SetUp: skips the test unless screenshots are
// asked for and a widget application runs.
#define VELMOR_SKIP_WITHOUT_SHOTS()                                                                 \
  do {                                                                                              \
    if (ShotDir().isEmpty()) GTEST_SKIP() << "VELMOR_SHOT_DIR not set";                            \
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) GTEST_SKIP() << "needs a widget application"; \
  } while (false)

}  // namespace velmor::test
