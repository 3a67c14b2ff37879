// A user's session with the modulation panel: right-click a control, add sources, shape
// the slots with the mouse and the keyboard, hear what they do, reorder and remove them
// while the sound plays, and find them again in the next window and the next instance.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "CModManager.h"
#include "OrvoModControls.h"
#include "OrvoParams.h"
#include "PresetBarFixture.h"

using namespace iplug::igraphics;
using orvo_controls::IAssignmentControl;
using orvo_controls::IModControl;
using orvo_controls::IModSourceSymbolControl;

namespace {

constexpr IMouseMod kLeft(true);
constexpr IMouseMod kRight(false, true);
constexpr IMouseMod kCommand(true, true);
constexpr IMouseMod kCommandOption(true, true, false, false, true);
constexpr IMouseMod kOption(true, false, false, false, true);

float CX(const IControl& c) { return c.GetRECT().MW(); }
float CY(const IControl& c) { return c.GetRECT().MH(); }

} // namespace

class ModPanel : public PresetBarFixture
{
protected:
  void SetUp() override
  {
    PresetBarFixture::SetUp();
    // Without the start preset's slots: the panels here begin empty.
    Mods().DelFlagModAll();
    Block();
    ASSERT_EQ(Mods().GetModAssigned(kMasterVol), nullptr);
    ASSERT_EQ(Mods().GetModAssigned(kMasterPitch), nullptr);
  }

  CModManager& Mods() { return *plugin->modManager; }
  IAssignmentControl* Panel() { return Manager().GetAssignmentControl(); }
  IModControl& Slot(size_t k) { return *Panel()->GetSlotViews().at(k); }
  size_t ShownSlots() { return Panel() ? Panel()->GetSlotViews().size() : 0; }

  /** Right-clicks the static control of a parameter; returns the panel, if one opened. */
  IAssignmentControl* OpenPanel(int paramIdx)
  {
    IControl* control = ControlFor(paramIdx);
    EXPECT_NE(control, nullptr) << paramIdx;
    if (!control)
      return nullptr;
    UI().Click(CX(*control), CY(*control), kRight);
    UI().Tick();
    return Panel();
  }

  /** Clicks the add button and picks the source from the menu. */
  bool AddSource(const char* menuText)
  {
    IControl* add = Panel()->GetAddButton();
    UI().Click(CX(*add), CY(*add));
    const bool chosen = UI().HasMenu() && UI().ChooseMenuItem({menuText});
    if (UI().HasMenu())
      UI().DismissMenu();
    UI().Tick();
    return chosen;
  }

  std::vector<std::string> ShownSources()
  {
    std::vector<std::string> sources;
    for (IModControl* view : Panel()->GetSlotViews())
      sources.push_back(GetModSourceLabel(view->GetSlot().source.load()));
    return sources;
  }

  /** The y inside an amount slider's track where the slider takes value v. */
  static float SliderY(const IControl& slider, double v)
  {
    const IRECT track = slider.GetTargetRECT().GetPadded(-2.f);
    return track.B - static_cast<float>(v) * track.H();
  }

  /** One audio block, as the host's audio thread runs it. */
  void Block(int frames = 256)
  {
    std::vector<double> left(frames), right(frames);
    double* outputs[2] = {left.data(), right.data()};
    plugin->ProcessBlock(nullptr, outputs, frames);
  }

  static double RMS(const std::vector<double>& x)
  {
    double sum = 0.0;
    for (double v : x)
      sum += v * v;
    return std::sqrt(sum / static_cast<double>(x.size()));
  }
};

