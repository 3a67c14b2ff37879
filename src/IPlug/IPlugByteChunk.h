#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace iplug {

/** A growable byte array that plain values are appended to and read back from.
 *  Values are stored as their raw little-endian bytes, one after another, with no
 *  alignment gaps. Reads thread a position through: each read returns the next
 *  position, or -1 when the value does not fit, and a read at -1 fails too, so one
 *  short read fails every later one. */
class IByteChunk
{
public:
  template <typename T>
  int Put(const T* value)
  {
    static_assert(std::is_trivially_copyable_v<T>);
    return PutBytes(value, static_cast<int>(sizeof(T)));
  }

  template <typename T>
  int Get(T* value, int startPos) const
  {
    static_assert(std::is_trivially_copyable_v<T>);
    return GetBytes(value, static_cast<int>(sizeof(T)), startPos);
  }

  /** Appends the bytes and returns the new size. */
  int PutBytes(const void* data, int size)
  {
    if (size <= 0)
      return Size();
    const size_t oldSize = mBytes.size();
    mBytes.resize(oldSize + static_cast<size_t>(size));
    std::memcpy(mBytes.data() + oldSize, data, static_cast<size_t>(size));
    return Size();
  }

  /** Copies size bytes at startPos into data; returns the position after them, or
   *  -1 (leaving data untouched) when they are not all there. */
  int GetBytes(void* data, int size, int startPos) const
  {
    if (startPos < 0 || size < 0 || static_cast<int64_t>(startPos) + size > Size())
      return -1;
    if (size > 0)
      std::memcpy(data, mBytes.data() + startPos, static_cast<size_t>(size));
    return startPos + size;
  }

  /** Appends a string as a 32-bit length and its characters (no terminator). */
  int PutStr(const char* str)
  {
    const int32_t len = str ? static_cast<int32_t>(std::strlen(str)) : 0;
    Put(&len);
    return PutBytes(str, len);
  }

  /** Reads a string written by PutStr; -1 when the length or the characters are not all there. */
  int GetStr(std::string& str, int startPos) const
  {
    int32_t len = 0;
    const int pos = Get(&len, startPos);
    if (pos < 0 || len < 0 || static_cast<size_t>(len) > mBytes.size() - static_cast<size_t>(pos))
      return -1;
    const auto first = mBytes.begin() + pos;
    str.assign(first, first + len);
    return pos + len;
  }

  int PutChunk(const IByteChunk* other) { return PutBytes(other->GetData(), other->Size()); }

  void Clear() { mBytes.clear(); }
  int Size() const { return static_cast<int>(mBytes.size()); }

  /** Sets the size; new bytes are zero. Returns the new size. */
  int Resize(int newSize)
  {
    mBytes.resize(newSize > 0 ? static_cast<size_t>(newSize) : 0u, 0);
    return Size();
  }

  uint8_t* GetData() { return mBytes.data(); }
  const uint8_t* GetData() const { return mBytes.data(); }

  bool IsEqual(const IByteChunk& other) const { return mBytes == other.mBytes; }

private:
  std::vector<uint8_t> mBytes;
};

/** The header that precedes the plug-in state in every chunk handed to a host. */
constexpr int32_t kHostChunkMagic = 0x70666674;
constexpr int32_t kHostChunkVersion = 0x00010000;

/** Where the plug-in state starts in a chunk from the host: 8 after a header,
 *  0 when there is none, -1 for a headed chunk too short to hold the header. */
inline int GetHostChunkStart(const IByteChunk& chunk)
{
  int32_t magic = 0;
  if (chunk.Get(&magic, 0) < 0 || magic != kHostChunkMagic)
    return 0;
  return chunk.Size() >= 8 ? 8 : -1;
}

} // namespace iplug
