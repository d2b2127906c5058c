/*
 * Checks that TMDataCenter hands each notification to the main target through the GUI dispatcher's
 * queue. Nothing is queued while no target is set. Records posted from a worker thread arrive in
 * order once the queue is pumped, and a target that throws does not stop later records.
 * TMNotifyBatch holds its records until Commit, and a batch destroyed without Commit sends
 * nothing.
 */
#include "store/DataCenter.h"

#include <gtest/gtest.h>

#include <thread>

using namespace velmor;

namespace {
// Stores each record before it may throw, so a dispatch that fails still shows up in got.
struct TRecorder : IMNotifyTarget {
  std::vector<TMDNotifyRec> got;
  bool fail = false;
  void Dispatch(const TMDNotifyRec& rec) override {
    got.push_back(rec);
    if (fail) throw std::runtime_error("list failed");
  }
};
TMDNotifyRec Rec(TMDNotifyKind kind, int32_t key) {
  TMDNotifyRec r;
  r.kind = kind;
  r.recKey = key;
  return r;
}
}  // namespace

TEST(DataCenter, NotificationsReachTheMainTargetOnTheGuiThreadInOrder) {
  TQueueDispatcher gui;
  TMDataCenter center(gui);
  TRecorder main;
  center.Notify(Rec(TMDNotifyKind::mnkInserted, 1));  // no main target: not sent at all
  EXPECT_EQ(gui.Pending(), 0u);
  center.SetMainThread(&main);
  std::thread worker([&] {
    for (int i = 0; i < 100; ++i) center.Notify(Rec(TMDNotifyKind::mnkChanged, i));
  });
  worker.join();
  // This is set after the worker has joined but before Pump, so all 100 dispatches throw; getting
  // all 100 shows that each failure is caught.
  main.fail = true;  // failures are swallowed; later ones still arrive
  gui.Pump();
  ASSERT_EQ(main.got.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(main.got[static_cast<size_t>(i)].recKey, i);
  EXPECT_EQ(main.got[0].marker, kNotifyMarker);
}

TEST(DataCenter, BatchSendsOnlyAfterCommit) {
  TQueueDispatcher gui;
  TMDataCenter center(gui);
  TRecorder main;
  center.SetMainThread(&main);
  {
    TMNotifyBatch failed(&center);
    failed.Add(Rec(TMDNotifyKind::mnkRemoved, 5));
  }  // rolled back: nothing sent
  TMNotifyBatch ok(&center);
  ok.Add(Rec(TMDNotifyKind::mnkRemoved, 6));
  ok.Add(Rec(TMDNotifyKind::mnkUnread, 6));
  gui.Pump();
  EXPECT_TRUE(main.got.empty());
  ok.Commit();
  gui.Pump();
  ASSERT_EQ(main.got.size(), 2u);
  EXPECT_EQ(main.got[0].recKey, 6);
  center.SetMainThread(nullptr);
  center.Notify(Rec(TMDNotifyKind::mnkChanged, 7));
  gui.Pump();
  EXPECT_EQ(main.got.size(), 2u);
}