TEST_F(ModPanel, OpensForTheControlAtTheSizeOfItsKindInsideTheWindow)
{
  struct Case
  {
    int param;
    IRECT expected; // null: no panel
  };
  const Case cases[] = {
    {kOsc1Base + kOscPhaseShift, IRECT(125, 193, 389, 456)}, // 264 x 263 where it was asked for
    {kMasterPitch, IRECT(600, 358, 864, 621)},                // moved to end 10 units inside
    {kCtrlBase, IRECT(492, 463, 756, 542)},                   // a Ctrl knob: the header alone
    {kInternalSampleRate, IRECT()},                           // not assignable: nothing
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(plugin->GetParam(c.param)->GetName());
    IAssignmentControl* panel = OpenPanel(c.param);
    if (c.expected.W() == 0.f)
    {
      EXPECT_EQ(panel, nullptr);
      EXPECT_EQ(UI().NControls(), Manager().StaticControlCount());
      continue;
    }
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetRECT(), c.expected);
    EXPECT_EQ(panel->GetAddButton() != nullptr, panel->GetKind() == kModModulatable);
  }

  // The header names the parameter; the close button closes.
  OpenPanel(kMasterPitch);
  bool named = false;
  for (int i = Manager().StaticControlCount(); i < UI().NControls(); i++)
    if (auto* text = dynamic_cast<ITextControl*>(UI().GetControl(i)))
      named |= std::string(text->GetStr()) == "MasterPitch";
  EXPECT_TRUE(named);
  UI().Click(Panel()->GetRECT().R - 8.f, Panel()->GetRECT().T + 8.f);
  EXPECT_EQ(Panel(), nullptr);
  EXPECT_EQ(UI().NControls(), Manager().StaticControlCount());
}

TEST_F(ModPanel, ANewSlotIsNeutralAndItsAmountShapesTheSound)
{
  const double dry = RMS(PlayNote(*plugin));

  ASSERT_NE(OpenPanel(kMasterVol), nullptr);
  ASSERT_TRUE(AddSource("Velocity"));
  ASSERT_EQ(ShownSlots(), 1u);
  IModControl& slot = Slot(0);
  EXPECT_EQ(slot.GetSourceText().GetStr(), std::string("Velocity"));
  EXPECT_EQ(slot.GetSlot().scaleMode.load(), kModScaleRelative);
  for (int j = 0; j < IModControl::kPlotPoints; j++)
    ASSERT_EQ(slot.GetPlotData()[j].load(), 0.5) << j;
  EXPECT_EQ(slot.GetFloatStrValue(kModParamAmountL), "0.00");
  EXPECT_EQ(slot.GetFloatStrValue(kModParamAmountR), "0.00");
  EXPECT_EQ(slot.GetNoteText().GetStr(), std::string());
  EXPECT_EQ(RMS(PlayNote(*plugin)), dry) << "a neutral slot changes nothing";

  // Amount L to the bottom: at velocity 0 the volume is gone, at 100 of 127 it is
  // scaled by about 100 / 127.
  IControl& sliderL = slot.GetSlider(kModParamAmountL);
  UI().Drag(CX(sliderL), SliderY(sliderL, 0.5), CX(sliderL), SliderY(sliderL, 0.0) + 5.f);
  EXPECT_EQ(slot.GetSlot().amountL.load(), 0.0);
  UI().Tick();
  const double wet = RMS(PlayNote(*plugin));
  EXPECT_NEAR(wet / dry, 100.0 / 127.0, 0.03);

  // The group switch turns it off and on again.
  IControl* mod = Panel()->GetGroupToggle();
  UI().Click(CX(*mod), CY(*mod));
  EXPECT_EQ(mod->GetValue(), 0.0);
  EXPECT_EQ(RMS(PlayNote(*plugin)), dry);
  UI().Click(CX(*mod), CY(*mod));
  EXPECT_EQ(mod->GetValue(), 1.0);
  EXPECT_NEAR(RMS(PlayNote(*plugin)) / wet, 1.0, 1e-9);
}

