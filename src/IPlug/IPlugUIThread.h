#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace iplug {

/** The plug-in's own user-interface thread: one run loop per process that runs the
 *  timers, the editor and everything handed to it, one callback at a time.
 *
 *  Why a thread of our own rather than the host's idle calls: Linux hosts call
 *  effEditIdle irregularly or never (Ardour every 40 ms, Qtractor every 66 ms, Carla
 *  only while the editor is visible, some hosts not at all), so timers driven by it
 *  would be starved, and tempo changes must reach tempo-synced LFOs even while the
 *  editor is closed. As mature Linux plug-in frameworks do, the plug-in therefore runs
 *  its own loop; the editor hands effEditOpen/effEditClose over to it with RunSync.
 *
 *  The thread starts with the first Ref and stops with the last, so no thread
 *  outlives the last plug-in instance when the host unloads the library. The loop
 *  sleeps in poll on a wake-up descriptor with a timeout to the next timer deadline
 *  (monotonic clock): at rest it costs nothing beyond the timers themselves.
 *  Exceptions thrown by callbacks are caught and dropped, so they neither end the
 *  thread nor reach the host. */
class UIThread
{
public:
  using TimerId = uint64_t;

  /** Holding one keeps the UI thread running; operations go through it. */
  class Ref
  {
  public:
    /** Any thread; starts the UI thread when no other Ref exists. Throws
     *  std::system_error when the thread cannot be started. */
    Ref();
    /** Any thread. Releasing the last Ref stops the UI thread: off the UI thread this
     *  waits until the thread has ended; on it, the thread ends by itself once the
     *  current callback returns. */
    ~Ref();

    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    UIThread* operator->() const { return mLoop.get(); }
    UIThread& operator*() const { return *mLoop; }

  private:
    std::shared_ptr<UIThread> mLoop;
  };

  /** Any thread: an id for AddTimer, never handed out before in this process. Taking
   *  it first lets the owner store the id before its callback can run. */
  static TimerId NewTimerId();

  /** Any thread; id comes from NewTimerId, once. Calls callback on the UI thread every
   *  intervalMs milliseconds (at least 1), the first time one interval from now. A
   *  loop that falls behind skips the missed ticks and keeps the original phase; it
   *  never fires a burst. */
  void AddTimer(TimerId id, uint32_t intervalMs, std::function<void()> callback);

  /** Any thread, including the timer's own callback; an unknown or removed id is
   *  harmless. No callback of the timer starts afterwards, and off the UI thread this
   *  first waits for a callback in progress to return (do not hold a lock here that
   *  the callback takes). */
  void RemoveTimer(TimerId id);

  /** Any thread; never waits for the UI thread. Runs task on the UI thread soon,
   *  unless the last Ref goes first. */
  void Post(std::function<void()> task);

  /** Any thread. Runs task on the UI thread and returns once it has run; on the UI
   *  thread it runs at once. */
  void RunSync(const std::function<void()>& task);

  /** Any thread. Calls onReadable on the UI thread whenever fd is readable, hung up or
   *  in error; the callback should read without blocking and may find nothing.
   *  Watching a watched fd replaces its callback. */
  void WatchFd(int fd, std::function<void()> onReadable);

  /** Any thread; waits like RemoveTimer. Close the fd only after this returns. */
  void UnwatchFd(int fd);

  /** Any thread: whether the caller is this loop's thread. */
  bool IsUIThread() const;

  ~UIThread();

private:
  using Clock = std::chrono::steady_clock;
  using Callback = std::shared_ptr<const std::function<void()>>;

  struct TimerEntry
  {
    Clock::duration interval;
    Clock::time_point deadline;
    Callback callback;
  };

  UIThread();

  /** The thread's body: returns once RequestStop has been called. */
  void Run();
  void RequestStop();
  void Wake();
  /** UI thread, with mMutex held on entry and on return. */
  void FireTimer(std::unique_lock<std::mutex>& lock, TimerId id, const TimerEntry& entry);
  /** UI thread, with mMutex held on entry and on return. */
  void DispatchFd(std::unique_lock<std::mutex>& lock, int fd);

  int mWakeFd = -1;

  std::mutex mMutex; // guards everything below
  std::condition_variable mCallbackDone; // a timer, fd or synchronous callback returned
  bool mStopping = false;
  std::deque<std::function<void()>> mTasks;
  std::map<TimerId, TimerEntry> mTimers;
  TimerId mRunningTimer = 0;
  std::map<int, Callback> mWatches;
  int mRunningFd = -1;
};

} // namespace iplug
