// The plots follow the sound: a change of an oscillator's type, a filter's cutoff, an
// envelope's attack or an LFO's shape changes its picture; a modulated cutoff moves the
// filter plot while a note is held; with nothing changing nothing is repainted.

#include <vector>

#include "CModManager.h"
#include "OrvoEditorFixture.h"
#include "OrvoParams.h"

using namespace iplug::igraphics;

namespace {

constexpr int kBlock = 256;

/** The pixels of a rectangle of the editor (units), for comparing pictures. */
std::vector<uint32_t> Pixels(IGraphicsHeadless& ui, const IRECT& r)
{
  std::vector<uint32_t> pixels;
  const float scale = ui.GetBackingPixelScale();
  for (int y = static_cast<int>(r.T * scale); y < static_cast<int>(r.B * scale); y++)
    for (int x = static_cast<int>(r.L * scale); x < static_cast<int>(r.R * scale); x++)
    {
      const IColor c = ui.PixelAt(x, y);
      pixels.push_back(static_cast<uint32_t>(c.A << 24 | c.R << 16 | c.G << 8 | c.B));
    }
  return pixels;
}

} // namespace

class PlotTest : public OrvoEditorFixture
{
protected:
  void SetUp() override
  {
    OrvoEditorFixture::SetUp();
    plugin->SetSampleRate(48000.0);
    plugin->SetBlockSize(kBlock);
    plugin->OnReset();
    Process(4);
    UI().Tick();
  }

  /** Audio blocks on this thread, as the host's audio thread would run them. */
  void Process(int blocks)
  {
    std::vector<double> left(kBlock), right(kBlock);
    double* outputs[2] = {left.data(), right.data()};
    for (int b = 0; b < blocks; b++)
      plugin->ProcessBlock(nullptr, outputs, kBlock);
  }

  /** A parameter changed as the host's automation does. */
  void Set(int param, double plain)
  {
    plugin->GetParam(param)->Set(plain);
    plugin->OnParamChange(param, iplug::kHost, -1);
  }

  void NoteOn(int note)
  {
    plugin->ProcessMidiMsg(iplug::IMidiMsg::MakeNoteOn(note, 100, 0));
  }
};

TEST_F(PlotTest, EachPlotFollowsItsModulesSettings)
{
  struct Case
  {
    const char* what;
    int param;
    double plain;
    IRECT plot;
  };
  const Case cases[] = {
    {"oscillator type", kOsc1Type, 2, IRECT(133, 92, 255, 158)},
    {"filter cutoff", kFilter1Base + kFilterFreq, 300.0, IRECT(570, 317, 679, 360)},
    {"envelope attack", kEnv1Base + kEnvAttackTime, 2000.0, IRECT(125, 318, 225, 361)},
    {"LFO shape", kLFO1Base + kLFOShape1Amount, 0.9, IRECT(292, 317, 370, 360)},
  };
  Set(kFilter1Base + kFilterEnable, 1);
  Process(2);
  UI().Tick();
  for (const Case& c : cases)
  {
    const auto before = Pixels(UI(), c.plot);
    Set(c.param, c.plain);
    Process(2);
    ASSERT_TRUE(UI().Tick()) << c.what;
    bool repainted = false;
    for (const IRECT& r : UI().LastRepaintedRects())
      repainted |= r.Intersects(c.plot);
    EXPECT_TRUE(repainted) << c.what;
    EXPECT_NE(Pixels(UI(), c.plot), before) << c.what << ": the picture changes";
  }
}

TEST_F(PlotTest, AModulatedCutoffMovesTheFilterPlotWhileANoteIsHeld)
{
  Set(kFilter1Base + kFilterEnable, 1);
  Set(kLFO1Base + kLFOEnable, 1);
  Set(kLFO1Base + kLFOSpeed, 2.0);
  plugin->modManager->AssignMod(kFilter1Base + kFilterFreq, true, kModSrcLFO1, true, kModScaleRelative, 0, 0.2, 0.8,
                                0.5, kModCurvePower);
  NoteOn(60);
  Process(4);
  UI().Tick();
  const IRECT plot(570, 317, 679, 360);
  std::vector<std::vector<uint32_t>> frames;
  for (int frame = 0; frame < 6; frame++)
  {
    Process(8); // about 43 ms of audio per frame
    UI().Tick();
    frames.push_back(Pixels(UI(), plot));
  }
  int changes = 0;
  for (size_t i = 1; i < frames.size(); i++)
    changes += frames[i] != frames[i - 1];
  EXPECT_GE(changes, 3) << "the plot moves between redraws";
}

TEST_F(PlotTest, WithNothingChangingNothingIsRepainted)
{
  Process(4);
  UI().Tick();
  for (int frame = 0; frame < 5; frame++)
  {
    Process(4);
    EXPECT_FALSE(UI().Tick()) << "frame " << frame;
  }
}