TEST_F(ModPanel, TheMouseShapesAmountsAndCurve)
{
  OpenPanel(kMasterPitch);
  ASSERT_TRUE(AddSource("LFO1"));
  IModControl& slot = Slot(0);
  SMod& mod = slot.GetSlot();
  IControl& sliderR = slot.GetSlider(kModParamAmountR);
  IControl& plot = slot.GetCurvePlot();

  // A slider shows its read-out while it moves and snaps to no offset near the middle.
  UI().MouseDown(CX(sliderR), SliderY(sliderR, 0.8));
  UI().MouseMove(CX(sliderR), SliderY(sliderR, 0.9));
  EXPECT_FALSE(slot.GetReadOut(kModParamAmountR)->IsHidden());
  UI().MouseMove(CX(sliderR), SliderY(sliderR, 0.47));
  UI().MouseUp(CX(sliderR), SliderY(sliderR, 0.47));
  EXPECT_EQ(mod.amountR.load(), 0.5);
  EXPECT_TRUE(slot.GetReadOut(kModParamAmountR)->IsHidden());

  // A plain upward drag in the plot lowers L and raises R until one reaches its end.
  UI().Drag(CX(plot), CY(plot), CX(plot), CY(plot) - 20.f, 4);
  const double l = mod.amountL.load(), r = mod.amountR.load();
  EXPECT_LT(l, 0.5);
  EXPECT_GT(r, 0.5);
  EXPECT_NEAR(l + r, 1.0, 1e-9);
  UI().Drag(CX(plot), CY(plot), CX(plot), CY(plot) - 400.f, 40);
  EXPECT_TRUE(mod.amountL.load() <= 0.0 || mod.amountR.load() >= 1.0);
  EXPECT_GE(mod.amountL.load(), 0.0);
  EXPECT_LE(mod.amountR.load(), 1.0);
  EXPECT_EQ(slot.GetSlider(kModParamAmountL).GetValue(), mod.amountL.load()) << "the sliders follow";
  EXPECT_NE(slot.GetPlotData()[0].load(), slot.GetPlotData()[127].load());

  // A right-drag moves both the same way.
  UI().Click(CX(plot), CY(plot), kCommand);
  UI().Drag(CX(plot), CY(plot), CX(plot), CY(plot) - 10.f, 2, kRight);
  EXPECT_GT(mod.amountL.load(), 0.5);
  EXPECT_NEAR(mod.amountL.load(), mod.amountR.load(), 1e-9);

  // Option-drag bends the curve; the knob turns it back and forth.
  UI().Drag(CX(plot), CY(plot), CX(plot), CY(plot) - 10.f, 2, kOption);
  EXPECT_GT(mod.curve.load(), 0.5);
  EXPECT_EQ(slot.GetCurveKnob().GetValue(), mod.curve.load());
  IControl& knob = slot.GetCurveKnob();
  UI().Drag(CX(knob), CY(knob), CX(knob), CY(knob) + 60.f, 6);
  EXPECT_LT(mod.curve.load(), 0.5);
  EXPECT_NE(mod.exponent.load(), 1.0);
  const double dragged = mod.curve.load();
  UI().Wheel(CX(knob), CY(knob), 2.f);
  EXPECT_GT(mod.curve.load(), dragged) << "the wheel turns the slot's curve, not only the knob";
  EXPECT_EQ(knob.GetValue(), mod.curve.load());

  // Command-click resets the amounts; Command-Option-click the curve.
  UI().Click(CX(plot), CY(plot), kCommand);
  EXPECT_EQ(mod.amountL.load(), 0.5);
  EXPECT_EQ(mod.amountR.load(), 0.5);
  EXPECT_NE(mod.curve.load(), 0.5);
  UI().Click(CX(plot), CY(plot), kCommandOption);
  EXPECT_EQ(mod.curve.load(), 0.5);
  EXPECT_EQ(mod.exponent.load(), 1.0);

  // The toggles switch the modes.
  UI().Click(CX(slot.GetScaleToggle()), CY(slot.GetScaleToggle()));
  UI().Click(CX(slot.GetCurveTypeToggle()), CY(slot.GetCurveTypeToggle()));
  EXPECT_EQ(mod.scaleMode.load(), kModScaleAbsolute);
  EXPECT_EQ(mod.curveType.load(), kModCurveSigmoid);
}

TEST_F(ModPanel, TypedValuesAreInTheParametersUnits)
{
  plugin->GetParam(kMasterPitch)->Set(12.0);
  OpenPanel(kMasterPitch);
  ASSERT_TRUE(AddSource("Note"));
  IModControl& slot = Slot(0);
  struct Case
  {
    const IControl* control;
    const char* typed;
    const char* readOut; // as the read-out shows it afterwards
  };
  const Case cases[] = {
    {&slot.GetSlider(kModParamAmountR), "24", "24.00"},
    {&slot.GetSlider(kModParamAmountL), "-12", "-12.00"},
    {&slot.GetSlider(kModParamAmountL), "twelve", "0.00"}, // no number: no offset
    {&slot.GetCurveKnob(), "0.5", "0.50"},
    {&slot.GetCurveKnob(), "x", "0.00"}, // no number: straight
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.typed);
    const EModParamType setting = c.control == &slot.GetCurveKnob()          ? kModParamCurve
                                  : c.control == &slot.GetSlider(kModParamAmountL) ? kModParamAmountL
                                                                                     : kModParamAmountR;
    UI().DoubleClick(CX(*c.control), CY(*c.control));
    ASSERT_TRUE(UI().HasTextEntry());
    EXPECT_EQ(UI().TextEntryText(), slot.GetFloatStrValue(setting)) << "prefilled with the read-out";
    UI().CancelTextEntry();
    UI().DoubleClick(CX(*c.control), CY(*c.control));
    while (!UI().TextEntryText().empty())
      UI().KeyDown(IKeyPress("", kVK_BACK));
    UI().TypeText(c.typed);
    UI().CommitTextEntry();
    EXPECT_EQ(slot.GetFloatStrValue(setting), c.readOut);
    EXPECT_TRUE(slot.GetReadOut(setting)->IsHidden());
  }
  // The Note source tells what the amounts are at note 0 and note 127, in semitones.
  UI().Tick();
  EXPECT_EQ(slot.GetNoteText().GetStr(), std::string("(0.0 ~ 24.0)"));
}

