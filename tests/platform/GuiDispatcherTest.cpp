/*
 * Checks that work posted or run-and-waited from a worker thread runs on the thread that pumps the
 * dispatcher, in posting order, that an exception thrown inside RunAndWait reaches the caller, and
 * what RunAndWait does when called on the pumping thread itself.
 */
#include "platform/GuiDispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace velmor;

TEST(GuiDispatcher, RunAndWaitFromWorkerRunsOnGuiThreadInOrder) {
  TQueueDispatcher gui;
  std::vector<int> order;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    gui.Post([&] { order.push_back(1); });
    gui.RunAndWait([&] {
      EXPECT_TRUE(gui.IsGuiThread());
      order.push_back(2);
    });
    EXPECT_THROW(gui.RunAndWait([] { throw std::runtime_error("boom"); }), std::runtime_error);
    done = true;
  });
  EXPECT_TRUE(gui.PumpUntil([&] { return done.load(); }, std::chrono::seconds(10)));
  worker.join();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  int ran = 0;
  gui.RunAndWait([&] { ++ran; });  // on the GUI thread: runs at once
  EXPECT_EQ(ran, 1);
}
