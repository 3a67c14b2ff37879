#pragma once

#include <atomic>
#include <cstddef>
#include <vector>

namespace iplug {

/** Lock-free single-producer single-consumer ring.
 *  Exactly one thread pushes and exactly one thread pops. The producer writes the
 *  element before it publishes the new write index (release), and the consumer
 *  reads the element before it publishes the new read index, so neither side ever
 *  sees a half-written element and neither needs a lock. A push into a full queue
 *  is dropped. Storage is allocated once, at construction. */
template <typename T>
class IPlugQueue
{
public:
  explicit IPlugQueue(size_t capacity)
  : mSlots(capacity + 1)
  {
  }

  IPlugQueue(const IPlugQueue&) = delete;
  IPlugQueue& operator=(const IPlugQueue&) = delete;

  /** Producer thread only. Returns false (and drops the element) when full. */
  bool Push(const T& element)
  {
    const size_t write = mWriteIdx.load(std::memory_order_relaxed);
    const size_t next = Next(write);
    if (next == mReadIdx.load(std::memory_order_acquire))
      return false;
    mSlots[write] = element;
    mWriteIdx.store(next, std::memory_order_release);
    return true;
  }

  /** Consumer thread only. Returns false when empty. */
  bool Pop(T& element)
  {
    const size_t read = mReadIdx.load(std::memory_order_relaxed);
    if (read == mWriteIdx.load(std::memory_order_acquire))
      return false;
    element = mSlots[read];
    mReadIdx.store(Next(read), std::memory_order_release);
    return true;
  }

  /** Either thread; exact for the consumer, a lower bound for the producer. */
  size_t ElementsAvailable() const
  {
    const size_t write = mWriteIdx.load(std::memory_order_acquire);
    const size_t read = mReadIdx.load(std::memory_order_acquire);
    return (write + mSlots.size() - read) % mSlots.size();
  }

  size_t Capacity() const { return mSlots.size() - 1; }

private:
  size_t Next(size_t idx) const { return idx + 1 == mSlots.size() ? 0 : idx + 1; }

  std::vector<T> mSlots;
  alignas(64) std::atomic<size_t> mWriteIdx{0};
  alignas(64) std::atomic<size_t> mReadIdx{0};
};

} // namespace iplug
