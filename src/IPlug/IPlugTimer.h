#pragma once

#include <cstdint>
#include <functional>

#include "IPlugUIThread.h"

namespace iplug {

/** A repeating timer whose callback runs on the plug-in's own UI thread (see
 *  UIThread for why the plug-in owns that thread rather than relying on the host's
 *  idle calls). Callbacks of all timers, and everything else on the UI thread, run
 *  one at a time, never overlapping. Each timer keeps the UI thread running until it
 *  is deleted. */
class Timer
{
public:
  using Callback = std::function<void(Timer&)>;

  /** Any thread. Starts a timer that calls func with itself on the UI thread every
   *  intervalMs milliseconds (at least 1); the first call comes one interval after
   *  creation. Ticks missed while the UI thread was busy are skipped, not caught up.
   *  The caller owns the timer. Throws std::system_error when the UI thread cannot be
   *  started. */
  static Timer* Create(Callback func, uint32_t intervalMs);

  /** Any thread, including the timer's own callback; stops the timer as Stop does. */
  ~Timer();

  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  /** Any thread, including the timer's own callback; stopping twice is harmless. No
   *  callback starts afterwards, and off the UI thread Stop first waits for a callback
   *  in progress to return (so do not hold a lock here that the callback takes). */
  void Stop();

private:
  Timer(Callback func, uint32_t intervalMs);

  UIThread::Ref mUIThread;
  const UIThread::TimerId mId;
};

} // namespace iplug
