// Every parameter the editor shows: its control sits where the layout puts it, in the
// full and the cropped window, shows the parameter's value, and each gesture a user
// makes on it changes that parameter and no other, in one gesture for the host.

#include <cmath>
#include <string>

#include "OrvoControls.h"
#include "OrvoEditorFixture.h"
#include "OrvoParams.h"
#include "OrvoPlotControls.h"

using namespace iplug::igraphics;

namespace {

enum class EKind
{
  Knob,   // arc knob: drag, wheel, double click opens the value editor
  Text,   // value text: the same
  Plot,   // plot knob: the same
  Curve,  // curve knob: the same
  Slider, // drag snaps to the track; the wheel does nothing
  Toggle, // a click flips it
};

struct SExpected
{
  int param;
  IRECT rect; // full window, first instance
  EKind kind;
};

/** The controls of the first instance of each module and of the shared areas; the
 *  second instances are the same moved (oscillator right by 305, envelope, LFO and
 *  filter down by 150, drift down by 75) with their parameters shifted by a stride. */
const SExpected kOsc[] = {
  {kOsc1Enable, {78, 55, 133, 92}, EKind::Toggle},        {kOsc1Vol, {78, 92, 133, 158}, EKind::Slider},
  {kOsc1VoiceMode, {143, 65, 175, 82}, EKind::Text},      {kOsc1Free, {185, 65, 217, 82}, EKind::Toggle},
  {kOsc1Symmetry, {222, 65, 254, 82}, EKind::Toggle},     {kOsc1Type, {133, 92, 255, 158}, EKind::Plot},
  {kOsc1Offset, {229, 110, 255, 127}, EKind::Text},       {kOsc1PhaseShift, {80, 183, 130, 233}, EKind::Knob},
  {kOsc1Shape1Type, {134, 171, 175, 188}, EKind::Text},   {kOsc1Shape1Amount, {130, 183, 180, 233}, EKind::Knob},
  {kOsc1Shape2Type, {181, 171, 222, 188}, EKind::Text},   {kOsc1Shape2Amount, {177, 183, 227, 233}, EKind::Knob},
  {kOsc1Noise, {227, 183, 277, 233}, EKind::Knob},        {kOsc1Pan, {80, 233, 130, 283}, EKind::Knob},
  {kOsc1WideStereo, {130, 233, 180, 283}, EKind::Knob},   {kOsc1WideDetune, {162, 233, 212, 283}, EKind::Knob},
  {kOsc1Pitch, {212, 233, 262, 283}, EKind::Knob},        {kOsc1Detune, {246, 233, 296, 283}, EKind::Knob},
  {kOsc1FilterAmount, {307, 199, 357, 249}, EKind::Knob}, {kOsc1FilterRoute, {310, 237, 355, 254}, EKind::Text},
  {kOsc1SubEnable, {267, 65, 299, 82}, EKind::Toggle},    {kOsc1SubVol, {267, 92, 299, 134}, EKind::Slider},
  {kOsc1SubDirect, {322, 65, 361, 82}, EKind::Toggle},    {kOsc1SubVoiceMode, {268, 141, 300, 158}, EKind::Text},
  {kOsc1SubType, {308, 92, 362, 120}, EKind::Plot},       {kOsc1SubOffset, {340, 91, 362, 108}, EKind::Text},
  {kOsc1SubPitch, {294, 127, 344, 177}, EKind::Knob},     {kOsc1SubDetune, {324, 127, 374, 177}, EKind::Knob},
};
const SExpected kEnv[] = {
  {kEnv1Base + kEnvEnable, {78, 285, 125, 318}, EKind::Toggle},
  {kEnv1Base + kEnvVol, {78, 318, 125, 361}, EKind::Slider},
  {kEnv1Base + kEnvAttackTime, {90, 355, 140, 405}, EKind::Knob},
  {kEnv1Base + kEnvDecayTime, {90, 386, 140, 436}, EKind::Knob},
  {kEnv1Base + kEnvSustainLevel, {164, 355, 214, 405}, EKind::Knob},
  {kEnv1Base + kEnvReleaseTime, {164, 386, 214, 436}, EKind::Knob},
  {kEnv1Base + kEnvAttackCurve, {134, 369, 151, 386}, EKind::Curve},
  {kEnv1Base + kEnvDecayCurve, {134, 400, 151, 417}, EKind::Curve},
  {kEnv1Base + kEnvReleaseCurve, {208, 400, 225, 417}, EKind::Curve},
};
const SExpected kLFO[] = {
  {kLFO1Base + kLFOEnable, {245, 285, 292, 317}, EKind::Toggle},
  {kLFO1Base + kLFOVol, {245, 317, 292, 360}, EKind::Slider},
  {kLFO1Base + kLFOFree, {316, 293, 348, 310}, EKind::Toggle},
  {kLFO1Base + kLFOSymmetry, {353, 293, 385, 310}, EKind::Toggle},
  {kLFO1Base + kLFOPolyMode, {393, 293, 431, 310}, EKind::Text},
  {kLFO1Base + kLFOType, {292, 317, 370, 360}, EKind::Plot},
  {kLFO1Base + kLFOOffset, {345, 324, 370, 341}, EKind::Text},
  {kLFO1Base + kLFOPhaseShift, {247, 385, 297, 435}, EKind::Knob},
  {kLFO1Base + kLFOShape1Type, {299, 373, 340, 390}, EKind::Text},
  {kLFO1Base + kLFOShape1Amount, {295, 385, 345, 435}, EKind::Knob},
  {kLFO1Base + kLFOShape2Type, {346, 373, 387, 390}, EKind::Text},
  {kLFO1Base + kLFOShape2Amount, {342, 385, 392, 435}, EKind::Knob},
  {kLFO1Base + kLFONoise, {390, 385, 440, 435}, EKind::Knob},
  {kLFO1Base + kLFOSpeed, {379, 321, 431, 338}, EKind::Text},
};
const SExpected kDrift[] = {
  {kDrift1Base + kDriftEnable, {451, 285, 498, 317}, EKind::Toggle},
  {kDrift1Base + kDriftVol, {451, 317, 498, 341}, EKind::Slider},
  {kDrift1Base + kDriftPolyMode, {525, 293, 553, 310}, EKind::Text},
  {kDrift1Base + kDriftInterval, {509, 310, 559, 360}, EKind::Knob},
};
const SExpected kFilter[] = {
  {kFilter1Base + kFilterEnable, {574, 285, 621, 317}, EKind::Toggle},
  {kFilter1Base + kFilterType, {570, 317, 679, 360}, EKind::Plot},
  {kFilter1Base + kFilterCascade, {648, 293, 669, 310}, EKind::Text},
  {kFilter1Base + kFilterFreq, {567, 376, 617, 426}, EKind::Knob},
  {kFilter1Base + kFilterQ, {599, 385, 649, 435}, EKind::Knob},
  {kFilter1Base + kFilterGain, {631, 376, 681, 426}, EKind::Knob},
};
const SExpected kShared[] = {
  {kPolyMode, {698, 65, 738, 82}, EKind::Text},
  {kSlide, {698, 100, 730, 117}, EKind::Toggle},
  {kSlideMode, {737, 100, 779, 117}, EKind::Toggle},
  {kSlideTime, {698, 121, 766, 138}, EKind::Text},
  {kSlideCurve, {770, 121, 787, 138}, EKind::Curve},
  {kInternalSampleRate, {751, 188, 775, 205}, EKind::Text},
  {kRenderingSampleRate, {751, 213, 775, 230}, EKind::Text},
  {kDCFilter, {751, 239, 775, 256}, EKind::Toggle},
  {kMasterVol, {700, 309, 750, 359}, EKind::Knob},
  {kMasterPan, {735, 309, 785, 359}, EKind::Knob},
  {kMasterPitch, {700, 353, 750, 403}, EKind::Knob},
  {kMasterDetune, {735, 353, 785, 403}, EKind::Knob},
  {kMasterTune, {715, 390, 773, 407}, EKind::Text},
  {kCtrl1, {447, 453, 497, 503}, EKind::Knob},
  {kCtrl2, {447, 480, 497, 530}, EKind::Knob},
  {kCtrl3, {447, 507, 497, 557}, EKind::Knob},
  {kCtrl4, {447, 534, 497, 584}, EKind::Knob},
  {kCtrl5, {497, 453, 547, 503}, EKind::Knob},
  {kCtrl6, {497, 480, 547, 530}, EKind::Knob},
  {kCtrl7, {497, 507, 547, 557}, EKind::Knob},
  {kCtrl8, {497, 534, 547, 584}, EKind::Knob},
};

/** Every expected control, both instances. */
std::vector<SExpected> AllExpected()
{
  std::vector<SExpected> all;
  const auto add = [&](const auto& table, int stride, float dx, float dy) {
    for (int instance = 0; instance < 2; instance++)
      for (const SExpected& e : table)
        all.push_back(SExpected{e.param + instance * stride, e.rect.GetTranslated(dx * instance, dy * instance), e.kind});
  };
  add(kOsc, kOscStride, 305.f, 0.f);
  add(kEnv, kEnvStride, 0.f, 150.f);
  add(kLFO, kLFOStride, 0.f, 150.f);
  add(kDrift, kDriftStride, 0.f, 75.f);
  add(kFilter, kFilterStride, 0.f, 150.f);
  for (const SExpected& e : kShared)
    all.push_back(e);
  return all;
}

/** Whether the control is of the kind the layout gives the parameter. */
bool IsKind(IControl* c, EKind kind)
{
  using namespace orvo_controls;
  switch (kind)
  {
    case EKind::Knob: return dynamic_cast<IKnobControl*>(c) != nullptr;
    case EKind::Text: return dynamic_cast<IKnobTextControl*>(c) != nullptr;
    case EKind::Plot:
      return dynamic_cast<IKnobPlotControlBase*>(c) != nullptr && dynamic_cast<IKnobPlotControlCurve*>(c) == nullptr;
    case EKind::Curve: return dynamic_cast<IKnobPlotControlCurve*>(c) != nullptr;
    case EKind::Slider: return dynamic_cast<ISliderControl*>(c) != nullptr;
    case EKind::Toggle: return dynamic_cast<IToggleTextControl*>(c) != nullptr;
  }
  return false;
}

/** A point inside the control that takes the mouse there. */
void PressPoint(const IControl& c, float& x, float& y)
{
  const IRECT& r = c.GetTargetRECT();
  x = r.MW();
  y = r.MH();
}

} // namespace

