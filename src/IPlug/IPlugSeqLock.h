#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace iplug {

/** Hands a small record from writer threads to a reader that must never wait and
 *  never see half of one write mixed with half of another (a sequence lock).
 *  Writers take turns on a spin flag (their critical section is a handful of
 *  stores); the reader tries, and when a write was in progress it gets false and
 *  tries again later. The record is kept as atomic words, so a racing read
 *  is well defined and simply discarded. */
template <typename T>
class ISeqLock
{
  static_assert(std::is_trivially_copyable_v<T>);
  static constexpr size_t kWords = (sizeof(T) + 7) / 8;

public:
  /** Any thread but the reader's. */
  void Write(const T& value)
  {
    uint64_t words[kWords] = {};
    std::memcpy(words, &value, sizeof(T));
    while (mWriting.test_and_set(std::memory_order_acquire))
      ;
    const uint32_t seq = mSeq.load(std::memory_order_relaxed);
    mSeq.store(seq + 1, std::memory_order_relaxed);
    // Release on each word: a reader that sees a new word also sees the odd count.
    for (size_t i = 0; i < kWords; ++i)
      mWords[i].store(words[i], std::memory_order_release);
    mSeq.store(seq + 2, std::memory_order_release);
    mWriting.clear(std::memory_order_release);
  }

  /** The reader's thread; never waits. False when a write was in progress. */
  bool TryRead(T& value) const
  {
    const uint32_t before = mSeq.load(std::memory_order_acquire);
    if (before & 1u)
      return false;
    uint64_t words[kWords];
    // Acquire on each word keeps the second look at the count after them.
    for (size_t i = 0; i < kWords; ++i)
      words[i] = mWords[i].load(std::memory_order_acquire);
    if (mSeq.load(std::memory_order_relaxed) != before)
      return false;
    std::memcpy(&value, words, sizeof(T));
    return true;
  }

private:
  std::atomic_flag mWriting = ATOMIC_FLAG_INIT;
  std::atomic<uint32_t> mSeq{0};
  std::array<std::atomic<uint64_t>, kWords> mWords{};
};

} // namespace iplug
