#include "IPlugUIThread.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <iterator>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace iplug {

namespace {

thread_local const UIThread* tCurrentLoop = nullptr;

/** Exceptions from callbacks stop here: they must neither end the loop nor reach the host. */
void Invoke(const std::function<void()>& callback) noexcept
{
  try
  {
    callback();
  }
  catch (...)
  {
  }
}

/** Which loop is running, and which threads are still finishing. One per process;
 *  it lives until the library is unloaded or the process ends (RegistryRelease). */
struct Registry
{
  std::mutex mutex;
  std::shared_ptr<UIThread> loop;
  std::thread thread;
  int refs = 0;
  // Threads whose last Ref was released on themselves: they end on their own and
  // are joined by the next Ref created elsewhere.
  std::vector<std::thread> finishing;
};

Registry*& RegistryPointer()
{
  static Registry* registry = new Registry;
  return registry;
}

Registry& GetRegistry()
{
  return *RegistryPointer();
}

/** Frees the registry when the host unloads the library (or the process ends) with no
 *  loop left, so that loading and unloading the plug-in leaks nothing. While a Ref is
 *  held (instances still alive at process exit) it stays, so that a Ref released
 *  during static destruction still finds it. */
struct RegistryRelease
{
  ~RegistryRelease()
  {
    Registry*& registry = RegistryPointer();
    std::vector<std::thread> finishing;
    {
      std::lock_guard lock(registry->mutex);
      if (registry->refs > 0)
        return;
      finishing.swap(registry->finishing);
    }
    // Those threads have been asked to stop: wait for them to leave our code.
    for (std::thread& thread : finishing)
    {
      if (thread.get_id() == std::this_thread::get_id())
        thread.detach();
      else
        thread.join();
    }
    delete registry;
    registry = nullptr;
  }
} gRegistryRelease;

} // namespace

UIThread::Ref::Ref()
{
  Registry& registry = GetRegistry();
  for (;;)
  {
    std::vector<std::thread> finished;
    {
      std::lock_guard lock(registry.mutex);
      const auto self = std::this_thread::get_id();
      const auto finishedElsewhere = std::stable_partition(registry.finishing.begin(), registry.finishing.end(),
                                                           [self](const std::thread& t) { return t.get_id() == self; });
      // A new loop starts only once the previous ones have ended, so that two UI
      // threads never run side by side.
      if (registry.loop || finishedElsewhere == registry.finishing.end())
      {
        if (!registry.loop)
        {
          std::shared_ptr<UIThread> loop(new UIThread);
          registry.thread = std::thread([loop] { loop->Run(); });
          registry.loop = std::move(loop);
        }
        ++registry.refs;
        mLoop = registry.loop;
        return;
      }
      std::move(finishedElsewhere, registry.finishing.end(), std::back_inserter(finished));
      registry.finishing.erase(finishedElsewhere, registry.finishing.end());
    }
    for (std::thread& thread : finished)
      thread.join();
  }
}

UIThread::Ref::~Ref()
{
  Registry& registry = GetRegistry();
  std::thread toJoin;
  {
    std::lock_guard lock(registry.mutex);
    if (--registry.refs == 0)
    {
      registry.loop.reset();
      mLoop->RequestStop();
      if (mLoop->IsUIThread())
        registry.finishing.push_back(std::move(registry.thread));
      else
        toJoin = std::move(registry.thread);
    }
  }
  if (toJoin.joinable())
    toJoin.join();
}

UIThread::UIThread()
: mWakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
  if (mWakeFd < 0)
    throw std::system_error(errno, std::generic_category(), "eventfd");
}

UIThread::~UIThread()
{
  close(mWakeFd);
}

bool UIThread::IsUIThread() const
{
  return tCurrentLoop == this;
}

UIThread::TimerId UIThread::NewTimerId()
{
  static std::atomic<TimerId> lastId{0};
  return ++lastId;
}

void UIThread::AddTimer(TimerId id, uint32_t intervalMs, std::function<void()> callback)
{
  const Clock::duration interval = std::chrono::milliseconds(std::max<uint32_t>(intervalMs, 1));
  auto shared = std::make_shared<const std::function<void()>>(std::move(callback));
  {
    std::lock_guard lock(mMutex);
    mTimers.emplace(id, TimerEntry{interval, Clock::now() + interval, std::move(shared)});
  }
  Wake();
}

void UIThread::RemoveTimer(TimerId id)
{
  Callback removed; // destroyed after the lock is released: the callback may own anything
  std::unique_lock lock(mMutex);
  if (auto it = mTimers.find(id); it != mTimers.end())
  {
    removed = std::move(it->second.callback);
    mTimers.erase(it);
  }
  if (!IsUIThread())
    mCallbackDone.wait(lock, [&] { return mRunningTimer != id; });
}

void UIThread::Post(std::function<void()> task)
{
  {
    std::lock_guard lock(mMutex);
    mTasks.push_back(std::move(task));
  }
  Wake();
}