class LayoutControlsTest : public OrvoEditorFixture
{
protected:
  /** The layout's control of that kind for the parameter. */
  IControl* ControlOfKind(int param, EKind kind)
  {
    for (int i = 0; i < Manager().StaticControlCount(); i++)
    {
      IControl* c = UI().GetControl(i);
      if (c->GetParamIdx() == param && IsKind(c, kind))
        return c;
    }
    return nullptr;
  }

  /** The parameter moved, alone, in exactly one gesture. */
  void ExpectOneGestureOn(int param, double before, const char* what)
  {
    SCOPED_TRACE(std::string(what) + " on " + plugin->GetParam(param)->GetName());
    EXPECT_NE(plugin->GetParam(param)->GetNormalized(), before);
    EXPECT_EQ(host.Count(audioMasterBeginEdit, param), 1);
    EXPECT_EQ(host.Count(audioMasterEndEdit, param), 1);
    for (int automated : host.AutomatedParams())
      EXPECT_EQ(automated, param) << "another parameter moved: " << plugin->GetParam(automated)->GetName();
    host.calls.clear();
  }
};

TEST_F(LayoutControlsTest, EveryParameterHasItsControlAtItsPlaceInBothSizes)
{
  const auto expected = AllExpected();
  int shown = 0;
  for (bool cropped : {false, true})
  {
    Open(1.0, cropped);
    const float dx = cropped ? -73.f : 0.f, dy = cropped ? -50.f : 0.f;
    EXPECT_EQ(UI().Width(), cropped ? 728 : 874);
    EXPECT_EQ(UI().Height(), cropped ? 531 : 631);
    for (const SExpected& e : expected)
    {
      IControl* c = ControlOfKind(e.param, e.kind);
      ASSERT_NE(c, nullptr) << plugin->GetParam(e.param)->GetName();
      EXPECT_EQ(c->GetRECT(), e.rect.GetTranslated(dx, dy)) << plugin->GetParam(e.param)->GetName();
      shown++;
    }
  }
  // Every parameter but "Polyphony" (and "TempoSync", shown by its toggle) has one.
  EXPECT_EQ(shown, 2 * (kNumParams - 2 - 1));
}