TEST_F(ModPanel, FourSlotsAtMostCountingOneRemovedUntilTheNextBlock)
{
  OpenPanel(kMasterPitch);
  for (const char* source : {"Velocity", "ModWheel(CC01)", "PitchBend", "Ctrl1"})
    ASSERT_TRUE(AddSource(source));
  EXPECT_EQ(ShownSources(), (std::vector<std::string>{"Velocity", "ModWheel", "PitchBend", "Ctrl1"}));
  EXPECT_EQ(Panel()->GetAddButton()->GetValue(), 0.0);

  // Lifting the first does nothing; lifting the second swaps the first two cells.
  UI().Click(CX(Slot(0).GetLiftButton()), CY(Slot(0).GetLiftButton()));
  EXPECT_EQ(ShownSources()[0], "Velocity");
  UI().Click(CX(Slot(1).GetLiftButton()), CY(Slot(1).GetLiftButton()));
  EXPECT_EQ(ShownSources(), (std::vector<std::string>{"ModWheel", "Velocity", "PitchBend", "Ctrl1"}));
  Block();

  UI().Click(CX(Slot(2).GetRemoveButton()), CY(Slot(2).GetRemoveButton()));
  EXPECT_EQ(ShownSources(), (std::vector<std::string>{"ModWheel", "Velocity", "Ctrl1"}));
  EXPECT_FALSE(AddSource("Note")) << "the removed slot still counts";
  EXPECT_EQ(Panel()->GetAddButton()->GetValue(), 0.0);
  Block();
  EXPECT_TRUE(AddSource("Note"));
  EXPECT_EQ(ShownSources(), (std::vector<std::string>{"ModWheel", "Velocity", "Ctrl1", "Note"}));

  // The source menu of a slot shows its source checked and changes it.
  const IRECT& source = Slot(1).GetSourceText().GetRECT();
  UI().Click(source.MW(), source.MH());
  ASSERT_TRUE(UI().HasMenu());
  EXPECT_TRUE(UI().GetMenu()->GetItem(kModSrcVelocity)->GetChecked());
  EXPECT_FALSE(UI().ChooseMenuItem({"MPE-Glide(PitchBend)(not yet)"})) << "unfinished sources cannot be picked";
  ASSERT_TRUE(UI().ChooseMenuItem({"LFO2"}));
  UI().Tick();
  EXPECT_EQ(ShownSources()[1], "LFO2");
  EXPECT_EQ(Slot(1).GetPowerColor().A, 255 / 3) << "LFO2 is switched off: its slot shows faint";
}

TEST_F(ModPanel, DraggingThePanelMovesEverythingInIt)
{
  OpenPanel(kOsc1Base + kOscPhaseShift);
  ASSERT_TRUE(AddSource("Velocity"));
  const IRECT before = Panel()->GetRECT();
  const IRECT sliderBefore = Slot(0).GetSlider(kModParamAmountL).GetRECT();
  // The header's background, beside the name.
  UI().Drag(before.L + 150.f, before.T + 20.f, before.L + 130.f, before.T + 50.f, 4);
  EXPECT_EQ(Panel()->GetRECT(), before.GetTranslated(-20.f, 30.f));
  EXPECT_EQ(Slot(0).GetSlider(kModParamAmountL).GetRECT(), sliderBefore.GetTranslated(-20.f, 30.f));
  // A rebuild (here: a second slot) stays where the panel was moved to.
  ASSERT_TRUE(AddSource("Note"));
  EXPECT_EQ(Panel()->GetRECT(), before.GetTranslated(-20.f, 30.f));
  // A click on an empty part of the window closes it.
  UI().Click(20.f, 20.f);
  EXPECT_EQ(Panel(), nullptr);
}

