// The state as the host stores it: effGetChunk and effSetChunk.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "VstHost.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The eight bytes that the plug-in's chunks begin with. Tests compare against them and strip them
// by that count of 8.
const Bytes kHeader = {0x74, 0x66, 0x66, 0x70, 0x00, 0x00, 0x01, 0x00};

// Copies the chunk that effGetChunk points to, because that memory belongs to the plug-in. A size
// of 0 or less, or a null pointer, gives an empty vector. Index 0 asks for the bank and index 1
// for the program.
Bytes GetChunk(TestHost& host, VstInt32 index = 0)
{
  void* data = nullptr;
  const VstIntPtr size = host.Dispatch(effGetChunk, index, 0, &data);
  if (size <= 0 || !data)
    return {};
  const auto* bytes = static_cast<const uint8_t*>(data);
  return Bytes(bytes, bytes + size);
}

// The size travels in value and the data in ptr. An empty chunk is sent as a null pointer. The
// return is the plug-in's answer: 1 when it loads the chunk, 0 when it refuses it.
VstIntPtr SetChunk(TestHost& host, const Bytes& chunk, VstInt32 index = 0)
{
  Bytes copy = chunk; // the host's own memory, which the plug-in must not keep
  return host.Dispatch(effSetChunk, index, static_cast<VstIntPtr>(copy.size()), copy.empty() ? nullptr : copy.data());
}

// Reads the normalised values of all 146 parameters, indices 0 to 145. Comparing two of these
// vectors compares two whole states.
std::vector<float> AllParams(const TestHost& host)
{
  std::vector<float> values;
  for (int i = 0; i < 146; ++i)
    values.push_back(host.Get(i));
  return values;
}

/** Moves every parameter away from where it is. */
void ChangeAll(TestHost& host)
{
  // A value below 0.5 becomes 0.9 and any other becomes 0.1, so each requested value crosses to
  // the other side of 0.5.
  for (int i = 0; i < 146; ++i)
    host.Set(i, host.Get(i) < 0.5f ? 0.9f : 0.1f);
}

/** A state with values other than the defaults. */
Bytes SomeState(TestHost& host)
{
  // Indices 0, 3, 6 and so on up to 144 get 0.37. Index 8 then gets 0.8, and the chunk is taken
  // after all the changes.
  for (int i = 0; i < 146; i += 3)
    host.Set(i, 0.37f);
  host.Set(8, 0.8f);
  return GetChunk(host);
}

} // namespace

TEST(Vst2Chunks, HeaderThenStateForBankAndProgramAlike)
{
  OrvoHost host;
  const Bytes bank = GetChunk(host, 0);
  const Bytes program = GetChunk(host, 1);
  // The chunk must be longer than the header plus 8 bytes for each of the 146 parameters.
  ASSERT_GT(bank.size(), kHeader.size() + 146 * 8);
  EXPECT_EQ(Bytes(bank.begin(), bank.begin() + 8), kHeader);
  EXPECT_EQ(bank, program);
  // When there is no place to write the pointer, effGetChunk answers 0.
  EXPECT_EQ(host.Dispatch(effGetChunk, 0, 0, nullptr), 0);
}

TEST(Vst2Chunks, RoundTripRestoresEveryParameter)
{
  OrvoHost host;
  const Bytes chunk = SomeState(host);
  const std::vector<float> saved = AllParams(host);

  ChangeAll(host);
  ASSERT_NE(AllParams(host), saved);
  EXPECT_EQ(SetChunk(host, chunk), 1);
  EXPECT_EQ(AllParams(host), saved);

  // Into a fresh instance, as when a project is reopened.
  OrvoHost other;
  EXPECT_EQ(SetChunk(other, chunk), 1);
  EXPECT_EQ(AllParams(other), saved);
  // Read back from the fresh instance, the chunk matches the saved one byte for byte.
  EXPECT_EQ(GetChunk(other), chunk);
}