void UIThread::RunSync(const std::function<void()>& task)
{
  if (IsUIThread())
  {
    Invoke(task);
    return;
  }
  bool done = false;
  Post([this, &task, &done] {
    Invoke(task);
    std::lock_guard lock(mMutex);
    done = true;
    mCallbackDone.notify_all();
  });
  std::unique_lock lock(mMutex);
  mCallbackDone.wait(lock, [&] { return done; });
}

void UIThread::WatchFd(int fd, std::function<void()> onReadable)
{
  auto callback = std::make_shared<const std::function<void()>>(std::move(onReadable));
  {
    std::lock_guard lock(mMutex);
    std::swap(mWatches[fd], callback);
  }
  Wake();
}

void UIThread::UnwatchFd(int fd)
{
  Callback removed;
  {
    std::unique_lock lock(mMutex);
    if (auto it = mWatches.find(fd); it != mWatches.end())
    {
      removed = std::move(it->second);
      mWatches.erase(it);
    }
    if (!IsUIThread())
      mCallbackDone.wait(lock, [&] { return mRunningFd != fd; });
  }
  // The loop may be polling the fd right now: let it rebuild its list.
  Wake();
}

void UIThread::RequestStop()
{
  {
    std::lock_guard lock(mMutex);
    mStopping = true;
  }
  Wake();
}

void UIThread::Wake()
{
  const uint64_t one = 1;
  // Cannot fail short of the counter overflowing, and then the loop is awake anyway.
  [[maybe_unused]] const ssize_t written = write(mWakeFd, &one, sizeof one);
}

void UIThread::Run()
{
  tCurrentLoop = this;
  pthread_setname_np(pthread_self(), "iplug-ui");

  std::vector<pollfd> pollFds;
  std::unique_lock lock(mMutex);
  while (!mStopping)
  {
    if (!mTasks.empty())
    {
      std::function<void()> task = std::move(mTasks.front());
      mTasks.pop_front();
      lock.unlock();
      Invoke(task);
      task = nullptr; // its captures go here, on this thread, outside the lock
      lock.lock();
      continue;
    }

    const Clock::time_point now = Clock::now();
    auto next = std::min_element(mTimers.begin(), mTimers.end(), [](const auto& a, const auto& b) {
      return a.second.deadline < b.second.deadline;
    });
    if (next != mTimers.end() && next->second.deadline <= now)
    {
      FireTimer(lock, next->first, next->second);
      continue;
    }

    pollFds.assign(1, pollfd{mWakeFd, POLLIN, 0});
    for (const auto& watch : mWatches)
      pollFds.push_back(pollfd{watch.first, POLLIN, 0});
    timespec timeout{};
    if (next != mTimers.end())
    {
      const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(next->second.deadline - now);
      timeout.tv_sec = static_cast<time_t>(wait.count() / 1000000000);
      timeout.tv_nsec = static_cast<long>(wait.count() % 1000000000);
    }
    lock.unlock();
    const int ready = ppoll(pollFds.data(), pollFds.size(), next != mTimers.end() ? &timeout : nullptr, nullptr);
    if (ready > 0 && (pollFds[0].revents & POLLIN))
    {
      uint64_t count;
      [[maybe_unused]] const ssize_t drained = read(mWakeFd, &count, sizeof count);
    }
    lock.lock();
    for (size_t i = 1; ready > 0 && i < pollFds.size() && !mStopping; ++i)
    {
      if (pollFds[i].revents)
        DispatchFd(lock, pollFds[i].fd);
    }
  }

  // Tasks nobody waits for any more: drop them here, outside the lock.
  std::deque<std::function<void()>> abandoned;
  abandoned.swap(mTasks);
  lock.unlock();
  abandoned.clear();
  tCurrentLoop = nullptr;
}

void UIThread::FireTimer(std::unique_lock<std::mutex>& lock, TimerId id, const TimerEntry& entry)
{
  // Our own reference keeps the callback alive if it removes its timer (or the
  // timer's owner deletes it) while it runs.
  Callback callback = entry.callback;
  mRunningTimer = id;
  lock.unlock();
  Invoke(*callback);
  lock.lock();

  if (auto it = mTimers.find(id); it != mTimers.end())
  {
    // Next tick on the original grid after now: ticks missed while we were late are
    // skipped rather than fired in a burst.
    TimerEntry& timer = it->second;
    const Clock::time_point now = Clock::now();
    timer.deadline += timer.interval;
    if (timer.deadline <= now)
      timer.deadline += ((now - timer.deadline) / timer.interval + 1) * timer.interval;
  }

  // A removed timer's callback is destroyed before Stop's caller is let go.
  lock.unlock();
  callback.reset();
  lock.lock();
  mRunningTimer = 0;
  mCallbackDone.notify_all();
}

void UIThread::DispatchFd(std::unique_lock<std::mutex>& lock, int fd)
{
  auto it = mWatches.find(fd);
  if (it == mWatches.end())
    return;
  Callback callback = it->second;
  mRunningFd = fd;
  lock.unlock();
  Invoke(*callback);
  callback.reset();
  lock.lock();
  mRunningFd = -1;
  mCallbackDone.notify_all();
}

} // namespace iplug