TEST_F(ModPanel, SourceSymbolsShowWhichSourcesAreUsed)
{
  std::vector<IModSourceSymbolControl*> symbols;
  for (int i = 0; i < Manager().StaticControlCount(); i++)
    if (auto* symbol = dynamic_cast<IModSourceSymbolControl*>(UI().GetControl(i)))
      symbols.push_back(symbol);
  ASSERT_EQ(symbols.size(), 14u); // two envelopes, LFOs and drifts, eight Ctrl knobs
  EXPECT_EQ(symbols[0]->GetRECT(), IRECT(125, 295, 138, 308));

  // Ctrl1's square at (489, 472, 502, 485) is faint until a slot uses Ctrl1.
  const auto alphaAt = [&] {
    UI().RedrawAll();
    return UI().PixelAt(495, 478);
  };
  const IColor unused = alphaAt();
  OpenPanel(kMasterPitch);
  ASSERT_TRUE(AddSource("Ctrl1"));
  Block();
  UI().Click(20.f, 20.f);
  const IColor used = alphaAt();
  EXPECT_GT(std::abs(used.R - unused.R) + std::abs(used.G - unused.G) + std::abs(used.B - unused.B), 60);
}

TEST_F(ModPanel, APanelShowingReplacedSlotsClosesWithoutReadingThem)
{
  OpenPanel(kMasterPitch);
  ASSERT_TRUE(AddSource("Velocity"));
  ASSERT_TRUE(AddSource("Note"));
  iplug::IByteChunk chunk;
  ASSERT_TRUE(plugin->SerializeState(chunk));

  // Two loads with blocks between them (a host restoring a project twice): without the
  // panel's hold the second would free the slots it shows, and the user's next click,
  // which may come before the next frame, would write into freed memory.
  IControl& slider = Slot(1).GetSlider(kModParamAmountR);
  for (int load = 0; load < 2; load++)
  {
    ASSERT_EQ(plugin->UnserializeState(chunk, 0), chunk.Size());
    Block();
  }
  ASSERT_NE(Panel(), nullptr);
  UI().Click(CX(slider), SliderY(slider, 0.9));
  // A frame in which something else repaints too: what the panel covered is repainted.
  const IRECT covered = Panel()->GetRECT();
  Manager().GetPresetControl()->SetDirty(false);
  UI().Tick();
  const auto& repainted = UI().LastRepaintedRects();
  EXPECT_TRUE(std::any_of(repainted.begin(), repainted.end(), [&](const IRECT& r) { return r.Contains(covered); }));
  UI().Tick();
  EXPECT_EQ(Panel(), nullptr);
  EXPECT_EQ(UI().NControls(), Manager().StaticControlCount());
  // The loaded state has the two slots, in a new panel.
  OpenPanel(kMasterPitch);
  EXPECT_EQ(ShownSources(), (std::vector<std::string>{"Velocity", "Note"}));
}

