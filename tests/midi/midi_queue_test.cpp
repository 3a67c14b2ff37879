/*
 * Checks IMidiQueue, which keeps unread messages sorted by offset and keeps arrival order for
 * equal offsets. Peek and Remove move a read position forward, and later insertions never land
 * behind it. Capacity comes in whole pages of 512. When the queue is full it first reuses the
 * slots of messages already read, and only grows when nothing has been read. Flush moves every
 * unread offset back by one block length.
 */
#include <gtest/gtest.h>

#include <vector>

#include "IPlugMidi.h"

using iplug::IMidiMsg;
using iplug::IMidiQueue;

namespace {

// data1 tags each message with its arrival number.
IMidiMsg Tagged(int offset, int tag)
{
  return IMidiMsg(offset, 0x90, static_cast<uint8_t>(tag), 100);
}

struct Drained
{
  std::vector<int> offsets;
  std::vector<int> tags;
};

// Takes messages from the front with Peek and Remove until the queue is empty, recording offsets
// and tags in the order they were read.
Drained Drain(IMidiQueue& queue)
{
  Drained out;
  while (queue.Count() > 0)
  {
    out.offsets.push_back(queue.Peek().offset);
    out.tags.push_back(queue.Peek().data1);
    queue.Remove();
  }
  return out;
}

} // namespace

// Offsets 5,3,5,0 arrive with tags 0,1,2,3 and come out as 0(t3), 3(t1), 5(t0), 5(t2): the two
// offset-5 messages keep their arrival order.
TEST(MidiQueue, KeepsOffsetOrderAndArrivalOrderForEqualOffsets)
{
  IMidiQueue queue;
  int tag = 0;
  for (int offset : {5, 3, 5, 0})
    queue.Add(Tagged(offset, tag++));

  const Drained out = Drain(queue);
  EXPECT_EQ(out.offsets, (std::vector<int>{0, 3, 5, 5}));
  EXPECT_EQ(out.tags, (std::vector<int>{3, 1, 0, 2}));
}

// Offset 0 has already been read, so the late offset -3 goes in front of the unread messages
// rather than in front of the read one. The second offset-10 message goes after the first.
TEST(MidiQueue, InsertionNeverMovesBeforeTheReadPosition)
{
  IMidiQueue queue;
  queue.Add(Tagged(0, 0));
  queue.Add(Tagged(10, 1));
  queue.Add(Tagged(20, 2));
  queue.Remove(); // offset 0 consumed

  queue.Add(Tagged(-3, 3)); // late arrival: goes first among the unread
  queue.Add(Tagged(10, 4));

  const Drained out = Drain(queue);
  EXPECT_EQ(out.offsets, (std::vector<int>{-3, 10, 10, 20}));
  EXPECT_EQ(out.tags, (std::vector<int>{3, 1, 4, 2}));
}

// A request is rounded up to whole 512-entry pages: 600 gives 1024, and 512 shrinks back to one
// page.
TEST(MidiQueue, ResizeRoundsToWholePages)
{
  IMidiQueue queue;
  EXPECT_EQ(queue.Capacity(), 512);
  queue.Resize(100);
  EXPECT_EQ(queue.Capacity(), 512);
  queue.Resize(600);
  EXPECT_EQ(queue.Capacity(), 1024);
  queue.Resize(512);
  EXPECT_EQ(queue.Capacity(), 512);
  queue.Resize(0);
  EXPECT_EQ(queue.Capacity(), 512) << "a queue keeps at least one page";
}

// 700 additions need two pages. After 50 removals, 650 unread messages still need two pages, so
// asking for 100 leaves 1024.
TEST(MidiQueue, ResizeNeverDropsUnreadMessages)
{
  IMidiQueue queue;
  for (int i = 0; i < 700; ++i)
    queue.Add(Tagged(i, i % 128));
  for (int i = 0; i < 50; ++i)
    queue.Remove();

  queue.Resize(100); // 650 unread need two pages
  EXPECT_EQ(queue.Capacity(), 1024);
  ASSERT_EQ(queue.Count(), 650);
  EXPECT_EQ(queue.Peek().offset, 50);

  const Drained out = Drain(queue);
  for (int i = 0; i < 650; ++i)
    ASSERT_EQ(out.offsets[i], i + 50);
}

// The first page holds offsets 0,2,…,1022 with nothing read, so the 513th message forces growth to
// 1024. Offset 101 sorts after the 51 even offsets 0…100, so it ends up at index 51.
TEST(MidiQueue, GrowsByTheStepWhenFullAndKeepsOrder)
{
  IMidiQueue queue;
  for (int i = 0; i < 512; ++i)
    queue.Add(Tagged(2 * i, 0));
  EXPECT_EQ(queue.Capacity(), 512);

  // Full with nothing read: must grow, then insert in the middle.
  EXPECT_TRUE(queue.Add(Tagged(101, 1)));
  EXPECT_EQ(queue.Capacity(), 1024);
  EXPECT_EQ(queue.Count(), 513);

  const Drained out = Drain(queue);
  for (size_t i = 1; i < out.offsets.size(); ++i)
    ASSERT_LE(out.offsets[i - 1], out.offsets[i]) << "at " << i;
  EXPECT_EQ(out.offsets[51], 101);
  EXPECT_EQ(out.tags[51], 1);
}

// The 10 read slots are reused, so capacity stays at 512. The count is 502 unread plus 1, which is
// 503. Offsets 10…14 take indices 0…4, the old 15 takes index 5 and the new 15 takes index 6.
TEST(MidiQueue, CompactsInsteadOfGrowingWhenMessagesWereRead)
{
  IMidiQueue queue;
  for (int i = 0; i < 512; ++i)
    queue.Add(Tagged(i, 0));
  for (int i = 0; i < 10; ++i)
    queue.Remove();

  EXPECT_TRUE(queue.Add(Tagged(15, 1)));
  EXPECT_EQ(queue.Capacity(), 512);
  EXPECT_EQ(queue.Count(), 503);

  const Drained out = Drain(queue);
  EXPECT_EQ(out.offsets.front(), 10);
  EXPECT_EQ(out.offsets[5], 15);
  EXPECT_EQ(out.offsets[6], 15);
  EXPECT_EQ(out.tags[6], 1) << "the new message follows the equal offset already there";
  EXPECT_EQ(out.offsets.back(), 511);
}

// Flush(512) subtracts 512 from each unread offset: 600 becomes 88 and 700 becomes 188. The
// offset-100 message was already removed, so it is gone.
TEST(MidiQueue, FlushShiftsUnreadOffsetsAndClearEmpties)
{
  IMidiQueue queue;
  queue.Add(Tagged(100, 0));
  queue.Add(Tagged(600, 1));
  queue.Add(Tagged(700, 2));
  queue.Remove();

  queue.Flush(512);
  const Drained out = Drain(queue);
  EXPECT_EQ(out.offsets, (std::vector<int>{88, 188}));

  queue.Add(Tagged(1, 0));
  queue.Clear();
  EXPECT_EQ(queue.Count(), 0);
  queue.Remove(); // harmless on an empty queue
  EXPECT_EQ(queue.Count(), 0);
}
