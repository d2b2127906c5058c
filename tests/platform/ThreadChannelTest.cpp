/*
 * Tests a first-in first-out queue of keys shared between threads: Pop on an empty queue gives no
 * value, IndexOf and Remove find a key by value, the byte form stores a list of keys, and two
 * producers feed one polling consumer.
 */
#include "platform/ThreadChannel.h"

#include <gtest/gtest.h>

#include <thread>

using namespace velmor;

TEST(ThreadChannel, FifoOrderAndLookup) {
  TThreadChannel<int64_t> ch;
  EXPECT_FALSE(ch.Pop().has_value());
  for (int64_t k : {5, 7, 9}) ch.Push(k);
  EXPECT_EQ(ch.Peek(), 5);
  EXPECT_EQ(ch.IndexOf(9), 2);
  EXPECT_EQ(ch.IndexOf(4), -1);
  EXPECT_TRUE(ch.Remove(7));
  EXPECT_FALSE(ch.Remove(7));
  EXPECT_EQ(ch.Pop(), 5);
  EXPECT_EQ(ch.Pop(), 9);
  EXPECT_EQ(ch.Count(), 0u);
}

TEST(ThreadChannel, KeysStreamRoundTripAndDamagedInput) {
  const std::vector<int64_t> keys{1, 70000, 2147483647};
  EXPECT_EQ(LoadKeysFromStream(SaveKeysToStream(keys)), keys);
  EXPECT_TRUE(LoadKeysFromStream("").empty());
  EXPECT_TRUE(LoadKeysFromStream(std::string("\xff\xff\xff\xff", 4)).empty());  // negative count
  // A count larger than the data reads only the keys that are there.
  std::string cut = SaveKeysToStream(keys);
  // Cutting two bytes breaks the last key, so only the two whole keys are read.
  cut.resize(cut.size() - 2);
  EXPECT_EQ(LoadKeysFromStream(cut), (std::vector<int64_t>{1, 70000}));
}

TEST(ThreadChannel, ProducersAndConsumerLoseNothing) {
  TThreadChannel<int64_t> ch;
  std::thread a([&] { for (int i = 0; i < 5000; ++i) ch.Push(i); });
  std::thread b([&] { for (int i = 5000; i < 10000; ++i) ch.Push(i); });
  int64_t sum = 0, got = 0;
  while (got < 10000) {
    if (auto v = ch.Pop()) { sum += *v; ++got; }
  }
  a.join();
  b.join();
  // The sum of 0 to 9999 is 49995000, so a lost or doubled key would change it.
  EXPECT_EQ(sum, 10000LL * 9999 / 2);
}
