#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <type_traits>

namespace iplug {

/** One short MIDI event, placed inside the current block by its sample offset.
 *  Eight trivially copyable bytes, so it travels by value through the lock-free
 *  queues and the host's event lists. */
struct IMidiMsg
{
  /** The high nibble of the status byte. Bytes below 0x80 (not a status) and
   *  system messages (0xF0-0xFF) are kNone. */
  enum EStatusMsg
  {
    kNone = 0,
    kNoteOff = 8,
    kNoteOn = 9,
    kPolyAftertouch = 10,
    kControlChange = 11,
    kProgramChange = 12,
    kChannelAftertouch = 13,
    kPitchWheel = 14
  };

  int32_t offset = 0; // samples from the start of the block
  uint8_t status = 0;
  uint8_t data1 = 0;
  uint8_t data2 = 0;

  IMidiMsg() = default;

  constexpr IMidiMsg(int offsetInBlock, uint8_t statusByte, uint8_t dataByte1, uint8_t dataByte2)
  : offset(offsetInBlock)
  , status(statusByte)
  , data1(dataByte1)
  , data2(dataByte2)
  {
  }

  bool operator==(const IMidiMsg&) const = default;

  // Makers. Data values are clamped to 0..127 and the channel to its low four bits.
  static constexpr IMidiMsg MakeNoteOn(int note, int velocity, int offset = 0, int channel = 0)
  {
    return Make(kNoteOn, channel, note, velocity, offset);
  }

  static constexpr IMidiMsg MakeNoteOff(int note, int velocity, int offset = 0, int channel = 0)
  {
    return Make(kNoteOff, channel, note, velocity, offset);
  }

  static constexpr IMidiMsg MakeControlChange(int controller, int value, int offset = 0, int channel = 0)
  {
    return Make(kControlChange, channel, controller, value, offset);
  }

  static constexpr IMidiMsg MakeChannelPressure(int pressure, int offset = 0, int channel = 0)
  {
    return Make(kChannelAftertouch, channel, pressure, 0, offset);
  }

  /** bend in -1..1 (clamped; NaN gives the centre), stored as the nearest 14-bit
   *  value, so +1 becomes the top value 8191/8192. */
  static IMidiMsg MakePitchBend(double bend, int offset = 0, int channel = 0)
  {
    if (std::isnan(bend))
      bend = 0.0;
    bend = std::clamp(bend, -1.0, 1.0);
    const int value = std::clamp(static_cast<int>(std::lround(bend * 8192.0)) + 8192, 0, 16383);
    return Make(kPitchWheel, channel, value & 0x7F, value >> 7, offset);
  }

  constexpr EStatusMsg Kind() const
  {
    const int kind = status >> 4;
    return (kind >= kNoteOff && kind <= kPitchWheel) ? static_cast<EStatusMsg>(kind) : kNone;
  }

  /** The low nibble of the status byte; meaningful for channel messages only. */
  constexpr int Channel() const { return status & 0x0F; }

  // Data bytes carry seven bits. The top bit is masked off so that a malformed
  // byte from a host can never index past a 128-entry table.

  constexpr int NoteNumber() const
  {
    const EStatusMsg kind = Kind();
    return (kind == kNoteOff || kind == kNoteOn || kind == kPolyAftertouch) ? (data1 & 0x7F) : -1;
  }

  constexpr int Velocity() const
  {
    const EStatusMsg kind = Kind();
    return (kind == kNoteOff || kind == kNoteOn) ? (data2 & 0x7F) : -1;
  }

  constexpr int ControllerNumber() const { return data1 & 0x7F; }

  /** 0.0 to 1.0. */
  constexpr double ControllerValue() const { return (data2 & 0x7F) / 127.0; }

  /** 0..127 for channel aftertouch, -1 otherwise. */
  constexpr int ChannelPressure() const { return Kind() == kChannelAftertouch ? (data1 & 0x7F) : -1; }

