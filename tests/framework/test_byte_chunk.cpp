/*
 * Checks how the byte chunk serialises data: values packed back to back in little-endian order,
 * reads that return the next position or -1, strings stored with a length prefix, and where a host
 * chunk's state begins.
 */
#include <gtest/gtest.h>

#include "IPlugByteChunk.h"

using iplug::IByteChunk;

TEST(ByteChunk, ValuesFollowEachOtherWithoutGapsInLittleEndian)
{
  IByteChunk chunk;
  const int32_t i = 0x01020304;
  const double d = 1.0;
  const bool b = true;
  chunk.Put(&b);
  chunk.Put(&i);
  chunk.Put(&d);
  // A bool takes one byte, so the int32 starts at offset 1 and the double at offset 5; 0x04 at
  // index 1 and 0x01 at index 4 show that the low byte comes first.
  ASSERT_EQ(chunk.Size(), 1 + 4 + 8);
  EXPECT_EQ(chunk.GetData()[1], 0x04);
  EXPECT_EQ(chunk.GetData()[4], 0x01);
  EXPECT_EQ(chunk.GetData()[12], 0x3F); // top byte of 1.0

  bool b2 = false;
  int32_t i2 = 0;
  double d2 = 0;
  int pos = chunk.Get(&b2, 0);
  // Each Get returns the position just after what it read, so the last read must end exactly at
  // Size().
  pos = chunk.Get(&i2, pos);
  pos = chunk.Get(&d2, pos);
  EXPECT_EQ(pos, chunk.Size());
  EXPECT_TRUE(b2);
  EXPECT_EQ(i2, i);
  EXPECT_EQ(d2, d);
}

TEST(ByteChunk, AShortReadFailsItAndEveryLaterRead)
{
  IByteChunk chunk;
  const int32_t i = 7;
  chunk.Put(&i);
  chunk.PutBytes("abc", 3);

  double d = 42.0;
  int pos = chunk.Get(&d, 0); // 8 bytes wanted, 7 there
  EXPECT_EQ(pos, -1);
  EXPECT_EQ(d, 42.0) << "a failed read leaves the destination alone";

  // A -1 passed back in as a position fails again, so a chain of reads only needs checking at its
  // end.
  int32_t later = 99;
  EXPECT_EQ(chunk.Get(&later, pos), -1);
  EXPECT_EQ(later, 99);
  EXPECT_EQ(chunk.Get(&later, chunk.Size()), -1);
  EXPECT_EQ(chunk.Get(&later, 4), -1) << "only 3 bytes remain";
}

TEST(ByteChunk, StringsCarryTheirLengthAndRejectLengthsBeyondTheData)
{
  IByteChunk chunk;
  chunk.PutStr("Init");
  std::string text;
  // 8 is the 4-byte length followed by the 4 characters.
  EXPECT_EQ(chunk.GetStr(text, 0), 8);
  EXPECT_EQ(text, "Init");

  IByteChunk lying;
  const int32_t hugeLength = 1 << 30;
  lying.Put(&hugeLength);
  lying.PutBytes("xy", 2);
  EXPECT_EQ(lying.GetStr(text, 0), -1);
  const int32_t negativeLength = -5;
  IByteChunk negative;
  negative.Put(&negativeLength);
  EXPECT_EQ(negative.GetStr(text, 0), -1);
}

TEST(ByteChunk, HostChunkHeaderDecidesWhereTheStateStarts)
{
  struct Case
  {
    std::vector<uint8_t> bytes;
    int expectedStart;
  };
  // Expected start: 0 when the header integer can't be read or doesn't match, -1 when it matches
  // but fewer than 8 bytes exist, otherwise 8.
  const Case cases[] = {
    {{}, 0},
    {{0x74, 0x66, 0x66}, 0},                               // too short for the header integer
    {{0x74, 0x66, 0x66, 0x70, 0x00}, -1},                  // headed but shorter than 8 bytes
    {{0x01, 0x66, 0x66, 0x70, 0x00}, 0},                   // 5 bytes without the header
    {{0x74, 0x66, 0x66, 0x70, 0, 0, 1, 0}, 8},             // the header alone
    {{0x74, 0x66, 0x66, 0x70, 0, 0, 1, 0, 1, 2, 3}, 8},
  };
  for (const Case& c : cases)
  {
    IByteChunk chunk;
    chunk.PutBytes(c.bytes.data(), static_cast<int>(c.bytes.size()));
    EXPECT_EQ(iplug::GetHostChunkStart(chunk), c.expectedStart) << "size " << c.bytes.size();
  }
}
