/*
 * A test plug-in with five parameters and a 400 x 300 editor that opens in the headless window
 * host, and that records what a host would receive. TestPlugin's graphics factory makes an
 * IGraphicsHeadless at the requested display scale, and its optional layout function fills the
 * editor. EditorFixture passes TestEditor::Build as that layout, so the framework's controls are
 * attached and the editor keeps typed pointers to them. Gesture begin/end calls and sent
 * normalized values are appended to two vectors that tests read directly or through Count. UI() is
 * usable only after Open, because the graphics context exists only once the window is open.
 */
#pragma once

// A small plug-in with a test editor made of the framework's own controls, opened in
// the headless window host, and what a host would have seen of its gestures.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "IControls.h"
#include "IGraphicsHeadless.h"
#include "IPlugAPIBase.h"

namespace graphics_test {

using namespace iplug;
using namespace iplug::igraphics;

// The indices match the Init calls in the TestPlugin constructor, and kNumParams becomes
// config.nParams, so a new parameter goes before kNumParams and needs its own Init call.
enum EParams
{
  kGain = 0, // double 0..100
  kSteps,    // int 0..10
  kMode,     // enum of four
  kSwitch,   // bool
  kPan,      // double -1..1
  kNumParams
};

constexpr int kEditorW = 400;
constexpr int kEditorH = 300;

/** A control that fills its rectangle and counts what reaches it. */
class RecorderControl : public IControl
{
public:
  // paramIdx defaults to -1 for controls that are not tied to a parameter, such as background,
  // lower and upper.
  RecorderControl(const IRECT& bounds, const IColor& color, int paramIdx = -1)
  : IControl(bounds, paramIdx), mColor(color)
  {
  }

  void Draw(IGraphics& g) override
  {
    g.FillRect(mColor, mRECT);
    draws++;
  }
  void OnMouseDown(float x, float y, const IMouseMod& mod) override
  {
    downs++;
    // After counting, the base class still does its own handling, so the modeBox, whose prompt
    // Build enables, can react to a right click as well as count it.
    IControl::OnMouseDown(x, y, mod);
  }
  // Releases and drags are only counted and never reach the base class.
  void OnMouseUp(float, float, const IMouseMod&) override { ups++; }
  void OnMouseDrag(float, float, float, float, const IMouseMod&) override { drags++; }
  void OnMouseDblClick(float x, float y, const IMouseMod& mod) override
  {
    dblClicks++;
    // The base class's double-click handling is kept after the count.
    IControl::OnMouseDblClick(x, y, mod);
  }
  void OnMouseOver(float x, float y, const IMouseMod& mod) override
  {
    overs++;
    // The base class keeps its mouse-over state, and overs only counts when Build has enabled
    // mouse-over.
    IControl::OnMouseOver(x, y, mod);
  }
  // Wheel turns are counted only, so a wheel over a parameter-linked RecorderControl does not
  // change the parameter.
  void OnMouseWheel(float, float, const IMouseMod&, float) override { wheels++; }
  bool OnKeyDown(float, float, const IKeyPress& key) override
  {
    keys++;
    // Every key press is counted, but the key is reported as handled only when handlesKeys is set
    // and the key has a real key code.
    return handlesKeys && key.VK != kVK_NONE;
  }

  IColor mColor;
  bool handlesKeys = false;
  int draws = 0, downs = 0, ups = 0, drags = 0, dblClicks = 0, overs = 0, wheels = 0, keys = 0;
};

/** A knob that draws its value as a filled bar from the bottom. */
class BarKnob : public IKnobControlBase
{
public:
  // The prompt is enabled here so that the right-click branch in OnMouseDown can open text entry.
  BarKnob(const IRECT& bounds, int paramIdx) : IKnobControlBase(bounds, paramIdx) { mDisablePrompt = false; }

  void OnMouseDown(float x, float y, const IMouseMod& mod) override
  {
    // A right click asks for typed input instead of starting a drag.
    if (mod.R)
      PromptUserInput(0);
    else
      IKnobControlBase::OnMouseDown(x, y, mod);
  }

