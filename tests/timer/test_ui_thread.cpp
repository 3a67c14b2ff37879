/*
 * Tests UIThread::Ref, a handle on one shared user-interface thread. RunSync runs work there and
 * returns after it, or runs it immediately when already on that thread. Post queues work in order.
 * Exceptions from tasks and timers are swallowed, and WatchFd calls back on that thread when a
 * descriptor is readable. The thread lives while references or timers exist, which CountThreads
 * checks through /proc.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "IPlugTimer.h"
#include "IPlugUIThread.h"
#include "wait_until.h"

using namespace std::chrono_literals;
using iplug::Timer;
using iplug::UIThread;

namespace {

long CountThreads()
{
  // Each entry under /proc/self/task is one thread of this process.
  const std::filesystem::directory_iterator tasks("/proc/self/task");
  return std::distance(begin(tasks), end(tasks));
}

} // namespace

TEST(UIThread, RunSyncRunsOnTheUIThreadAndPostKeepsOrder)
{
  UIThread::Ref ui;
  EXPECT_FALSE(ui->IsUIThread());

  bool onUIThread = false;
  int value = 0;
  ui->RunSync([&] {
    onUIThread = ui->IsUIThread();
    value = 42;
  });
  EXPECT_TRUE(onUIThread);
  EXPECT_EQ(value, 42);

  // On the UI thread itself it runs at once rather than waiting for itself.
  bool nested = false;
  ui->RunSync([&] { ui->RunSync([&] { nested = true; }); });
  EXPECT_TRUE(nested);

  std::vector<int> order;
  ui->Post([&] { order.push_back(1); });
  ui->Post([&] { order.push_back(2); });
  // The test relies on an empty RunSync returning only after the two earlier posts have run.
  ui->RunSync([] {});
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(UIThread, ExceptionsFromCallbacksAreDropped)
{
  UIThread::Ref ui;
  ui->RunSync([] { throw std::runtime_error("task"); });
  ui->Post([] { throw 7; });
  std::atomic<int> calls{0};
  std::unique_ptr<Timer> timer(Timer::Create(
    [&](Timer&) {
      ++calls;
      throw std::runtime_error("timer");
    },
    2));
  // Three calls show the timer kept firing after its callback threw.
  EXPECT_TRUE(WaitUntil([&] { return calls >= 3; }));

  bool ran = false;
  ui->RunSync([&] { ran = true; });
  EXPECT_TRUE(ran);
}

TEST(UIThread, WatchedDescriptorCallsBackWhenReadable)
{
  int pipeFds[2];
  // Non-blocking, so the read loop ends once the pipe is drained instead of blocking the UI
  // thread.
  ASSERT_EQ(pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC), 0);
  UIThread::Ref ui;
  std::atomic<int> bytes{0};
  std::atomic<bool> offUIThread{false};
  ui->WatchFd(pipeFds[0], [&] {
    offUIThread = offUIThread || !ui->IsUIThread();
    char buffer[16];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
      bytes += static_cast<int>(n);
  });

  ASSERT_EQ(write(pipeFds[1], "abc", 3), 3);
  EXPECT_TRUE(WaitUntil([&] { return bytes == 3; }));
  ui->UnwatchFd(pipeFds[0]);
  // Written after UnwatchFd, so the count must stay at 3.
  ASSERT_EQ(write(pipeFds[1], "d", 1), 1);
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(bytes.load(), 3);
  EXPECT_FALSE(offUIThread.load());
  close(pipeFds[0]);
  close(pipeFds[1]);
}

TEST(UIThread, NoThreadIsLeftAfterTheLastReference)
{
  // ThreadSanitizer starts a helper thread along with the process's first thread:
  // start and stop ours once so that the baseline includes it.
  { UIThread::Ref warmUp; }
  const long before = CountThreads();
  for (int round = 0; round < 2; ++round)
  {
    SCOPED_TRACE(round);
    std::unique_ptr<Timer> a(Timer::Create([](Timer&) {}, 1));
    std::unique_ptr<Timer> b(Timer::Create([](Timer&) {}, 3));
    {
      UIThread::Ref ui;
      // The ref and both timers share a single added thread.
      EXPECT_EQ(CountThreads(), before + 1);
    }
    a.reset();
    // b still holds the thread after the ref and a are gone; releasing it removes the thread.
    EXPECT_EQ(CountThreads(), before + 1);
    b.reset();
    EXPECT_EQ(CountThreads(), before);
  }
}
