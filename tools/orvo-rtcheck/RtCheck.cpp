// liborvo-rtcheck.so: see RtCheck.h. Each function here stands in for the C
// library's, counts the call when the calling thread is armed, and passes it on.
// Memory goes straight to the C library's own allocator entry points, so that an
// allocation made here is never counted; the other originals are looked up once
// when the library is loaded, before any thread can arm it.
#include "RtCheck.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>

extern "C" {
// The allocator's internal entry points, declared here so the wrappers can reach the allocator
// without calling malloc, calloc, realloc or free again. Going this way means an allocation made
// inside this library never re-enters a wrapper, so it is never counted.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {

// initial-exec: a preloaded library's thread-local storage is static, and reading it
// must not itself allocate.
__attribute__((tls_model("initial-exec"))) thread_local bool tArmed = false;

// One counter per ORtKind, bumped by any armed thread and zeroed by orvo_rtcheck_take. Relaxed
// order is enough because only the totals are read, never their order against other memory.
std::atomic<uint64_t> gCount[kNumRtKinds];
// The number of slots claimed in gSites. Every unseen site claims one, so this can grow past 16,
// and each reader clamps it to the array size.
std::atomic<int> gSiteCount{0};
// The recorded (kind, caller) pairs, in the order their slots were claimed.
ORtSite gSites[16];

// Counts one call of the given kind, then records its call site if the site is new. It scans the
// slots claimed so far for the same pair, and only on a miss claims the next slot.
__attribute__((noinline)) void Note(int kind, const void* caller)
{
  gCount[kind].fetch_add(1, std::memory_order_relaxed);
  const int n = gSiteCount.load(std::memory_order_relaxed);
  // Bounding by 16 as well as by n keeps the scan inside gSites once more than 16 slots have been
  // claimed.
  for (int i = 0; i < n && i < 16; ++i)
  {
    if (gSites[i].kind == kind && gSites[i].caller == caller)
      return;
  }
  // Once 16 slots are taken, fetch_add returns 16 or more and the site is not stored. The kind's
  // count above has still gone up, so counts stay complete even when sites are not.
  const int slot = gSiteCount.fetch_add(1, std::memory_order_relaxed);
  if (slot < 16)
    gSites[slot] = ORtSite{kind, caller};
}

// On an unarmed thread, reading the thread-local flag is the wrappers' only extra cost. The macro
// expands inside each wrapper, so __builtin_return_address(0) is an address in whatever code
// called malloc, pthread_mutex_lock and so on, not an address in this library.
#define RT_NOTE(kind)                                   \
  do                                                    \
  {                                                     \
    if (tArmed)                                         \
      Note(kind, __builtin_return_address(0));          \
  } while (0)

// Resolves name to the next definition after this library in lookup order, which for a preloaded
// library is the one it stands in for.
template <typename Fn>
Fn Original(const char* name)
{
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

// One pointer per wrapped function other than the allocator's. The wrappers call through these
// directly, so each lookup in LookUpOriginals has to succeed before any wrapped call is made.
struct SOriginals
{
  int (*mutexLock)(pthread_mutex_t*);
  int (*mutexTrylock)(pthread_mutex_t*);
  int (*mutexTimedlock)(pthread_mutex_t*, const timespec*);
  int (*rdlock)(pthread_rwlock_t*);
  int (*wrlock)(pthread_rwlock_t*);
  int (*tryrdlock)(pthread_rwlock_t*);
  int (*trywrlock)(pthread_rwlock_t*);
  int (*spinLock)(pthread_spinlock_t*);
  int (*condWait)(pthread_cond_t*, pthread_mutex_t*);
  int (*condTimedwait)(pthread_cond_t*, pthread_mutex_t*, const timespec*);
  int (*semWait)(sem_t*);
  int (*semTimedwait)(sem_t*, const timespec*);
  int (*open)(const char*, int, ...);
  int (*open64)(const char*, int, ...);
  int (*openat)(int, const char*, int, ...);
  int (*creat)(const char*, mode_t);
  int (*close)(int);
  ssize_t (*read)(int, void*, size_t);
  ssize_t (*write)(int, const void*, size_t);
  FILE* (*fopen)(const char*, const char*);
  FILE* (*fopen64)(const char*, const char*);
  int (*fclose)(FILE*);
  size_t (*fread)(void*, size_t, size_t, FILE*);
  size_t (*fwrite)(const void*, size_t, size_t, FILE*);
  int (*fputs)(const char*, FILE*);
  int (*puts)(const char*);
  int (*fputc)(int, FILE*);
  int (*fflush)(FILE*);
  int (*vfprintf)(FILE*, const char*, va_list);
  int (*vprintf)(const char*, va_list);
};

SOriginals gOriginal;

__attribute__((constructor)) void LookUpOriginals()
{
  SOriginals& o = gOriginal;
  o.mutexLock = Original<decltype(o.mutexLock)>("pthread_mutex_lock");
  o.mutexTrylock = Original<decltype(o.mutexTrylock)>("pthread_mutex_trylock");
  o.mutexTimedlock = Original<decltype(o.mutexTimedlock)>("pthread_mutex_timedlock");
  o.rdlock = Original<decltype(o.rdlock)>("pthread_rwlock_rdlock");
  o.wrlock = Original<decltype(o.wrlock)>("pthread_rwlock_wrlock");
  o.tryrdlock = Original<decltype(o.tryrdlock)>("pthread_rwlock_tryrdlock");
  o.trywrlock = Original<decltype(o.trywrlock)>("pthread_rwlock_trywrlock");
  o.spinLock = Original<decltype(o.spinLock)>("pthread_spin_lock");
  // pthread_cond_wait and pthread_cond_timedwait exist in the C library under more than one symbol
  // version. dlvsym asks for the GLIBC_2.3.2 one by name, and the unversioned lookup is the
  // fallback where that version is not found.
  o.condWait = reinterpret_cast<decltype(o.condWait)>(dlvsym(RTLD_NEXT, "pthread_cond_wait", "GLIBC_2.3.2"));
  if (!o.condWait)
    o.condWait = Original<decltype(o.condWait)>("pthread_cond_wait");
  o.condTimedwait =
    reinterpret_cast<decltype(o.condTimedwait)>(dlvsym(RTLD_NEXT, "pthread_cond_timedwait", "GLIBC_2.3.2"));
  if (!o.condTimedwait)
    o.condTimedwait = Original<decltype(o.condTimedwait)>("pthread_cond_timedwait");
  o.semWait = Original<decltype(o.semWait)>("sem_wait");
  o.semTimedwait = Original<decltype(o.semTimedwait)>("sem_timedwait");
  o.open = Original<decltype(o.open)>("open");
  o.open64 = Original<decltype(o.open64)>("open64");
  o.openat = Original<decltype(o.openat)>("openat");
  o.creat = Original<decltype(o.creat)>("creat");
  o.close = Original<decltype(o.close)>("close");
  o.read = Original<decltype(o.read)>("read");
  o.write = Original<decltype(o.write)>("write");
  o.fopen = Original<decltype(o.fopen)>("fopen");
  o.fopen64 = Original<decltype(o.fopen64)>("fopen64");
  o.fclose = Original<decltype(o.fclose)>("fclose");
  o.fread = Original<decltype(o.fread)>("fread");
  o.fwrite = Original<decltype(o.fwrite)>("fwrite");
  o.fputs = Original<decltype(o.fputs)>("fputs");
  o.puts = Original<decltype(o.puts)>("puts");
  o.fputc = Original<decltype(o.fputc)>("fputc");
  o.fflush = Original<decltype(o.fflush)>("fflush");
  o.vfprintf = Original<decltype(o.vfprintf)>("vfprintf");
  o.vprintf = Original<decltype(o.vprintf)>("vprintf");
}

// Reads the mode from the variable arguments only when the flags say one was passed: O_CREAT, or
// every bit of O_TMPFILE. O_TMPFILE includes O_DIRECTORY, so a test for any of its bits would also
// match a plain O_DIRECTORY open. Otherwise it yields 0, which the original ignores for such
// flags. The int read reflects mode_t's promotion through the ellipsis.
mode_t ModeArgument(int flags, va_list args)
{
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

} // namespace

extern "C" {

// tArmed is thread_local, so this affects only the calling thread. Any nonzero argument arms it.
__attribute__((visibility("default"))) void orvo_rtcheck_arm(int on) { tArmed = on != 0; }

// Each exchange reads and zeroes a counter in one step, so a call counted between two takes lands
// in exactly one of them.
__attribute__((visibility("default"))) void orvo_rtcheck_take(ORtCounts* out)
{
  for (int k = 0; k < kNumRtKinds; ++k)
    out->count[k] = gCount[k].exchange(0);
  // Resetting the slot count lets the next interval record its own first sites. For example, 20
  // claims since the last take give nSites 16.
  const int n = std::min(gSiteCount.exchange(0), 16);
  out->nSites = n;
  for (int i = 0; i < n; ++i)
    out->sites[i] = gSites[i];
}

// --- Memory ---

__attribute__((visibility("default"))) void* malloc(size_t size)
{
  // Counted whatever the size, including malloc(0).
  RT_NOTE(kRtAlloc);
  return __libc_malloc(size);
}

__attribute__((visibility("default"))) void* calloc(size_t n, size_t size)
{
  RT_NOTE(kRtAlloc);
  return __libc_calloc(n, size);
}

__attribute__((visibility("default"))) void* realloc(void* p, size_t size)
{
  RT_NOTE(kRtAlloc);
  return __libc_realloc(p, size);
}

__attribute__((visibility("default"))) void free(void* p)
{
  // A null free does nothing and is not counted, as with the delete operators below.
  if (p)
    RT_NOTE(kRtFree);
  __libc_free(p);
}

__attribute__((visibility("default"))) void* memalign(size_t alignment, size_t size)
{
  RT_NOTE(kRtAlloc);
  return __libc_memalign(alignment, size);
}

// Served by the same aligned entry point as memalign.
__attribute__((visibility("default"))) void* aligned_alloc(size_t alignment, size_t size)
{
  RT_NOTE(kRtAlloc);
  return __libc_memalign(alignment, size);
}

__attribute__((visibility("default"))) int posix_memalign(void** out, size_t alignment, size_t size)
{
  // Counted before the arguments are checked, so a call rejected with EINVAL still appears as an
  // allocation.
  RT_NOTE(kRtAlloc);
  // The alignment must be a power of two no smaller than a pointer. For example, 24 & 23 is 16, so
  // 24 is rejected; 4 is rejected as too small on 64-bit. *out is left untouched on both error
  // returns.
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
    return EINVAL;
  void* p = __libc_memalign(alignment, size);
  if (!p)
    return ENOMEM;
  *out = p;
  return 0;
}

// --- Locks ---

__attribute__((visibility("default"))) int pthread_mutex_lock(pthread_mutex_t* m)
{
  // Every acquisition that can block counts as kRtLock, including timed locks, condition waits and
  // semaphore waits.
  RT_NOTE(kRtLock);
  return gOriginal.mutexLock(m);
}

__attribute__((visibility("default"))) int pthread_mutex_trylock(pthread_mutex_t* m)
{
  // Try-locks are counted apart as kRtTryLock because they never wait; the checker lists them
  // without failing.
  RT_NOTE(kRtTryLock);
  return gOriginal.mutexTrylock(m);
}

__attribute__((visibility("default"))) int pthread_mutex_timedlock(pthread_mutex_t* m, const timespec* t)
{
  RT_NOTE(kRtLock);
  return gOriginal.mutexTimedlock(m, t);
}

__attribute__((visibility("default"))) int pthread_rwlock_rdlock(pthread_rwlock_t* l)
{
  RT_NOTE(kRtLock);
  return gOriginal.rdlock(l);
}

__attribute__((visibility("default"))) int pthread_rwlock_wrlock(pthread_rwlock_t* l)
{
  RT_NOTE(kRtLock);
  return gOriginal.wrlock(l);
}

__attribute__((visibility("default"))) int pthread_rwlock_tryrdlock(pthread_rwlock_t* l)
{
  RT_NOTE(kRtTryLock);
  return gOriginal.tryrdlock(l);
}

__attribute__((visibility("default"))) int pthread_rwlock_trywrlock(pthread_rwlock_t* l)
{
  RT_NOTE(kRtTryLock);
  return gOriginal.trywrlock(l);
}

// A spin lock is counted as kRtLock like the sleeping locks, since its caller may wait on it.
__attribute__((visibility("default"))) int pthread_spin_lock(pthread_spinlock_t* l)
{
  RT_NOTE(kRtLock);
  return gOriginal.spinLock(l);
}

// A condition wait blocks the caller, so it is counted as kRtLock.
__attribute__((visibility("default"))) int pthread_cond_wait(pthread_cond_t* c, pthread_mutex_t* m)
{
  RT_NOTE(kRtLock);
  return gOriginal.condWait(c, m);
}

__attribute__((visibility("default"))) int pthread_cond_timedwait(pthread_cond_t* c, pthread_mutex_t* m,
                                                                  const timespec* t)
{
  RT_NOTE(kRtLock);
  return gOriginal.condTimedwait(c, m, t);
}

__attribute__((visibility("default"))) int sem_wait(sem_t* s)
{
  RT_NOTE(kRtLock);
  return gOriginal.semWait(s);
}

__attribute__((visibility("default"))) int sem_timedwait(sem_t* s, const timespec* t)
{
  RT_NOTE(kRtLock);
  return gOriginal.semTimedwait(s, t);
}

// --- Files and console ---

__attribute__((visibility("default"))) int open(const char* path, int flags, ...)
{
  // Counts the open call, then forwards the mode as a third argument every time. The original
  // reads it only when the flags call for one.
  RT_NOTE(kRtFile);
  va_list args;
  va_start(args, flags);
  // The va_list is consumed inside ModeArgument and closed right after, before the forwarded call.
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  return gOriginal.open(path, flags, mode);
}

__attribute__((visibility("default"))) int open64(const char* path, int flags, ...)
{
  // Same mode handling as open.
  RT_NOTE(kRtFile);
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  return gOriginal.open64(path, flags, mode);
}

__attribute__((visibility("default"))) int openat(int dir, const char* path, int flags, ...)
{
  // Same mode handling as open, with the directory descriptor passed through unchanged.
  RT_NOTE(kRtFile);
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  return gOriginal.openat(dir, path, flags, mode);
}

__attribute__((visibility("default"))) int creat(const char* path, mode_t mode)
{
  RT_NOTE(kRtFile);
  return gOriginal.creat(path, mode);
}

__attribute__((visibility("default"))) int close(int fd)
{
  RT_NOTE(kRtFile);
  return gOriginal.close(fd);
}

__attribute__((visibility("default"))) ssize_t read(int fd, void* buf, size_t n)
{
  RT_NOTE(kRtFile);
  return gOriginal.read(fd, buf, n);
}

__attribute__((visibility("default"))) ssize_t write(int fd, const void* buf, size_t n)
{
  RT_NOTE(kRtFile);
  return gOriginal.write(fd, buf, n);
}

__attribute__((visibility("default"))) FILE* fopen(const char* path, const char* mode)
{
  RT_NOTE(kRtFile);
  return gOriginal.fopen(path, mode);
}

__attribute__((visibility("default"))) FILE* fopen64(const char* path, const char* mode)
{
  RT_NOTE(kRtFile);
  return gOriginal.fopen64(path, mode);
}

__attribute__((visibility("default"))) int fclose(FILE* f)
{
  RT_NOTE(kRtFile);
  return gOriginal.fclose(f);
}

__attribute__((visibility("default"))) size_t fread(void* buf, size_t size, size_t n, FILE* f)
{
  RT_NOTE(kRtFile);
  return gOriginal.fread(buf, size, n, f);
}

__attribute__((visibility("default"))) size_t fwrite(const void* buf, size_t size, size_t n, FILE* f)
{
  RT_NOTE(kRtFile);
  return gOriginal.fwrite(buf, size, n, f);
}

__attribute__((visibility("default"))) int fputs(const char* s, FILE* f)
{
  RT_NOTE(kRtFile);
  return gOriginal.fputs(s, f);
}

__attribute__((visibility("default"))) int puts(const char* s)
{
  RT_NOTE(kRtFile);
  return gOriginal.puts(s);
}

__attribute__((visibility("default"))) int fputc(int c, FILE* f)
{
  RT_NOTE(kRtFile);
  return gOriginal.fputc(c, f);
}

__attribute__((visibility("default"))) int fflush(FILE* f)
{
  RT_NOTE(kRtFile);
  return gOriginal.fflush(f);
}

// Counted here only when a caller uses vfprintf itself.
__attribute__((visibility("default"))) int vfprintf(FILE* f, const char* format, va_list args)
{
  RT_NOTE(kRtFile);
  return gOriginal.vfprintf(f, format, args);
}

__attribute__((visibility("default"))) int fprintf(FILE* f, const char* format, ...)
{
  // Forwards to the original vfprintf rather than this library's vfprintf wrapper, so one fprintf
  // counts once, not twice.
  RT_NOTE(kRtFile);
  va_list args;
  va_start(args, format);
  const int n = gOriginal.vfprintf(f, format, args);
  va_end(args);
  return n;
}

__attribute__((visibility("default"))) int vprintf(const char* format, va_list args)
{
  RT_NOTE(kRtFile);
  return gOriginal.vprintf(format, args);
}

__attribute__((visibility("default"))) int printf(const char* format, ...)
{
  // Forwards to the original vprintf, so a printf counts once.
  RT_NOTE(kRtFile);
  va_list args;
  va_start(args, format);
  const int n = gOriginal.vprintf(format, args);
  va_end(args);
  return n;
}

} // extern "C"

// --- C++ allocation ---

__attribute__((visibility("default"))) void* operator new(size_t size)
{
  // A size of 0 is raised to 1 so a zero-byte new still gets a real, distinct allocation. A null
  // result becomes std::bad_alloc, as a throwing new requires.
  RT_NOTE(kRtAlloc);
  if (void* p = __libc_malloc(size ? size : 1))
    return p;
  throw std::bad_alloc();
}

__attribute__((visibility("default"))) void* operator new[](size_t size)
{
  RT_NOTE(kRtAlloc);
  if (void* p = __libc_malloc(size ? size : 1))
    return p;
  throw std::bad_alloc();
}

// The nothrow form returns null on failure instead of throwing.
__attribute__((visibility("default"))) void* operator new(size_t size, const std::nothrow_t&) noexcept
{
  RT_NOTE(kRtAlloc);
  return __libc_malloc(size ? size : 1);
}

__attribute__((visibility("default"))) void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
  RT_NOTE(kRtAlloc);
  return __libc_malloc(size ? size : 1);
}

// The align_val_t value is used directly as the alignment given to the aligned entry point.
__attribute__((visibility("default"))) void* operator new(size_t size, std::align_val_t align)
{
  RT_NOTE(kRtAlloc);
  if (void* p = __libc_memalign(static_cast<size_t>(align), size ? size : 1))
    return p;
  throw std::bad_alloc();
}

__attribute__((visibility("default"))) void* operator new[](size_t size, std::align_val_t align)
{
  RT_NOTE(kRtAlloc);
  if (void* p = __libc_memalign(static_cast<size_t>(align), size ? size : 1))
    return p;
  throw std::bad_alloc();
}

// Every delete form hands the pointer to __libc_free and ignores any size or alignment argument.
// Memory from either entry point above is released the same way, and a null pointer is not
// counted.
__attribute__((visibility("default"))) void operator delete(void* p) noexcept
{
  if (p)
    RT_NOTE(kRtFree);
  __libc_free(p);
}

__attribute__((visibility("default"))) void operator delete[](void* p) noexcept
{
  if (p)
    RT_NOTE(kRtFree);
  __libc_free(p);
}

// The size argument is not needed, because the allocator finds the block's size itself.
__attribute__((visibility("default"))) void operator delete(void* p, size_t) noexcept
{
  if (p)
    RT_NOTE(kRtFree);
  __libc_free(p);
}

__attribute__((visibility("default"))) void operator delete[](void* p, size_t) noexcept
{
  if (p)
    RT_NOTE(kRtFree);
  __libc_free(p);
}

// Aligned blocks are released through the same free as unaligned ones.
__attribute__((visibility("default"))) void operator delete(void* p, std::align_val_t) noexcept
{
  if (p)
    RT_NOTE(kRtFree);
  __libc_free(p);
}

__attribute__((visibility("default"))) void operator delete[](void* p, std::align_val_t) noexcept
{
  if (p)
    RT_NOTE(kRtFree);
  __libc_free(p);
}

__attribute__((visibility("default"))) void operator delete(void* p, size_t, std::align_val_t) noexcept
{
  if (p)
    RT_NOTE(kRtFree);
  __libc_free(p);
}

__attribute__((visibility("default"))) void operator delete[](void* p, size_t, std::align_val_t) noexcept
{
  if (p)
    RT_NOTE(kRtFree);
  __libc_free(p);
}