  void Draw(IGraphics& g) override
  {
    g.FillRect(COLOR_DARK_GRAY, mRECT);
    // The bar rises from the bottom in proportion to the value: with the knob's 20..120 bounds
    // (height 100) and a value of 0.25, top = 120 - 25 = 95, so rows 95 to 120 turn orange.
    const float top = mRECT.B - mRECT.H() * static_cast<float>(GetValue());
    g.FillRect(COLOR_ORANGE, IRECT(mRECT.L, top, mRECT.R, mRECT.B));
  }
};

/** The plug-in side: parameters, and the gestures and values a host would receive. */
class TestPlugin : public IPlugAPIBase
{
public:
  using Layout = std::function<void(IGraphics*)>;

  // With no layout the editor is empty, which is how Canvas draws with no controls in between.
  explicit TestPlugin(int displayScale = 1, Layout layout = nullptr);
  ~TestPlugin() override { CloseWindow(); }

  // Gestures go into one vector in call order as ('B', index) and ('E', index), so tests can check
  // pairing and order as well as counts.
  void BeginInformHostOfParamChange(int paramIdx) override { gestures.emplace_back('B', paramIdx); }
  void EndInformHostOfParamChange(int paramIdx) override { gestures.emplace_back('E', paramIdx); }
  void InformHostOfParamChange(int paramIdx, double normalized) override { sent.emplace_back(paramIdx, normalized); }

  IGraphicsHeadless& UI() { return *static_cast<IGraphicsHeadless*>(GetUI()); }
  /** Opens the editor and draws its first frame. */
  IGraphicsHeadless& Open();
  // For example, Gain at its default of 50 in 0..100 reads 0.5.
  double Normalized(int paramIdx) { return GetParam(paramIdx)->GetNormalized(); }
  int Count(char kind, int paramIdx) const;

  std::vector<std::pair<char, int>> gestures;
  std::vector<std::pair<int, double>> sent;

private:
  // Applied to the headless context each time the factory builds it.
  int mDisplayScale;
};

/** The test editor's controls, by what they are. */
struct TestEditor
{
  // These pointers are set by Build. The controls belong to the graphics context, so the pointers
  // are valid only while the editor is open.
  RecorderControl* background = nullptr;
  BarKnob* knob = nullptr;
  IVSliderControl* slider = nullptr;
  ITextToggleControl* toggle = nullptr;
  ITextControl* label = nullptr;
  IVButtonControl* button = nullptr;
  RecorderControl* modeBox = nullptr;
  RecorderControl* lower = nullptr;
  RecorderControl* upper = nullptr;
  // Incremented by the button's action function on each press.
  int buttonPresses = 0;

  // The knob's rectangle in editor units (60 x 100), so tests can aim gestures at it without
  // repeating the numbers.
  static constexpr float kKnobL = 20.f, kKnobT = 20.f, kKnobR = 80.f, kKnobB = 120.f;