TEST(Vst2Chunks, HostMayHandBackThePluginsOwnBuffer)
{
  OrvoHost host;
  const Bytes defaults = GetChunk(host);
  SomeState(host);
  const std::vector<float> saved = AllParams(host);
  void* data = nullptr;
  const VstIntPtr size = host.Dispatch(effGetChunk, 0, 0, &data);
  // A copy of the bytes that were handed out, used later to check that loading another state
  // leaves them alone.
  const Bytes handedOut(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  ChangeAll(host);
  // This loads straight from the buffer the plug-in itself handed out, not from a copy the host
  // made.
  EXPECT_EQ(host.Dispatch(effSetChunk, 0, size, data), 1);
  EXPECT_EQ(AllParams(host), saved);

  // Loading another state leaves the buffer the host holds as it was.
  EXPECT_EQ(SetChunk(host, defaults), 1);
  EXPECT_NE(AllParams(host), saved);
  // The bytes behind the old pointer still match the copy, even after a different state was
  // loaded.
  EXPECT_EQ(Bytes(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size), handedOut);
}

TEST(Vst2Chunks, ChunkWithoutHeaderIsReadFromTheStart)
{
  OrvoHost host;
  const Bytes chunk = SomeState(host);
  const std::vector<float> saved = AllParams(host);
  ChangeAll(host);
  // The first 8 bytes are dropped, so the state begins at byte 0.
  EXPECT_EQ(SetChunk(host, Bytes(chunk.begin() + 8, chunk.end())), 1);
  EXPECT_EQ(AllParams(host), saved);
}

TEST(Vst2Chunks, TrailingBytesAfterTheStateAreIgnored)
{
  OrvoHost host;
  Bytes chunk = SomeState(host);
  const std::vector<float> saved = AllParams(host);
  ChangeAll(host);
  // Adds 16 MiB (16u << 20, which is 16 × 1,048,576 bytes) of 0xAB after the state.
  chunk.resize(chunk.size() + (16u << 20), 0xAB);
  EXPECT_EQ(SetChunk(host, chunk), 1);
  EXPECT_EQ(AllParams(host), saved);
}

TEST(Vst2Chunks, ShortChunkFailsButKeepsWhatWasRead)
{
  OrvoHost host;
  Bytes chunk = SomeState(host);
  const std::vector<float> saved = AllParams(host);
  ChangeAll(host);
  chunk.erase(chunk.end() - 8, chunk.end()); // the last parameter's value is missing
  EXPECT_EQ(SetChunk(host, chunk), 0);
  const std::vector<float> now = AllParams(host);
  // The load answers 0, yet the first 145 values are already those of the saved state. Only the
  // last value is left out of the comparison.
  EXPECT_EQ(std::vector<float>(now.begin(), now.end() - 1), std::vector<float>(saved.begin(), saved.end() - 1));
}

TEST(Vst2Chunks, UnreadableChunksAreRefused)
{
  OrvoHost host;
  const Bytes headerOnly(kHeader.begin(), kHeader.begin() + 4);
  const Bytes headedFive = {0x74, 0x66, 0x66, 0x70, 0x00};
  const Bytes three = {1, 2, 3};
  const Bytes header = kHeader;
  // The empty chunk, the first 4 header bytes, those 4 bytes plus one more, 3 loose bytes and the
  // bare 8-byte header are all refused.
  for (const Bytes& chunk : {Bytes{}, headerOnly, headedFive, three, header})
    EXPECT_EQ(SetChunk(host, chunk), 0) << chunk.size() << " bytes";

  uint8_t byte = 0;
  // Refused in turn: a size of 100 with a null pointer, a negative size, and a size of 2^40 with
  // only one byte behind the pointer.
  EXPECT_EQ(host.Dispatch(effSetChunk, 0, 100, nullptr), 0);
  EXPECT_EQ(host.Dispatch(effSetChunk, 0, -1, &byte), 0);
  EXPECT_EQ(host.Dispatch(effSetChunk, 0, static_cast<VstIntPtr>(1) << 40, &byte), 0);

  // The instance is still whole.
  EXPECT_GT(GetChunk(host).size(), 146u * 8);
  host.SendMidi({{0x90, 60, 100, 0}});
  EXPECT_GT(host.Render(1024).Peak(), 0.0);
}

TEST(Vst2Chunks, RandomBytesNeverBreakTheInstance)
{
  OrvoHost host;
  // The fixed seed 7 feeds the same bytes on every run.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> byte(0, 255);
  for (size_t size : {9u, 100u, 1200u, 5000u, 65536u})
  {
    Bytes chunk = kHeader;
    while (chunk.size() < size)
      chunk.push_back(static_cast<uint8_t>(byte(random)));
    // The answer is not checked here; only that every value stays within 0 to 1.
    SetChunk(host, chunk);
    for (float v : AllParams(host))
      ASSERT_TRUE(v >= 0.f && v <= 1.f);
  }
  host.SendMidi({{0x90, 60, 100, 0}});
  const TestHost::Audio audio = host.Render(2048);
  for (float s : audio.left)
    ASSERT_TRUE(std::isfinite(s));
}
