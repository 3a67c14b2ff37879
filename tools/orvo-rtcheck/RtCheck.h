#pragma once

// The interface of liborvo-rtcheck.so, a library loaded with LD_PRELOAD that counts
// what a real-time thread must not do: allocate or free memory, lock, and call file or
// console functions. It counts only on threads that armed it, between arming and
// disarming. A host finds these functions with dlsym(RTLD_DEFAULT, ...); without the
// library they are simply not there.

#include <cstdint>

extern "C" {

enum ORtKind
{
  kRtAlloc,   // malloc, calloc, realloc, aligned allocations, operator new
  kRtFree,    // free, operator delete
  kRtLock,    // mutexes, read-write locks, spin locks, condition waits, semaphores
  kRtFile,    // opening, reading, writing, flushing and closing files; console output
  kRtTryLock, // attempts to take a mutex or read-write lock that never wait
  kNumRtKinds
};

struct ORtSite
{
  int kind;
  const void* caller; // return address of the offending call
};

struct ORtCounts
{
  uint64_t count[kNumRtKinds];
  /** The first distinct call sites seen, in order. */
  ORtSite sites[16];
  int nSites;
};

/** Starts (1) or stops (0) counting on the calling thread. */
void orvo_rtcheck_arm(int on);
/** Copies the counts so far and sets them back to zero. Any thread. */
void orvo_rtcheck_take(ORtCounts* out);

using ORtArmProc = void (*)(int);
using ORtTakeProc = void (*)(ORtCounts*);
}