  /** -1.0 to 8191/8192 with 0.0 at the centre; 0.0 for any other kind. */
  constexpr double PitchBend() const
  {
    if (Kind() != kPitchWheel)
      return 0.0;
    const int value = (data2 & 0x7F) * 128 + (data1 & 0x7F);
    return (value - 8192) / 8192.0;
  }

private:
  static constexpr IMidiMsg Make(EStatusMsg kind, int channel, int dataByte1, int dataByte2, int offset)
  {
    return IMidiMsg(offset, static_cast<uint8_t>((kind << 4) | (channel & 0x0F)),
                    static_cast<uint8_t>(std::clamp(dataByte1, 0, 127)),
                    static_cast<uint8_t>(std::clamp(dataByte2, 0, 127)));
  }
};

static_assert(sizeof(IMidiMsg) == 8, "IMidiMsg is copied into fixed 8-byte slots");
static_assert(std::is_trivially_copyable_v<IMidiMsg>);

/** A view of a system-exclusive message owned by someone else (the host, or a
 *  SysExData record); valid only during the call that receives it. */
struct ISysEx
{
  int32_t offset = 0; // samples from the start of the block
  const uint8_t* data = nullptr;
  int32_t size = 0;

  ISysEx() = default;

  constexpr ISysEx(int offsetInBlock, const uint8_t* bytes, int nBytes)
  : offset(offsetInBlock)
  , data(bytes)
  , size(nBytes)
  {
  }
};

/** A fixed-size copy of a system-exclusive message, for the lock-free queues. */
struct SysExData
{
  static constexpr int kMaxBytes = 512;

  int32_t offset = 0;
  int32_t size = 0;
  uint8_t data[kMaxBytes] = {};

  SysExData() = default;

  /** Copies at most kMaxBytes; a longer message is truncated, and a null source
   *  or a negative size gives an empty record. */
  SysExData(int offsetInBlock, int nBytes, const void* bytes);
};

static_assert(sizeof(SysExData) == 520, "SysExData is a fixed 520-byte record");
static_assert(std::is_trivially_copyable_v<SysExData>);

/** MIDI messages of the coming samples, kept in order of their offsets.
 *  Messages with equal offsets keep their arrival order. Storage comes in whole
 *  4096-byte pages (512 messages). No lock: one thread fills and drains it (the
 *  engine does both on the audio thread, one after the other). */
class IMidiQueue
{
public:
  static constexpr int kPageMessages = 4096 / static_cast<int>(sizeof(IMidiMsg));

  /** Capacity and growth step are size rounded up to whole pages (at least one). */
  explicit IMidiQueue(int size = kPageMessages);

  IMidiQueue(const IMidiQueue&) = delete;
  IMidiQueue& operator=(const IMidiQueue&) = delete;

  /** Audio thread. Allocates only when the queue is full and nothing at its
   *  start can be compacted away. Returns false, dropping the message, when
   *  memory cannot be had. */
  bool Add(const IMidiMsg& msg);

  /** The oldest unread message; only while Count() > 0. A reference, so that
   *  the reader can adjust it in place. */
  IMidiMsg& Peek() { return mBuf[mFront]; }
  const IMidiMsg& Peek() const { return mBuf[mFront]; }

  /** Drops the oldest unread message; nothing on an empty queue. */
  void Remove();

  int Count() const { return mBack - mFront; }
  bool Empty() const { return mBack == mFront; }

  /** Capacity in messages. */
  int Capacity() const { return mSize; }

  /** Moves the unread messages to the start of the storage. */
  void Compact();

  /** Main thread or with processing off (the engine's reset). Sets the growth
   *  step to blockSize rounded up to whole pages (at least one page) and the
   *  capacity to that, or to the pages the unread messages need if that is
   *  more. Keeps the old storage if the new one cannot be allocated. */
  void Resize(int blockSize);

  /** Drops every message; the storage stays. */
  void Clear() { mFront = mBack = 0; }

  /** Subtracts nFrames from every unread offset: the end of a block of nFrames
   *  samples, after which offsets count from the next block's start. */
  void Flush(int nFrames);

private:
  static int PagesFor(int64_t nMessages);
  bool Reallocate(int newSize);

  std::unique_ptr<IMidiMsg[]> mBuf;
  int mSize = 0;
  int mGrow = 0;
  int mFront = 0;
  int mBack = 0;
};

} // namespace iplug
