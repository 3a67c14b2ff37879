/*
 * Checks iplug::Timer as created by Timer::Create with a callback and an interval in milliseconds;
 * the callback receives the timer itself. Across these tests, callbacks repeat on their interval
 * and are never early. All callbacks, together with UIThread tasks, run one at a time on a single
 * thread that is not the caller's. Ticks missed during a slow call are skipped rather than made
 * up. Stop can be called repeatedly, and a Stop or delete from another thread waits for a running
 * callback. A timer may stop or delete itself from its own callback.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "IPlugTimer.h"
#include "wait_until.h"

using namespace std::chrono_literals;
using iplug::Timer;
using Clock = std::chrono::steady_clock;

TEST(Timer, FiresRepeatedlyAtItsIntervalWithItself)
{
  std::atomic<int> calls{0};
  std::atomic<Timer*> passed{nullptr};
  const auto start = Clock::now();
  std::unique_ptr<Timer> timer(Timer::Create([&](Timer& t) { passed = &t; ++calls; }, 20));
  std::this_thread::sleep_for(300ms);
  // Captured before reset, because reset nulls the pointer.
  const Timer* created = timer.get();
  timer.reset();
  // Measured after reset, so the span covers every call that could have happened. Dividing by 20ms
  // gives a whole count: with 310 ms elapsed, at most 15 calls fit.
  const auto elapsed = Clock::now() - start;

  // About 15 calls; loose below (busy machines), exact above: never early, never a burst.
  EXPECT_GE(calls.load(), 4);
  EXPECT_LE(calls.load(), elapsed / 20ms);
  EXPECT_EQ(passed.load(), created);
}

TEST(Timer, EverythingRunsOnOneOtherThreadOneAtATime)
{
  std::mutex mutex;
  std::set<std::thread::id> threads;
  std::atomic<bool> inside{false};
  std::atomic<int> overlaps{0}, slowCalls{0}, fastCalls{0};
  auto work = [&](std::chrono::milliseconds duration) {
    // exchange returns true only if another call is still inside, so any overlap is counted.
    if (inside.exchange(true))
      ++overlaps;
    {
      std::lock_guard lock(mutex);
      threads.insert(std::this_thread::get_id());
    }
    std::this_thread::sleep_for(duration);
    inside = false;
  };

  std::unique_ptr<Timer> slow(Timer::Create([&](Timer&) { work(15ms); ++slowCalls; }, 20));
  // A 1 ms job every 2 ms next to a 15 ms job every 20 ms would collide often if the two ran on
  // separate threads.
  std::unique_ptr<Timer> fast(Timer::Create([&](Timer&) { work(1ms); ++fastCalls; }, 2));
  iplug::UIThread::Ref ui;
  for (int i = 0; i < 10; ++i)
  {
    // RunSync work goes through the same detector, so a UIThread task overlapping a timer callback
    // also counts.
    ui->RunSync([&] { work(1ms); });
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_TRUE(WaitUntil([&] { return slowCalls >= 3 && fastCalls >= 10; }));
  slow.reset();
  fast.reset();

  EXPECT_EQ(overlaps.load(), 0);
  ASSERT_EQ(threads.size(), 1u);
  // The single thread must not be the test's own thread.
  EXPECT_NE(*threads.begin(), std::this_thread::get_id());
}

TEST(Timer, SkipsTicksMissedDuringASlowCallbackInsteadOfBursting)
{
  std::mutex mutex;
  std::vector<Clock::time_point> starts;
  Clock::time_point slowEnd;
  std::unique_ptr<Timer> timer(Timer::Create(
    [&](Timer&) {
      std::unique_lock lock(mutex);
      starts.push_back(Clock::now());
      if (starts.size() == 1)
      {
        // The lock is released during the sleep so the WaitUntil check can read starts meanwhile.
        lock.unlock();
        std::this_thread::sleep_for(100ms); // misses the ticks at 40, 60, 80 and 100 ms
        lock.lock();
        slowEnd = Clock::now();
      }
    },
    20));
  EXPECT_TRUE(WaitUntil([&] {
    std::lock_guard lock(mutex);
    return starts.size() >= 4;
  }));
  timer.reset();

  // Ticks stay on the 20 ms grid, so at most two can start within 25 ms of the slow
  // call's end; catching up would start four at once.
  int soonAfter = 0;
  for (const auto& start : starts)
    soonAfter += start >= slowEnd && start < slowEnd + 25ms;
  EXPECT_LE(soonAfter, 2);
}

TEST(Timer, StopIsFinalAndMayBeRepeated)
{
  std::atomic<int> calls{0};
  std::unique_ptr<Timer> timer(Timer::Create([&](Timer&) { ++calls; }, 2));
  ASSERT_TRUE(WaitUntil([&] { return calls >= 2; }));
  // The second Stop, 30 ms later, must be harmless, and no call may start in between.
  timer->Stop();
  const int stoppedAt = calls;
  std::this_thread::sleep_for(30ms);
  timer->Stop();
  EXPECT_EQ(calls.load(), stoppedAt);
}

TEST(Timer, StopOrDeleteFromAnotherThreadWaitsForTheRunningCallback)
{
  for (const bool destroy : {false, true})
  {
    SCOPED_TRACE(destroy ? "delete" : "Stop");
    std::atomic<bool> entered{false}, returned{false};
    std::atomic<int> calls{0};
    Timer* timer = Timer::Create(
      [&](Timer&) {
        ++calls;
        entered = true;
        std::this_thread::sleep_for(50ms);
        returned = true;
      },
      2);
    ASSERT_TRUE(WaitUntil([&] { return entered.load(); }));
    if (destroy)
      delete timer;
    else
      timer->Stop();
    // Checked immediately after Stop or delete returns, while the callback's 50 ms sleep would
    // otherwise still be running.
    EXPECT_TRUE(returned.load());
    const int stoppedAt = calls;
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(calls.load(), stoppedAt);
    // After Stop the object still needs deleting. On the delete path it is already gone.
    if (!destroy)
      delete timer;
  }
}

TEST(Timer, StopOrDeleteFromItsOwnCallback)
{
  struct Case
  {
    const char* name;
    bool deleteItself;
    bool otherTimerAlive; // false: the callback drops the UI thread's last reference
  };
  for (const Case& c : {Case{"Stop twice", false, false}, Case{"delete, last timer", true, false},
                        Case{"delete, another timer alive", true, true}})
  {
    SCOPED_TRACE(c.name);
    // This timer, with a 1 ms interval, keeps the UI thread referenced while the other one deletes
    // itself.
    std::unique_ptr<Timer> other(c.otherTimerAlive ? Timer::Create([](Timer&) {}, 1) : nullptr);
    std::atomic<int> calls{0};
    std::atomic<bool> done{false};
    Timer* timer = Timer::Create(
      [&, c](Timer& t) {
        // Only the third call acts; earlier calls just count.
        if (++calls != 3)
          return;
        if (c.deleteItself)
          delete &t;
        else
        {
          t.Stop();
          t.Stop();
        }
        done = true; // the callback's captures outlive its timer
      },
      2);
    ASSERT_TRUE(WaitUntil([&] { return done.load(); }));
    // The 20 ms wait gives a fourth call time to show up if stopping had failed.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(calls.load(), 3);
    if (!c.deleteItself)
      delete timer;
  }

  // The UI thread that ended itself is replaced by a working one.
  std::atomic<int> calls{0};
  std::unique_ptr<Timer> fresh(Timer::Create([&](Timer&) { ++calls; }, 2));
  EXPECT_TRUE(WaitUntil([&] { return calls >= 2; }));
}

TEST(Timer, ManyTimersComeAndGoOnSeveralThreadsAtOnce)
{
  constexpr int kThreads = 4;
  constexpr int kRounds = 50;
  std::atomic<int> calls{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
  {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round)
      {
        // Each timer is destroyed at the end of its round, often before its first tick, while
        // other threads create theirs.
        std::unique_ptr<Timer> timer(Timer::Create([&](Timer&) { ++calls; }, 1));
        if ((round + t) % 3 == 0)
          std::this_thread::sleep_for(2ms); // sometimes long enough to fire
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_GT(calls.load(), 0);
}
