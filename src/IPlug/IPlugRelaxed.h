#pragma once

#include <atomic>

namespace iplug {

/** A setting written on one thread and read on another, where each value stands on
 *  its own: no ordering with other memory is needed, only that a reader never sees a
 *  torn value. Loads and stores are relaxed atomics, which cost the same as plain
 *  moves on x86-64. */
template <typename T>
class Relaxed
{
public:
  constexpr Relaxed(T value = T{}) noexcept
  : mValue(value)
  {
  }
  Relaxed(const Relaxed& other) noexcept
  : mValue(other.load())
  {
  }
  Relaxed& operator=(const Relaxed& other) noexcept
  {
    store(other.load());
    return *this;
  }
  Relaxed& operator=(T value) noexcept
  {
    store(value);
    return *this;
  }
  operator T() const noexcept { return load(); }

  T load() const noexcept { return mValue.load(std::memory_order_relaxed); }
  void store(T value) noexcept { mValue.store(value, std::memory_order_relaxed); }

private:
  std::atomic<T> mValue;
};

} // namespace iplug