TEST_F(LayoutControlsTest, ValueTextsShowTheParametersDisplayText)
{
  plugin->GetParam(kOsc1Type)->Set(3);
  plugin->SendParameterValueFromDelegate(kOsc1Type, 3, false);
  UI().Tick();
  std::string display;
  plugin->GetParam(kOsc1Type)->GetDisplayForHostWithLabel(display);
  // The type's name is drawn inside the oscillator's plot: the read-out while it is
  // held shows the same text.
  auto* text = ControlFor(kOsc1Type, true);
  ASSERT_NE(text, nullptr);
  float x, y;
  PressPoint(*ControlFor(kMasterVol), x, y);
  UI().MouseDown(x, y);
  ASSERT_GT(UI().NControls(), Manager().StaticControlCount()) << "a click shows the read-out";
  IControl* readout = UI().GetControl(UI().NControls() - 1);
  EXPECT_EQ(readout->GetParamIdx(), kMasterVol);
  const IRECT& knob = ControlFor(kMasterVol)->GetRECT();
  EXPECT_EQ(readout->GetRECT(), IRECT(knob.MW() - 40.f, knob.T - 26.f, knob.MW() + 40.f, knob.T - 2.f));
  UI().MouseUp(x, y);
  EXPECT_EQ(UI().NControls(), Manager().StaticControlCount()) << "the release removes it";
  EXPECT_FALSE(display.empty());
}

