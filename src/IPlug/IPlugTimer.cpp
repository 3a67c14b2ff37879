#include "IPlugTimer.h"

#include <utility>

namespace iplug {

Timer* Timer::Create(Callback func, uint32_t intervalMs)
{
  return new Timer(std::move(func), intervalMs);
}

Timer::Timer(Callback func, uint32_t intervalMs)
: mId(UIThread::NewTimerId())
{
  // The UI thread owns the callback (with func inside it) and keeps it alive while it
  // runs, so a callback that deletes its own timer returns safely.
  mUIThread->AddTimer(mId, intervalMs, [this, func = std::move(func)] { func(*this); });
}

Timer::~Timer()
{
  Stop();
}

void Timer::Stop()
{
  mUIThread->RemoveTimer(mId);
}

} // namespace iplug
