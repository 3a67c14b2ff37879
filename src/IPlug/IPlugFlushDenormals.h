#pragma once

#include <xmmintrin.h>

namespace iplug {

/** While it lives, the calling thread's vector unit flushes denormal results to zero
 *  and reads denormal inputs as zero; the caller's setting comes back when it goes.
 *  Decaying filters pass through denormal numbers on their way to silence, and each
 *  of those costs a hundred times a normal operation. The host's own setting is left
 *  as it was for the host's code. Audio thread (any thread), no allocation. */
class ScopedFlushDenormals
{
public:
  ScopedFlushDenormals()
  : mSaved(_mm_getcsr())
  {
    _mm_setcsr(mSaved | kFlushToZero | kDenormalsAreZero);
  }

  ~ScopedFlushDenormals() { _mm_setcsr(mSaved); }

  ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
  ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;

private:
  static constexpr unsigned kFlushToZero = 1u << 15;
  static constexpr unsigned kDenormalsAreZero = 1u << 6;

  unsigned mSaved;
};

} // namespace iplug