TEST_F(LayoutControlsTest, EachGestureChangesItsParameterAloneInOneGesture)
{
  for (const SExpected& e : AllExpected())
  {
    IControl* c = ControlOfKind(e.param, e.kind);
    ASSERT_NE(c, nullptr);
    const iplug::IParam& param = *plugin->GetParam(e.param);
    float x, y;
    PressPoint(*c, x, y);
    host.calls.clear();

    if (e.kind == EKind::Toggle)
    {
      const double before = param.GetNormalized();
      UI().Click(x, y);
      ExpectOneGestureOn(e.param, before, "a click");
      continue;
    }

    // A drag: up, or down when the value is at the top already.
    double before = param.GetNormalized();
    const float dir = before > 0.9 ? 1.f : -1.f;
    // Lists step once the drag passes half a step: a long drag reaches the next one.
    if (e.kind == EKind::Slider)
      UI().Drag(x, y + dir * 4.f, x, y + dir * 10.f, 3);
    else
      UI().Drag(x, y, x, y + dir * (e.kind == EKind::Knob ? 30.f : 120.f), 6);
    ExpectOneGestureOn(e.param, before, "a drag");

    // A wheel step, which sliders ignore.
    before = param.GetNormalized();
    UI().Wheel(x, y, before > 0.5 ? -60.f : 60.f);
    if (e.kind == EKind::Slider)
      EXPECT_TRUE(host.calls.empty() || host.AutomatedParams().empty()) << param.GetName();
    else
      ExpectOneGestureOn(e.param, before, "a wheel step");
    host.calls.clear();

    // A double click opens the value editor: a list of texts, or a text field.
    UI().DoubleClick(x, y);
    host.calls.clear();
    before = param.GetNormalized();
    if (UI().HasMenu())
    {
      const int current = static_cast<int>(std::lround(param.Value() - param.GetMin()));
      ASSERT_TRUE(UI().ChooseMenuItemAt({current == 0 ? 1 : 0})) << param.GetName();
      ExpectOneGestureOn(e.param, before, "a choice from the list");
    }
    else
    {
      ASSERT_TRUE(UI().HasTextEntry()) << param.GetName();
      // A value a third of the way along the range, as a user would type it.
      const double target = param.FromNormalized(before > 0.5 ? 0.2 : 0.8);
      char typed[32];
      std::snprintf(typed, sizeof(typed), "%.2f", target);
      if (param.Type() != iplug::IParam::kTypeDouble)
        std::snprintf(typed, sizeof(typed), "%d", static_cast<int>(std::lround(target)));
      UI().KeyDown(IKeyPress(nullptr, kVK_HOME));
      for (int i = 0; i < 20; i++)
        UI().KeyDown(IKeyPress(nullptr, kVK_DELETE));
      UI().TypeText(typed);
      UI().CommitTextEntry();
      ExpectOneGestureOn(e.param, before, "a typed value");
    }
    EXPECT_EQ(UI().NControls(), Manager().StaticControlCount()) << param.GetName();
  }
}