TEST_F(ModPanel, EditsWhileTheSoundPlaysAreClickFreeAndKept)
{
  plugin->SetSampleRate(44100.0);
  plugin->SetBlockSize(64);
  plugin->OnReset();
  OpenPanel(kMasterVol);
  ASSERT_TRUE(AddSource("Velocity"));
  ASSERT_TRUE(AddSource("ModWheel(CC01)"));
  // The first slot halves the volume at velocity 0 and leaves it at 127.
  IControl& sliderL = Slot(0).GetSlider(kModParamAmountL);
  UI().Drag(CX(sliderL), SliderY(sliderL, 0.5), CX(sliderL), SliderY(sliderL, 0.25), 4);
  ASSERT_NEAR(Slot(0).GetSlot().amountL.load(), 0.25, 0.03);

  // The audio thread plays a held note while the user lifts and removes slots.
  plugin->ProcessMidiMsg(iplug::IMidiMsg{0, 0x90, 60, 64});
  std::vector<double> out;
  out.reserve(44100 * 4);
  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  // In real time, as a host's audio thread runs: a block of 64 frames every 1.45 ms.
  std::thread audio([&] {
    std::vector<double> left(64), right(64);
    double* outputs[2] = {left.data(), right.data()};
    const auto start = std::chrono::steady_clock::now();
    const auto period = std::chrono::microseconds(1451);
    while (!stop.load())
    {
      std::this_thread::sleep_until(start + period * blocks.load());
      plugin->ProcessBlock(nullptr, outputs, 64);
      if (out.size() + 64 <= out.capacity())
        out.insert(out.end(), left.begin(), left.end());
      blocks++;
    }
  });
  const auto waitBlocks = [&](int n) {
    const int until = blocks.load() + n;
    while (blocks.load() < until)
      std::this_thread::yield();
  };
  waitBlocks(150);
  UI().Click(CX(Slot(1).GetLiftButton()), CY(Slot(1).GetLiftButton()));
  UI().Tick();
  waitBlocks(50);
  ASSERT_EQ(ShownSources(), (std::vector<std::string>{"ModWheel", "Velocity"}));
  UI().Click(CX(Slot(1).GetRemoveButton()), CY(Slot(1).GetRemoveButton()));
  UI().Tick();
  waitBlocks(100);
  stop = true;
  audio.join();
  ASSERT_EQ(ShownSources(), (std::vector<std::string>{"ModWheel"}));

  // The removal raised the volume by about a third: smoothly. A click is a step far
  // above the tone's own steps (steady part before the edits).
  double own = 0.0, worst = 0.0;
  const size_t editsFrom = 64 * 150;
  for (size_t i = 1; i < out.size(); i++)
  {
    double& largest = i < editsFrom ? own : worst;
    largest = std::max(largest, std::fabs(out[i] - out[i - 1]));
  }
  ASSERT_GT(own, 0.001);
  EXPECT_LT(worst - own * 1.6, 0.005) << "own " << own << ", worst " << worst;

  // The next window and the next instance find the slot as it was.
  plugin->CloseWindow();
  auto* pGraphics = static_cast<IGraphicsHeadless*>(plugin->CreateEditorGraphics(true));
  plugin->AttachGraphics(pGraphics);
  static int parent = 0;
  plugin->OpenWindow(&parent);
  UI().Tick();
  OpenPanel(kMasterVol);
  EXPECT_EQ(ShownSources(), (std::vector<std::string>{"ModWheel"}));

  iplug::IByteChunk chunk;
  ASSERT_TRUE(plugin->SerializeState(chunk));
  Open();
  ASSERT_EQ(plugin->UnserializeState(chunk, 0), chunk.Size());
  OpenPanel(kMasterVol);
  EXPECT_EQ(ShownSources(), (std::vector<std::string>{"ModWheel"}));
}

TEST_F(ModPanel, OffsetsConvertBothWaysInTheParametersUnits)
{
  for (const int param : {int{kMasterPitch}, kFilter1Base + kFilterFreq, int{kMasterVol}, kLFO1Base + kLFOSpeed})
  {
    SCOPED_TRACE(plugin->GetParam(param)->GetName());
    ASSERT_NE(OpenPanel(param), nullptr);
    ASSERT_TRUE(AddSource("ModWheel(CC01)"));
    IModControl& slot = Slot(0);
    const iplug::IParam& p = *plugin->GetParam(param);

    // Relative, with the parameter at its minimum: nothing below it to take away.
    plugin->GetParam(param)->Set(p.GetMin());
    for (const double v : {0.0, 0.2, 0.49})
      EXPECT_NEAR(slot.FromNormalized(v, false), 0.0, 1e-9) << v;
    EXPECT_GT(slot.FromNormalized(1.0, false), 0.0);

    // Absolute: an amount and its offset convert into each other.
    UI().Click(CX(slot.GetScaleToggle()), CY(slot.GetScaleToggle()));
    ASSERT_EQ(slot.GetSlot().scaleMode.load(), kModScaleAbsolute);
    for (const double v : {0.0, 0.1, 0.3, 0.5, 0.65, 0.9, 1.0})
    {
      const double offset = slot.FromNormalized(v, false);
      EXPECT_EQ(offset < 0.0, v < 0.5) << v;
      EXPECT_NEAR(slot.FromNormalized(slot.ToNormalized(offset), false), offset, p.GetStep() + 1e-9) << v;
    }
    Mods().DelFlagModAll();
    Block();
    UI().Tick(); // the panel closes: its slot is gone
  }
}
