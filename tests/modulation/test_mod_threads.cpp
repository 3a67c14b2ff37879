#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

#include "ModFixture.h"

namespace {

using ModThreads = ModFixture;

// One thread edits the assignments the way the editor and a state restore do, while
// another plays the audio thread. Run under ThreadSanitizer and AddressSanitizer this
// shows that the audio thread never meets a half-built or freed node and that every
// shared field is accessed atomically.
TEST_F(ModThreads, EditsWhileTheAudioThreadApplies)
{
  std::atomic<bool> stop{false};
  std::atomic<long> blocks{0};
  std::atomic<long> nonFinite{0};
  long edits = 0;

  std::thread audio([&] {
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    while (!stop.load())
    {
      BlockStart();
      for (int sample = 0; sample < 32; ++sample)
      {
        for (double& s : mm.sourceValue)
          s = unit(rng);
        for (int p = -1; p <= kNumParams; ++p)
        {
          double v = 0.5;
          if (mm.ApplyMod(p, v) && !std::isfinite(v))
            nonFinite.fetch_add(1);
        }
      }
      blocks.fetch_add(1);
    }
  });

  std::mt19937 rng(2);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(1))
  {
    const int p = pick(kNumParams);
    switch (pick(12))
    {
    case 0:
    case 1:
    case 2:
    {
      const SModAssigned* g = mm.GetModAssigned(p);
      if (!g || g->GetSizeModListAll() < 4)
        mm.AssignMod(p, pick(4) != 0, static_cast<EModSource>(pick(kNumModSources)), pick(5) != 0,
                     static_cast<EModScaleMode>(pick(2)), pick(128), unit(rng), unit(rng), unit(rng),
                     static_cast<EModCurveType>(pick(2)));
      mm.CalcModAmountLR(p);
      break;
    }
    case 3:
    {
      // The editor keeps a slot pointer and edits it outside the walk.
      SMod* slot = nullptr;
      mm.ForEachMod(p, [&](SMod& m) { slot = &m; });
      if (slot)
        slot->UpdateParam(static_cast<EModParamType>(pick(8)), unit(rng), Param(p).GetNormalized());
      break;
    }
    case 4:
      mm.LiftUpMod(p, pick(6));
      break;
    case 5:
      mm.UnnassignMod(p, pick(6));
      break;
    case 6:
      if (SModAssigned* g = mm.GetModAssigned(p))
      {
        g->active = !g->active;
        mm.usingFlagDirty = true;
      }
      break;
    case 7:
      Param(p).SetNormalized(unit(rng));
      mm.amountDirty = true;
      break;
    case 8:
      Param(kEnv1Enable + pick(2) * kEnvStride).Set(pick(2));
      Param(kLFO1Enable + pick(2) * kLFOStride).Set(pick(2));
      mm.usingFlagDirty = true;
      break;
    case 9:
    {
      // A state save: the count and the records agree under one lock.
      auto lock = mm.LockEdits();
      int groups = 0;
      mm.ForEachGroup([&](SModAssigned& g) {
        int slots = 0;
        mm.ForEachMod(g.paramIndex, [&](SMod&) { ++slots; });
        EXPECT_EQ(slots, g.GetSizeModList());
        ++groups;
      });
      EXPECT_EQ(groups, mm.GetSizeModAssigned());
      break;
    }
    case 10:
      for (int s = 0; s < kNumModSources; ++s)
        mm.GetModUsedFlag(static_cast<EModSource>(s));
      break;
    default:
      if (pick(20) == 0)
      {
        // A state restore: everything marked, then rebuilt without host notifications.
        mm.DelFlagModAll();
        for (int i = 0; i < 20; ++i)
          mm.AssignMod(pick(kNumParams), true, static_cast<EModSource>(pick(kNumModSources)), true,
                       kModScaleAbsolute, 0, unit(rng), unit(rng), unit(rng), kModCurveSigmoid, false);
        mm.usingFlagDirty = true;
        mm.amountDirty = true;
      }
      break;
    }
    ++edits;
  }
  stop = true;
  audio.join();

  EXPECT_EQ(nonFinite.load(), 0);
  EXPECT_GT(blocks.load(), 10);
  EXPECT_GT(edits, 1000);

  mm.DelFlagModAll();
  BlockStart();
  EXPECT_EQ(mm.GetSizeModAssigned(), 0);
  for (int p = 0; p < kNumParams; ++p)
    EXPECT_EQ(mm.GetModAssigned(p), nullptr);
}

} // namespace