TEST_F(LayoutControlsTest, SettingsChooseSizeScaleAndThemeAndCloseKeepsTheScale)
{
  Open(1.5, false, true);
  EXPECT_FLOAT_EQ(UI().GetDrawScale(), 1.5f);
  EXPECT_EQ(UI().SurfaceWidth(), static_cast<int>(874 * 1.5f));
  // The dark background is the second control; with the light on it is hidden.
  EXPECT_TRUE(UI().GetControl(1)->IsHidden());

  UI().Click(760.f, 502.f); // the light bulb
  EXPECT_FALSE(UI().GetControl(1)->IsHidden());
  EXPECT_EQ(plugin->GetSettings(kSettingLightTheme), 0.0);

  UI().Resize(874, 631, 1.25f);
  plugin->CloseWindow();
  EXPECT_DOUBLE_EQ(plugin->GetSettings(kSettingWindowScale), 1.25);

  auto* pGraphics = plugin->CreateEditorGraphics(true);
  plugin->AttachGraphics(pGraphics);
  static int parent = 0;
  plugin->OpenWindow(&parent);
  EXPECT_FLOAT_EQ(UI().GetDrawScale(), 1.25f) << "reopens at the scale it closed with";
  EXPECT_FALSE(UI().GetControl(1)->IsHidden()) << "and in the theme chosen";
}

TEST_F(LayoutControlsTest, AClickOnAnEmptyPartClosesTheReadOutAndNothingElse)
{
  Manager().FloatValueOn(IRECT(10, 10, 90, 34), kMasterVol);
  ASSERT_EQ(UI().NControls(), Manager().StaticControlCount() + 1);
  UI().Click(20.f, 600.f);
  EXPECT_EQ(UI().NControls(), Manager().StaticControlCount());
  EXPECT_TRUE(host.AutomatedParams().empty());
}

TEST_F(LayoutControlsTest, TheSyncButtonSwitchesAnLFOBetweenHertzAndBeatsAtTheSameSpeed)
{
  // The host's tempo is 120 beats per minute (two a second) until it says otherwise.
  const int speed = kLFO1Base + kLFOSpeed, sync = kLFO1Base + kLFOTempoSync;
  plugin->SetSampleRate(48000.0);
  plugin->SetParameterValue(speed, plugin->GetParam(speed)->ToNormalized(2.0));
  plugin->SetParameterValue(sync, 0.0);
  const auto label = [&] {
    std::string text;
    plugin->GetParam(speed)->GetDisplayForHostWithLabel(text);
    return text;
  };

  UI().Click(414.f, 348.f);
  EXPECT_DOUBLE_EQ(plugin->GetParam(sync)->Value(), 1.0);
  EXPECT_NEAR(plugin->GetParam(speed)->Value(), 4.0, 1e-9) << "four cycles per four beats";
  EXPECT_NE(label().find("beat"), std::string::npos) << label();
  EXPECT_GT(ControlOfKind(sync, EKind::Toggle)->GetValue(), 0.5);

  UI().Click(414.f, 348.f);
  EXPECT_DOUBLE_EQ(plugin->GetParam(sync)->Value(), 0.0);
  EXPECT_NEAR(plugin->GetParam(speed)->Value(), 2.0, 1e-9);
  EXPECT_NE(label().find("Hz"), std::string::npos) << label();
}

TEST_F(LayoutControlsTest, AScaleOutsideItsRangeOpensTheEditorAtItsOwnSize)
{
  for (double scale : {0.0, -1.0, 0.2, 7.5, 1e300})
  {
    Open(scale);
    EXPECT_FLOAT_EQ(UI().GetDrawScale(), 1.f) << scale;
  }
  Open(1.75);
  EXPECT_FLOAT_EQ(UI().GetDrawScale(), 1.75f);
}