  /** Builds the editor into the context: fonts, then the controls. */
  void Build(IGraphics* pGraphics);
};

inline TestPlugin::TestPlugin(int displayScale, Layout layout)
: IPlugAPIBase([] {
  // The Config is built in an immediately called lambda because the base class needs it in its
  // constructor call.
  Config config;
  config.nParams = kNumParams;
  config.plugHasUI = true;
  config.plugWidth = kEditorW;
  config.plugHeight = kEditorH;
  return config;
}())
, mDisplayScale(displayScale)
{
  GetParam(kGain)->InitDouble("Gain", 50.0, 0.0, 100.0, 0.1);
  GetParam(kSteps)->InitInt("Steps", 2, 0, 10);
  // Four values with a default of 1, which is "Triangle".
  GetParam(kMode)->InitEnum("Mode", 1, 4, "", IParam::kNoFlags, "", "Sine", "Triangle", "Square", "Saw");
  GetParam(kSwitch)->InitBool("Switch", false);
  GetParam(kPan)->InitDouble("Pan", 0.0, -1.0, 1.0, 0.01);
  // The factory runs when the window is opened, at 60 frames a second and scale 1, and then takes
  // the stored display scale.
  mMakeGraphicsFunc = [this] {
    auto* pGraphics = new IGraphicsHeadless(*this, kEditorW, kEditorH, 60, 1.f);
    pGraphics->SetDisplayScale(mDisplayScale);
    return pGraphics;
  };
  mLayoutFunc = std::move(layout);
}

inline IGraphicsHeadless& TestPlugin::Open()
{
  // The variable is static so that its address stays a fixed, non-null parent handle.
  static int parent = 0;
  OpenWindow(&parent);
  UI().Tick();
  return UI();
}

inline int TestPlugin::Count(char kind, int paramIdx) const
{
  int n = 0;
  for (const auto& [k, idx] : gestures)
    n += k == kind && idx == paramIdx;
  return n;
}

inline void TestEditor::Build(IGraphics* pGraphics)
{
  // The font is loaded before any control is attached, so text controls that use this font find
  // it.
  pGraphics->LoadFont("Roboto-Regular", "Roboto-Regular.ttf");
  // Mouse-over must be enabled for any overs count to move.
  pGraphics->EnableMouseOver(true);
  // Attached first and sized to the whole window, it lies beneath every later control.
  background = static_cast<RecorderControl*>(
    pGraphics->AttachControl(new RecorderControl(pGraphics->GetBounds(), COLOR_LIGHT_GRAY)));
  knob = static_cast<BarKnob*>(pGraphics->AttachControl(new BarKnob(IRECT(kKnobL, kKnobT, kKnobR, kKnobB), kGain)));
  slider = static_cast<IVSliderControl*>(
    pGraphics->AttachControl(new IVSliderControl(IRECT(100, 20, 150, 220), kPan, "Pan", DEFAULT_STYLE, true)));
  toggle = static_cast<ITextToggleControl*>(
    pGraphics->AttachControl(new ITextToggleControl(IRECT(170, 20, 250, 40), kSwitch, "off", "on")));
  label = static_cast<ITextControl*>(pGraphics->AttachControl(
    new ITextControl(IRECT(170, 50, 390, 80), "Orvo 2", IText(20.f, COLOR_BLACK), COLOR_WHITE)));
  button = static_cast<IVButtonControl*>(pGraphics->AttachControl(
    new IVButtonControl(IRECT(170, 90, 250, 120), [this](IControl* pCaller) {
      buttonPresses++;
      // After counting, the button still runs the framework's default click action.
      IControl::DefaultClickActionFunc(pCaller);
    }, "Press")));
  modeBox = static_cast<RecorderControl*>(
    pGraphics->AttachControl(new RecorderControl(IRECT(170, 130, 250, 150), COLOR_BLUE, kMode)));
  // RecorderControl never enables its prompt itself, so modeBox needs this for a right click to
  // prompt for Mode.
  modeBox->DisablePrompt(false);
  lower = static_cast<RecorderControl*>(pGraphics->AttachControl(new RecorderControl(IRECT(270, 130, 350, 210), COLOR_GREEN)));
  // Upper overlaps lower over 300..350 x 160..210, and because it is attached later it is drawn
  // over lower there.
  upper = static_cast<RecorderControl*>(pGraphics->AttachControl(new RecorderControl(IRECT(300, 160, 380, 240), COLOR_RED)));
}

/** A plug-in whose editor is the test editor. */
struct EditorFixture : ::testing::Test
{
  TestEditor editor;
  std::unique_ptr<TestPlugin> plugin;

  void OpenAt(int displayScale)
  {
    // The lambda captures this so that Build writes the control pointers into this fixture's
    // editor.
    plugin = std::make_unique<TestPlugin>(displayScale, [this](IGraphics* g) { editor.Build(g); });
    plugin->Open();
  }
  // Each test starts at display scale 1. OpenAt can be called again to replace the plug-in with
  // one at another scale.
  void SetUp() override { OpenAt(1); }
  IGraphicsHeadless& UI() { return plugin->UI(); }
};

} // namespace graphics_test
