#include <atomic>
#include <cmath>
#include <thread>

#include <gtest/gtest.h>

#include "FilterReference.h"

namespace {

constexpr double kPlotRate = 44100.0;
const double kLogStep = (std::log10(20000.0) - 1.0) / kFilterPlotPoints;

double PointFreq(int i)
{
  return std::pow(10.0, 1.0 + i * kLogStep);
}

/** The plotted value at frequency f, interpolated in log frequency. */
double PlotAt(const CFilterPlotter& plotter, double f)
{
  const double position = (std::log10(f) - 1.0) / kLogStep;
  const int i = static_cast<int>(position);
  const double t = position - i;
  return (1.0 - t) * plotter.plotData[i] + t * plotter.plotData[i + 1];
}

CFilterPlotter Plot(int type, int cascade, double freq, double q, double gainDb)
{
  CFilterPlotter plotter;
  plotter.SetSettings(type, cascade, freq, q, gainDb);
  plotter.Refresh();
  plotter.ProcessPlotData();
  return plotter;
}

struct SPlotCase
{
  int type;
  int cascade;
  double freq;
  double q;
  double gainDb;
};

// One unit of the plot is 24 dB; n stages plot n times the response of one, and the
// output gain of the first four types is added once.
TEST(FilterPlot, EveryPointIsTheCascadedResponseIn24DbUnits)
{
  const SPlotCase cases[] = {
    {kFilterLowpass, 0, 1000.0, 0.7071, 0.0},  {kFilterLowpass, 2, 300.0, 4.0, 6.0},
    {kFilterHighpass, 4, 5000.0, 0.5, -12.0}, {kFilterBandpass, 1, 2000.0, 8.0, 3.0},
    {kFilterNotch, 0, 700.0, 1.0, -6.0},      {kFilterLowshelf, 3, 200.0, 0.75, 12.0},
    {kFilterHighshelf, 1, 8000.0, 2.0, -9.0}, {kFilterPeaking, 4, 20000.0, 32.0, 24.0},
  };
  for (const SPlotCase& c : cases)
  {
    const CFilterPlotter plotter = Plot(c.type, c.cascade, c.freq, c.q, c.gainDb);
    const double stages = c.cascade + 1;
    const double offset = c.type <= kFilterNotch ? c.gainDb : 0.0;
    for (int i = 0; i < kFilterPlotPoints; ++i)
    {
      SCOPED_TRACE(testing::Message() << "type " << c.type << " point " << i);
      const double singleDb = ReferenceDb(c.type, PointFreq(i), c.freq, kPlotRate, c.q, c.gainDb) - offset;
      ASSERT_NEAR(plotter.plotData[i], (stages * singleDb + offset) / 24.0, 1e-6);
    }
  }
}

TEST(FilterPlot, ButterworthLowpassIsMinusThreeDbAtItsCutoff)
{
  const CFilterPlotter plotter = Plot(kFilterLowpass, 0, 1000.0, 0.7071, 0.0);
  EXPECT_NEAR(ReferenceDb(kFilterLowpass, 1000.0, 1000.0, kPlotRate, 0.7071, 0.0), -3.01, 0.01);
  EXPECT_NEAR(PlotAt(plotter, 1000.0), -0.125, 0.002);
  EXPECT_NEAR(plotter.plotData[0], 0.0, 1e-4);
}

// The audio runs the output gain once per stage; the plot shows it once.
TEST(FilterPlot, SixDbOnThreeStagesShowsTheResponseTripledPlusSixDb)
{
  const CFilterPlotter single = Plot(kFilterLowpass, 0, 1000.0, 0.75, 0.0);
  const CFilterPlotter triple = Plot(kFilterLowpass, 2, 1000.0, 0.75, 6.0);
  for (int i = 0; i < kFilterPlotPoints; ++i)
    EXPECT_NEAR(triple.plotData[i], 3.0 * single.plotData[i] + 6.0 / 24.0, 1e-12) << i;
}

// The plot computes at 44100 Hz whatever the voices run at, so a 20 kHz cut-off is
// drawn as 20 kHz even where the engine's rate would hold it lower.
TEST(FilterPlot, CoefficientsAreThoseAt44100Hz)
{
  CFilterPlotter plotter;
  plotter.SetSettings(kFilterHighpass, 1, 20000.0, 2.0, 3.0);
  plotter.Refresh();

  CFilter expected = MakeFilter(kFilterHighpass, 2.0, 3.0, 1);
  expected.CalcCoef(20000.0, kPlotRate);
  EXPECT_EQ(plotter.b0, expected.b0);
  EXPECT_EQ(plotter.a1, expected.a1);
  EXPECT_EQ(plotter.a2, expected.a2);

  CFilter at22050 = expected;
  at22050.CalcCoef(20000.0, 22050.0);
  EXPECT_NE(plotter.a1, at22050.a1);
}

// The newest voice's modulated frequency, Q and gain replace the settings until the
// next unmodulated refresh; type and cascade stay the settings'.
TEST(FilterPlot, ModulatedRefreshKeepsTypeAndCascade)
{
  CFilterPlotter plotter;
  plotter.SetSettings(kFilterPeaking, 2, 1000.0, 1.0, 6.0);
  plotter.Refresh(4000.0, 3.0, -12.0);

  CFilter modulated = MakeFilter(kFilterPeaking, 3.0, -12.0, 2);
  modulated.CalcCoef(4000.0, kPlotRate);
  EXPECT_EQ(plotter.type, kFilterPeaking);
  EXPECT_EQ(plotter.cascade, 2);
  EXPECT_EQ(plotter.b0, modulated.b0);
  EXPECT_EQ(plotter.a0, modulated.a0);

  plotter.Refresh();
  EXPECT_EQ(plotter.q, 1.0);
  EXPECT_EQ(plotter.gain, 6.0);
  CFilter settled = MakeFilter(kFilterPeaking, 1.0, 6.0, 2);
  settled.CalcCoef(1000.0, kPlotRate);
  EXPECT_EQ(plotter.b0, settled.b0);
}

// At a notch's exact centre the squared magnitude is zero or, after rounding,
// slightly negative: the plot keeps a floor there instead of -inf or NaN. The 10 Hz
// notch sits exactly on the first point.
TEST(FilterPlot, NotchCentreOnAPointStaysFinite)
{
  for (int cascade : {0, 4})
  {
    const CFilterPlotter plotter = Plot(kFilterNotch, cascade, 10.0, 0.75, 0.0);
    for (int i = 0; i < kFilterPlotPoints; ++i)
      ASSERT_TRUE(std::isfinite(plotter.plotData[i])) << i;
    EXPECT_LT(plotter.plotData[0], -5.0 * (cascade + 1));
    EXPECT_GT(plotter.plotData[0], -11.0 * (cascade + 1));
  }
}

// The plot's settings come from the parameter dispatch on another thread while the
// audio thread draws; under ThreadSanitizer this shows the hand-over is race-free.
TEST(FilterPlot, SettingsWrittenOnAnotherThread)
{
  CFilterPlotter plotter;
  std::atomic<bool> done = false;
  std::thread dispatch([&] {
    for (int i = 0; i < 2000; ++i)
      plotter.SetSettings(i % kNumFilterTypes, i % 5, 20.0 + i, 0.5 + 0.01 * i, i % 49 - 24.0);
    plotter.SetSettings(kFilterBandpass, 3, 900.0, 2.0, -3.0);
    done = true;
  });
  while (!done)
  {
    plotter.Refresh();
    plotter.ProcessPlotData();
  }
  dispatch.join();

  plotter.Refresh();
  plotter.ProcessPlotData();
  const CFilterPlotter expected = Plot(kFilterBandpass, 3, 900.0, 2.0, -3.0);
  for (int i = 0; i < kFilterPlotPoints; ++i)
    ASSERT_EQ(plotter.plotData[i], expected.plotData[i]) << i;
}

} // namespace
