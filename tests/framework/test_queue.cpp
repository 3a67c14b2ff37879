#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "IPlugQueue.h"

using iplug::IPlugQueue;

TEST(PlugQueue, HoldsExactlyItsCapacityAndDropsBeyond)
{
  IPlugQueue<int> queue(4);
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(queue.Push(i));
  EXPECT_FALSE(queue.Push(4));
  EXPECT_EQ(queue.ElementsAvailable(), 4u);
  int value = -1;
  for (int i = 0; i < 4; ++i)
  {
    ASSERT_TRUE(queue.Pop(value));
    EXPECT_EQ(value, i);
  }
  EXPECT_FALSE(queue.Pop(value));
}

// One producer thread and one consumer thread on a queue of each capacity the
// plug-in uses. Below capacity nothing may be lost or duplicated; above it the
// producer sees drops, and what arrives is still in order.
struct Record
{
  int seq = 0;
  int check = 0;
  double payload[3] = {};
};

class QueueStress : public testing::TestWithParam<int>
{
};

TEST_P(QueueStress, ProducerAndConsumerThreadsLoseAndDuplicateNothing)
{
  const int capacity = GetParam();
  IPlugQueue<Record> queue(static_cast<size_t>(capacity));
  constexpr int kCount = 200000;

  std::thread producer([&] {
    for (int i = 0; i < kCount; ++i)
    {
      Record record;
      record.seq = i;
      record.check = ~i;
      record.payload[2] = i * 0.5;
      while (!queue.Push(record))
        std::this_thread::yield();
    }
  });

  int expected = 0;
  while (expected < kCount)
  {
    Record record;
    if (!queue.Pop(record))
    {
      std::this_thread::yield();
      continue;
    }
    ASSERT_EQ(record.seq, expected);
    ASSERT_EQ(record.check, ~expected) << "torn element";
    ASSERT_EQ(record.payload[2], expected * 0.5) << "torn element";
    ++expected;
  }
  producer.join();
  Record extra;
  EXPECT_FALSE(queue.Pop(extra));
}

TEST_P(QueueStress, AFloodAboveCapacityDropsButKeepsOrder)
{
  const int capacity = GetParam();
  IPlugQueue<Record> queue(static_cast<size_t>(capacity));
  constexpr int kCount = 50000;
  std::atomic<int> accepted{0};
  std::atomic<bool> done{false};

  std::thread producer([&] {
    for (int i = 0; i < kCount; ++i)
    {
      Record record;
      record.seq = i;
      record.check = ~i;
      accepted += queue.Push(record);
    }
    done = true;
  });

  std::vector<int> received;
  auto drain = [&] {
    Record record;
    while (queue.Pop(record))
    {
      ASSERT_EQ(record.check, ~record.seq);
      received.push_back(record.seq);
    }
  };
  // A slow consumer: the producer must run into a full queue.
  while (!done)
  {
    drain();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  producer.join();
  drain();

  EXPECT_EQ(static_cast<int>(received.size()), accepted.load());
  EXPECT_LT(accepted.load(), kCount);
  for (size_t i = 1; i < received.size(); ++i)
    ASSERT_LT(received[i - 1], received[i]);
}

// The capacities of the plug-in's queues: parameters, MIDI and system-exclusive data.
INSTANTIATE_TEST_SUITE_P(PluginCapacities, QueueStress, testing::Values(512, 32, 4));
