/*
 * Keeps MIDI messages sorted by sample offset in one array whose unread part lies between mFront
 * and mBack. Add inserts in order, compacting or growing when the end is reached; Remove advances
 * mFront; Flush rebases the offsets after each block. PagesFor keeps the capacity in whole pages,
 * and Reallocate moves only the unread messages into fresh storage.
 */
#include "IPlugMidi.h"

#include <climits>
#include <cstring>
#include <new>

namespace iplug {

SysExData::SysExData(int offsetInBlock, int nBytes, const void* bytes)
: offset(offsetInBlock)
, size(bytes ? std::clamp(nBytes, 0, kMaxBytes) : 0)
{
  if (size > 0)
    std::memcpy(data, bytes, static_cast<size_t>(size));
}

IMidiQueue::IMidiQueue(int size)
{
  mGrow = PagesFor(std::max(size, 1));
  Reallocate(mGrow);
}

int IMidiQueue::PagesFor(int64_t nMessages)
{
  // Rounds up to whole pages and caps at the largest page multiple an int holds. For example, 513
  // messages give (513 + 511) / 512 = 2 pages, which is 1024 messages, and a negative count gives
  // 0.
  const int64_t pages = (std::max<int64_t>(nMessages, 0) + kPageMessages - 1) / kPageMessages;
  return static_cast<int>(std::min<int64_t>(pages * kPageMessages, INT_MAX / kPageMessages * kPageMessages));
}

bool IMidiQueue::Reallocate(int newSize)
{
  // nothrow: Add runs on the audio thread and must not throw through the host.
  std::unique_ptr<IMidiMsg[]> fresh(new (std::nothrow) IMidiMsg[static_cast<size_t>(newSize)]);
  if (!fresh)
    return false;
  std::copy(mBuf.get() + mFront, mBuf.get() + mBack, fresh.get());
  mBack -= mFront;
  mFront = 0;
  mBuf = std::move(fresh);
  mSize = newSize;
  return true;
}

bool IMidiQueue::Add(const IMidiMsg& msg)
{
  if (mBack >= mSize)
  {
    if (mFront > 0)
      Compact();
    else
    {
      if (mGrow <= 0)
        return false;
      // The next multiple of the growth step above the current capacity: with a step of 512, a
      // capacity of 1024 becomes 1536.
      const int64_t newSize = (static_cast<int64_t>(mSize) / mGrow + 1) * mGrow;
      if (newSize > INT_MAX || !Reallocate(static_cast<int>(newSize)))
        return false;
    }
  }

  int pos = mBack;
  // A message no earlier than the last one goes straight to the end, with no shifting.
  if (mBack > mFront && msg.offset < mBuf[mBack - 1].offset)
  {
    // Insert after the last unread message whose offset is not greater, so
    // equal offsets keep their arrival order.
    while (pos > mFront && mBuf[pos - 1].offset > msg.offset)
      --pos;
    // Moves the later messages one slot right; there is room because the checks above ensure mBack
    // < mSize.
    std::copy_backward(mBuf.get() + pos, mBuf.get() + mBack, mBuf.get() + mBack + 1);
  }
  mBuf[pos] = msg;
  ++mBack;
  return true;
}

void IMidiQueue::Remove()
{
  if (mFront < mBack)
    ++mFront;
}

void IMidiQueue::Compact()
{
  if (mFront == 0)
    return;
  std::copy(mBuf.get() + mFront, mBuf.get() + mBack, mBuf.get());
  mBack -= mFront;
  mFront = 0;
}

void IMidiQueue::Resize(int blockSize)
{
  Compact();
  mGrow = PagesFor(std::max(blockSize, 1));
  // Never shrinks below what the unread messages occupy: 700 unread with a block size of 64 keeps
  // 1024.
  const int newSize = std::max(mGrow, PagesFor(mBack));
  if (newSize != mSize)
    Reallocate(newSize);
}

void IMidiQueue::Flush(int nFrames)
{
  for (int i = mFront; i < mBack; ++i)
    mBuf[i].offset -= nFrames;
}

} // namespace iplug
