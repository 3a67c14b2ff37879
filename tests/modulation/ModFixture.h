#pragma once

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "CModManager.h"
#include "EngineFixture.h"

/** The engine's modulation manager over the real parameter table, with the calls the
 *  engine makes at a block start and a shorthand for the editor's slot settings. */
class ModFixture : public ::testing::Test, protected EngineFixture
{
protected:
  CModManager& mm = *ctx.modManager;

  void SetNormalized(int idx, double v) { Param(idx).SetNormalized(v); }

  /** An enabled slot in an active group, as the editor adds it, then edited. */
  void Assign(int idx, EModSource source, EModScaleMode mode, double amountL, double amountR,
              double curve = 0.5, EModCurveType type = kModCurvePower)
  {
    mm.AssignMod(idx, true, source, true, mode, 0, amountL, amountR, curve, type);
  }

  void BlockStart()
  {
    mm.ProcessModDelete();
    mm.ProcessUpdateUsingFlag();
    mm.ProcessCalcModAmountLRAll();
    mm.TakeSlots();
  }

  /** The modulated value of v, or NaN when ApplyMod reports the parameter unused
   *  (after checking that it left the value alone). */
  double Apply(int idx, double v)
  {
    const double before = v;
    if (mm.ApplyMod(idx, v))
      return v;
    EXPECT_EQ(v, before);
    return std::numeric_limits<double>::quiet_NaN();
  }

  std::vector<int> Keys(int idx)
  {
    std::vector<int> keys;
    mm.ForEachMod(idx, [&](SMod& m) { keys.push_back(m.key); });
    return keys;
  }

  std::vector<EModSource> Sources(int idx)
  {
    std::vector<EModSource> sources;
    mm.ForEachMod(idx, [&](SMod& m) { sources.push_back(m.source); });
    return sources;
  }
};
