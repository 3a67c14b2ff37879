// Restoring thousands of cut and mutated state chunks: the reader must return a
// position inside the chunk or -1, leave only whole, valid modulation groups, and
// the engine must keep rendering finite samples. Seeded, so every run sees the same
// chunks; meant to be run under the address and undefined-behaviour sanitizers too.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <set>

#include "OrvoPlayer.h"
#include "StateChunkHelpers.h"
#include "TempDataHome.h"

namespace {

// Each iteration mutates a fresh copy of the base chunk, and the closing checks need more than a
// tenth of this count (over 1000) for each outcome.
constexpr int kIterations = 10000;

// Builds the chunk that every iteration starts from. It holds seven modulation slots on four
// parameters, three of them on filter 1's frequency, so groups with several slots are present. The
// chunk is the non-parameter state followed by the regular parameters, in the order that
// UnserializeState reads them back.
iplug::IByteChunk MakeBaseChunk(Orvo& plug)
{
  const auto slot = [](int source, int scale, int type, double l, double r, double c) {
    SlotFields s;
    s.source = source;
    s.scaleMode = scale;
    s.curveType = type;
    // The value differs with the source, so no two slots carry the same value.
    s.value = source * 3;
    s.amountL = l;
    s.amountR = r;
    s.curve = c;
    return s;
  };
  Assign(plug, kMasterVol, slot(kModSrcLFO1, 0, 0, 0.5, 1.0, 0.3));
  Assign(plug, kMasterVol, slot(kModSrcEnv2, 1, 1, 0.2, 0.7, 0.8));
  Assign(plug, kOsc1Base + kOscPitch, slot(kModSrcPitchBend, 1, 0, 0.4, 0.6, 0.5));
  Assign(plug, kFilter1Base + kFilterFreq, slot(kModSrcNote, 0, 1, 0.0, 1.0, 0.1));
  Assign(plug, kFilter1Base + kFilterFreq, slot(kModSrcCtrl2, 1, 0, 0.9, 0.1, 0.9));
  Assign(plug, kFilter1Base + kFilterFreq, slot(kModSrcDrift1, 0, 0, 0.5, 0.55, 0.5));
  Assign(plug, kLFO2Base + kLFOSpeed, slot(kModSrcVelocity, 0, 1, 0.3, 0.9, 0.6), false);
  iplug::IByteChunk chunk;
  plug.SerializeStateWithoutRegularParams(chunk, "Synth/Glass");
  plug.SerializeParams(chunk);
  return chunk;
}

void Mutate(iplug::IByteChunk& chunk, std::mt19937& rng)
{
  // Returns a uniform index in [0, n-1], or 0 when n is 0 or less. Without that guard, an empty
  // chunk would build a distribution over [0, -1], which is undefined.
  const auto pick = [&](int n) { return n > 0 ? std::uniform_int_distribution<int>(0, n - 1)(rng) : 0; };
  static const int32_t kInts[] = {0, -1, 1, 2, 4, 5, 27, 28, 127, 128, 145, 146, 1000,
                                  std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
  static const double kDoubles[] = {std::numeric_limits<double>::quiet_NaN(),
                                    std::numeric_limits<double>::infinity(),
                                    -std::numeric_limits<double>::infinity(),
                                    std::numeric_limits<double>::max(),
                                    std::numeric_limits<double>::denorm_min(),
                                    -0.0, -1.0, 2.0, 1e-300};
  // Between one and three operations are stacked, so a chunk can be both cut and corrupted.
  const int nOps = 1 + pick(3);
  for (int op = 0; op < nOps; ++op)
  {
    const int size = chunk.Size();
    // Values 0 to 4 select the cases below; 5 falls to the default, which removes bytes.
    switch (pick(6))
    {
    case 0: // cut short
      // The new size is anywhere from 0 up to the full size, so both an empty chunk and an
      // unchanged one can occur.
      chunk.Resize(pick(size + 1));
      break;
    case 1: // flip bits
      // The size > 0 check matters because pick(0) returns 0, which would index an empty buffer.
      for (int n = 1 + pick(8); n > 0 && size > 0; --n)
        chunk.GetData()[pick(size)] ^= static_cast<uint8_t>(1u << pick(8));
      break;
    case 2: // a telling integer anywhere, most often among the groups
    {
      const int32_t v = kInts[pick(static_cast<int>(std::size(kInts)))];
      // Three times in four, the write lands within the first kHeaderBytes + 400 bytes. Offsets
      // then run from 0 to limit - 4, so all four bytes stay inside. For example, a limit of 10
      // gives offsets 0 to 6, and the last byte written is at 9.
      const int limit = pick(4) ? std::min(size, kHeaderBytes + 400) : size;
      if (limit >= 4)
        std::memcpy(chunk.GetData() + pick(limit - 3), &v, 4);
      break;
    }
    case 3: // a telling double anywhere
    {
      const double v = kDoubles[pick(static_cast<int>(std::size(kDoubles)))];
      // Offsets run from 0 to size - 8, so the whole double fits.
      if (size >= 8)
        std::memcpy(chunk.GetData() + pick(size - 7), &v, 8);
      break;
    }
    case 4: // bytes inserted
    {
      iplug::IByteChunk out;
      // at can equal size, which appends the random bytes after the end.
      const int at = pick(size + 1);
      out.PutBytes(chunk.GetData(), at);
      for (int n = 1 + pick(50); n > 0; --n)
      {
        const uint8_t b = static_cast<uint8_t>(pick(256));
        out.Put(&b);
      }
      out.PutBytes(chunk.GetData() + at, size - at);
      chunk = out;
      break;
    }
    default: // bytes removed
    {
      // There is nothing to remove, and pick(size) would give offset 0 into an empty buffer.
      if (size == 0)
        break;
      const int at = pick(size);
      // The count is clamped so the removal stops at the end. With size 100, at 90 and a draw of
      // 60, n becomes min(10, 61) = 10.
      const int n = std::min(size - at, 1 + pick(60));
      iplug::IByteChunk out;
      out.PutBytes(chunk.GetData(), at);
      out.PutBytes(chunk.GetData() + at + n, size - at - n);
      chunk = out;
      break;
    }
    }
  }
}

// An ASSERT here only returns from this function, which is why the caller checks HasFatalFailure.
// A NaN amount fails as well, because both comparisons with NaN are false.
void ExpectValidGroups(Orvo& plug)
{
  std::set<int> seen;
  for (const GroupFields& g : LiveGroups(plug))
  {
    ASSERT_GE(g.paramIndex, 0);
    ASSERT_LT(g.paramIndex, kNumParams);
    ASSERT_TRUE(seen.insert(g.paramIndex).second) << "two groups for parameter " << g.paramIndex;
    ASSERT_GE(g.slots.size(), 1u);
    ASSERT_LE(g.slots.size(), 4u);
    int lastKey = -1;
    for (const SlotFields& s : g.slots)
    {
      // Keys must rise strictly, which also rejects duplicate keys. Starting from -1 requires
      // every key to be 0 or more.
      ASSERT_GT(s.key, lastKey);
      lastKey = s.key;
      ASSERT_GE(s.source, 0);
      ASSERT_LT(s.source, kNumModSources);
      ASSERT_TRUE(s.scaleMode == kModScaleRelative || s.scaleMode == kModScaleAbsolute);
      ASSERT_TRUE(s.curveType == kModCurvePower || s.curveType == kModCurveSigmoid);
      ASSERT_GE(s.value, 0);
      ASSERT_LE(s.value, 127);
      for (double v : {s.amountL, s.amountR, s.curve})
      {
        ASSERT_GE(v, 0.0);
        ASSERT_LE(v, 1.0);
      }
    }
  }
}

TEST(StateFuzz, CutAndMutatedChunksRestoreSafely)
{
  TempDataHome home;
  // A block size of 16 makes each Render(16) below exactly one block.
  OrvoPlayer player{44100.0, 16};
  // The plug is never reset, so each restore starts from whatever the previous iteration left
  // behind.
  Orvo& plug = *player.plug;
  const iplug::IByteChunk base = MakeBaseChunk(plug);

  // A fixed seed replays the same mutation sequence on every run.
  std::mt19937 rng(0x5eed);
  int complete = 0;
  int failed = 0;
  for (int it = 0; it < kIterations; ++it)
  {
    iplug::IByteChunk chunk = base;
    Mutate(chunk, rng);
    const int pos = plug.UnserializeState(chunk, 0);
    // Position 0 is rejected. A successful read must consume at least one byte and stay within the
    // chunk.
    ASSERT_TRUE(pos == -1 || (pos > 0 && pos <= chunk.Size())) << "iteration " << it << ": " << pos;
    (pos == -1 ? failed : complete)++;

    std::vector<OrvoPlayer::Event> events;
    // Every 64th iteration plays a note from 48 to 71. For example, iteration 64 gives 64 % 24 =
    // 16, which is note 64.
    if (it % 64 == 0)
      events.push_back({0, OrvoPlayer::NoteOn(48 + it % 24)});
    const auto audio = player.Render(16, events);
    for (size_t i = 0; i < audio.Size(); ++i)
      ASSERT_TRUE(std::isfinite(audio.left[i]) && std::isfinite(audio.right[i])) << "iteration " << it;
    ExpectValidGroups(plug);
    // Stops the test at the first iteration whose groups failed, and names that iteration.
    if (testing::Test::HasFatalFailure())
      FAIL() << "iteration " << it;
  }
  // Both outcomes must have been exercised in good numbers.
  EXPECT_GT(complete, kIterations / 10);
  EXPECT_GT(failed, kIterations / 10);
}

} // namespace
