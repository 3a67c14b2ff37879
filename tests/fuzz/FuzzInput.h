#pragma once

// Helpers shared by the fuzz targets: a reader that turns the fuzzer's bytes into
// choices, and the one plug-in instance the readers restore into.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

/** Takes numbers and strings from the front of a byte buffer; past the end it gives
 *  zeros and empty strings, so every input is a complete sequence of choices. */
class FuzzInput
{
public:
  FuzzInput(const uint8_t* data, size_t size)
  : mData(data)
  , mSize(size)
  {
  }

  bool Empty() const { return mPos >= mSize; }
  size_t Remaining() const { return mSize - mPos; }

  template <typename T>
  T Take()
  {
    T value{};
    const size_t n = std::min(sizeof(T), Remaining());
    std::memcpy(&value, mData + mPos, n);
    mPos += n;
    return value;
  }

  /** A value in [0, n). */
  uint32_t Below(uint32_t n) { return n == 0 ? 0 : Take<uint32_t>() % n; }

  /** Up to maxLength bytes, the length taken first. */
  std::string_view Bytes(size_t maxLength)
  {
    const size_t n = std::min<size_t>(Take<uint16_t>() % (maxLength + 1), Remaining());
    const std::string_view bytes(reinterpret_cast<const char*>(mData + mPos), n);
    mPos += n;
    return bytes;
  }

  /** Everything not taken yet. */
  std::string_view Rest()
  {
    const std::string_view bytes(reinterpret_cast<const char*>(mData + mPos), Remaining());
    mPos = mSize;
    return bytes;
  }

private:
  const uint8_t* mData;
  size_t mSize;
  size_t mPos = 0;
};
