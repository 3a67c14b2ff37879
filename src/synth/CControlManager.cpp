/*
 * Builds the synthesizer's editor and manages it while it is open. Layout clears the context,
 * sizes and scales the window from the settings, attaches the two background pictures, then calls
 * one Layout* method per module; each method positions the layout table's rectangles through an
 * SPlacer and binds controls to a module's parameter block. Controls attached by Layout are
 * static, and mStaticControlCount marks where they end; the value read-out, the modulation panel
 * and the settings panel are attached past that index and removed by cutting the control list
 * there. The rest of the file handles the LFO free/sync switch, the light theme, change detection
 * for modulation via a hash, and modulation-source colours and menu items.
 */
#include "CControlManager.h"

#include <bit>
#include <cmath>
#include <string_view>

#include "CModManager.h"
#include "IControls.h"
#include "OrvoControls.h"
#include "OrvoEditorStyles.h"
#include "OrvoLayout.h"
#include "OrvoModControls.h"
#include "OrvoParams.h"
#include "OrvoPlotControls.h"
#include "OrvoPresetControls.h"

using namespace iplug::igraphics;
using namespace orvo_controls;
using namespace orvo_styles;

namespace {

/** Plot slots of the manager, in the order the engine names its plots. */
enum EPlotSlot
{
  // Each slot indexes mPlots, which holds ten entries. A layout method stores its plot at the
  // first instance's slot plus the instance, so Osc2's main plot goes to slot 1 and Sub2's to slot
  // 3.
  kSlotOsc1 = 0,
  kSlotOsc2,
  kSlotSub1,
  kSlotSub2,
  kSlotEnv1,
  kSlotEnv2,
  kSlotLFO1,
  kSlotLFO2,
  kSlotFilter1,
  kSlotFilter2,
};

/** Rectangles of the tables are given for the first instance in the full layout; this
 *  moves them to the layout's origin and the instance's place. */
struct SPlacer
{
  // The same offset is added to both edges of an axis, so a placed rectangle keeps its size.
  float dx;
  float dy;
  IRECT operator()(float l, float t, float r, float b) const { return IRECT(l + dx, t + dy, r + dx, b + dy); }
};

// x and y are where the layout origin sits in the window, crop shift included; subtracting the
// table origin leaves the offset. Example: uncropped, x equals kOriginX, so with no instance shift
// dx is 0 and R(78, 55, 373, 275) is the table rectangle itself. A second instance's shift is
// added on top.
SPlacer Placer(float x, float y, float shiftX = 0.f, float shiftY = 0.f)
{
  return SPlacer{x - OrvoLayout::kOriginX + shiftX, y - OrvoLayout::kOriginY + shiftY};
}

/** The lower-shading offset of a module area of the layout's table. */
float Shading(const char* name)
{
  // This is a linear search by exact name. A name missing from the table gives 0, the same offset
  // the Drift and Ctrl areas pass directly. Second instances ask with the first instance's name,
  // so both instances share one shading.
  for (const auto& area : OrvoLayout::kAreas)
    if (std::string_view(area.name) == name)
      return area.lowerShading;
  return 0.f;
}

} // namespace

int CControlManager::WindowWidth(bool cropped)
{
  // The layout constants are cast to int, which drops any fractional part.
  return static_cast<int>(cropped ? OrvoLayout::kCroppedWidth : OrvoLayout::kFullWidth);
}

int CControlManager::WindowHeight(bool cropped)
{
  return static_cast<int>(cropped ? OrvoLayout::kCroppedHeight : OrvoLayout::kFullHeight);
}

// =======================================================================================
// Layout

void CControlManager::Layout(IGraphics* pGraphics)
{
  // A context that opens again (one made elsewhere and attached) is built anew.
  pGraphics->RemoveAllControls();
  // The pointers to the last window's pop-ups point into the controls just removed, so they are
  // reset before anything can use them.
  mGraphics = pGraphics;
  mFloatValue = nullptr;
  mSettingsControl = nullptr;
  mAssignmentControl = nullptr;
  pGraphics->EnableMouseOver(true);
  pGraphics->AttachCornerResizer(EUIResizerMode::Scale, false);

  // Any nonzero stored value counts as cropped.
  const bool cropped = mPlugin.GetSettings(kSettingCropWindow) != 0.0;
  // A scale the window cannot take (the editor scales from half to twice its size)
  // opens it at its own size.
  double scale = mPlugin.GetSettings(kSettingWindowScale);
  // NaN passes both range comparisons, so the isfinite test is what catches it. Example: a stored
  // 3.0 or 0.25 opens at 1.0, while 1.5 is kept.
  if (!std::isfinite(scale) || scale < 0.5 || scale > 2.0)
    scale = 1.0;
  pGraphics->Resize(WindowWidth(cropped), WindowHeight(cropped), static_cast<float>(scale));

  // The crop shift moves the full-size background and, through x and y, every module by the same
  // amount, so pictures and controls stay aligned.
  const float shiftX = cropped ? OrvoLayout::kCropShiftX : 0.f;
  const float shiftY = cropped ? OrvoLayout::kCropShiftY : 0.f;
  const IRECT background(shiftX, shiftY, OrvoLayout::kFullWidth + shiftX, OrvoLayout::kFullHeight + shiftY);
  // Each picture is loaded as a single frame made for a scale of 2.
  pGraphics->AttachControl(new IBitmapControl(background, pGraphics->LoadBitmap("bg.png", 1, false, 2)));
  // The dark picture is attached after the light one and so draws over it; hiding it is what shows
  // the light theme.
  mDarkBackground = pGraphics->AttachControl(new IBitmapControl(background, pGraphics->LoadBitmap("bgDark.png", 1, false, 2)));
  mDarkBackground->Hide(mPlugin.GetSettings(kSettingLightTheme) != 0.0);
  // This control is attached after both pictures and before the module controls, so it lies above
  // the backgrounds and beneath every control added later.
  pGraphics->AttachControl(new IBlankAreaControl(this, pGraphics->GetBounds()));

  pGraphics->LoadFont("Roboto-Regular", "Roboto-Regular.ttf");
  pGraphics->LoadFont("ForkAwesome", "forkawesome-webfont.ttf");
  pGraphics->LoadFont("Ubuntu-Regular", "Ubuntu-R.ttf");
  pGraphics->LoadFont("Ubuntu-Medium", "Ubuntu-M.ttf");
  pGraphics->LoadFont("Ubuntu-Bold", "Ubuntu-B.ttf");
  pGraphics->LoadFont("Ubuntu-Regular-Italic", "Ubuntu-RI.ttf");
  pGraphics->LoadFont("Ubuntu-Medium-Italic", "Ubuntu-MI.ttf");

  // x and y carry the crop shift, and every Layout* method hands them on to Placer.
  const float x = OrvoLayout::kOriginX + shiftX, y = OrvoLayout::kOriginY + shiftY;
  // The pointer is kept so GetPresetControl can return it until ClearPlotControls drops it.
  mPresetControl = static_cast<IPresetControl*>(pGraphics->AttachControl(new IPresetControl(this, *pGraphics, x, y)));
  // The call order fixes the controls' order in the context, which is also their drawing order:
  // where modules overlap, later ones draw over earlier ones.
  LayoutOsc(x, y, 0);
  LayoutOsc(x, y, 1);
  LayoutEnv(x, y, 0);
  LayoutEnv(x, y, 1);
  LayoutLFO(x, y, 0);
  LayoutLFO(x, y, 1);
  LayoutDrift(x, y, 0);
  LayoutDrift(x, y, 1);
  LayoutCtrl(x, y);
  LayoutFilter(x, y, 0);
  LayoutFilter(x, y, 1);
  LayoutMaster(x, y);
  // Everything attached up to here is static. Index mStaticControlCount and beyond holds only
  // pop-ups, which RemoveDynamicControls and FloatValueOff cut off at this boundary.
  mStaticControlCount = pGraphics->NControls();
  // Taking the fingerprint now means the first ModulationChanged after opening reports only
  // changes made since the editor was built.
  mModulationFingerprint = ModulationFingerprint();
}

void CControlManager::LayoutOsc(float x, float y, int instance)
{
  IGraphics& g = *mGraphics;
  // Osc2 reuses the Osc1 table rectangles, moved right by kOsc2ShiftX.
  const SPlacer R = Placer(x, y, OrvoLayout::kOsc2ShiftX * static_cast<float>(instance));
  // b is the first parameter of this oscillator's block. Each control adds a member offset to it,
  // so both instances share this code.
  const int b = instance == 0 ? kOsc1Base : kOsc2Base;
  COscRack& rack = mPlugin.OscRack(instance);
  // Labels are separate text controls laid over the knob rectangles, in the knob-label style
  // unless another is given.
  const auto caption = [&](IRECT r, const char* text, const IText& style = TEXT_KNOB_LABEL) {
    g.AttachControl(new ITextControl(r, text, style));
  };

  g.AttachControl(new IModuleBGControl(this, R(78, 55, 373, 275), Shading("Osc1")));
  g.AttachControl(new IToggleTextControl(this, R(78, 55, 133, 92), TEXT_TOGGLE_OSC, b + kOscEnable,
                                         instance == 0 ? "Osc1" : "Osc2"));
  g.AttachControl(new ISliderControl(this, R(78, 92, 133, 158), b + kOscVol, 4.f));
  g.AttachControl(new IKnobTextControl(this, R(143, 65, 175, 82), TEXT_VAL_LIST, b + kOscVoiceMode, false, 1.f));
  g.AttachControl(new IToggleTextControl(this, R(185, 65, 217, 82), TEXT_TOGGLE, b + kOscFree, "Free", false, true));
  g.AttachControl(new IToggleTextControl(this, R(222, 65, 254, 82), TEXT_TOGGLE, b + kOscSymmetry, "Sym.", false, true));
  g.AttachControl(new IKnobTextControl(this, R(136, 143, 178, 160), TEXT_INPLOT_LUT, b + kOscType));
  // The plot is kept in this oscillator's slot. It and the type text above both drive kOscType,
  // and the plot draws from the rack's plot data.
  mPlots[kSlotOsc1 + instance] = static_cast<IKnobPlotControlBase*>(g.AttachControl(new IKnobPlotControlOsc(
    this, R(133, 92, 255, 158), b + kOscType, rack.plotData, static_cast<EPlot>(kPlotOsc1 + instance))));
  g.AttachControl(new IKnobTextControl(this, R(229, 110, 255, 127), TEXT_INPLOT_OFFSET, b + kOscOffset));
  g.AttachControl(new IKnobControl(this, R(80, 183, 130, 233), b + kOscPhaseShift, 11.f));
  caption(R(80, 160, 130, 210), "Phase");
  g.AttachControl(new IKnobTextControl(this, R(134, 171, 175, 188), TEXT_VAL_LIST, b + kOscShape1Type, false, 1.f));
  g.AttachControl(new IKnobControl(this, R(130, 183, 180, 233), b + kOscShape1Amount, 12.f));
  g.AttachControl(new IKnobTextControl(this, R(181, 171, 222, 188), TEXT_VAL_LIST, b + kOscShape2Type, false, 1.f));
  g.AttachControl(new IKnobControl(this, R(177, 183, 227, 233), b + kOscShape2Amount, 12.f));
  g.AttachControl(new IKnobControl(this, R(227, 183, 277, 233), b + kOscNoise, 11.f));
  caption(R(227, 160, 277, 210), "Noise");
  g.AttachControl(new IKnobControl(this, R(80, 233, 130, 283), b + kOscPan, 11.f));
  caption(R(80, 210, 130, 260), "Pan");
  g.AttachControl(new IKnobControl(this, R(130, 233, 180, 283), b + kOscWideStereo, 11.f));
  caption(R(130, 210, 180, 260), "Wide");
  g.AttachControl(new IKnobControl(this, R(162, 233, 212, 283), b + kOscWideDetune, 11.f));
  caption(R(162, 210, 212, 260), "Tune");
  caption(R(147, 210, 197, 260), "-");
  g.AttachControl(new IKnobControl(this, R(212, 233, 262, 283), b + kOscPitch, 11.f));
  caption(R(212, 210, 262, 260), "Pitch");
  g.AttachControl(new IKnobControl(this, R(246, 233, 296, 283), b + kOscDetune, 11.f));
  caption(R(246, 210, 296, 260), "Tune");
  caption(R(231, 210, 281, 260), "-");
  g.AttachControl(new IKnobControl(this, R(307, 199, 357, 249), b + kOscFilterAmount, 11.f));
  caption(R(307, 176, 357, 226), "Filter");
  g.AttachControl(new IKnobTextControl(this, R(310, 237, 355, 254), TEXT_VAL_LIST, b + kOscFilterRoute, false, 1.f));
  g.AttachControl(new IToggleTextControl(this, R(267, 65, 299, 82), TEXT_TOGGLE, b + kOscSubEnable, "Sub", false, true));
  g.AttachControl(new ISliderControl(this, R(267, 92, 299, 134), b + kOscSubVol, 3.f));
  g.AttachControl(
    new IToggleTextControl(this, R(322, 65, 361, 82), TEXT_TOGGLE_DIRECT, b + kOscSubDirect, "Direct", false, true));
  g.AttachControl(new IKnobTextControl(this, R(268, 141, 300, 158), TEXT_VAL_LIST, b + kOscSubVoiceMode, false, 1.f));
  // The sub plot has its own slot and the rack's sub plot data, but passes the same EPlot value as
  // the main oscillator plot.
  mPlots[kSlotSub1 + instance] = static_cast<IKnobPlotControlBase*>(g.AttachControl(new IKnobPlotControlOsc(
    this, R(308, 92, 362, 120), b + kOscSubType, rack.subPlotData, static_cast<EPlot>(kPlotOsc1 + instance))));
  g.AttachControl(new IKnobTextControl(this, R(340, 91, 362, 108), TEXT_INPLOT_OFFSET_SUB, b + kOscSubOffset));
  g.AttachControl(new IKnobControl(this, R(294, 127, 344, 177), b + kOscSubPitch, 9.f));
  caption(R(294, 106, 344, 156), "Pitch", TEXT_KNOB_LABEL_S);
  g.AttachControl(new IKnobControl(this, R(324, 127, 374, 177), b + kOscSubDetune, 9.f));
  caption(R(324, 106, 374, 156), "Tune", TEXT_KNOB_LABEL_S);
  caption(R(310, 106, 360, 156), "-");
}

void CControlManager::LayoutEnv(float x, float y, int instance)
{
  IGraphics& g = *mGraphics;
  // Env2 reuses the Env1 rectangles, moved down by kEnv2ShiftY.
  const SPlacer R = Placer(x, y, 0.f, OrvoLayout::kEnv2ShiftY * static_cast<float>(instance));
  const int b = instance == 0 ? kEnv1Base : kEnv2Base;
  const auto caption = [&](IRECT r, const char* text) { g.AttachControl(new ITextControl(r, text, TEXT_KNOB_LABEL)); };

  g.AttachControl(new IModuleBGControl(this, R(78, 285, 235, 425), Shading("Env1")));
  g.AttachControl(new IToggleTextControl(this, R(78, 285, 125, 318), TEXT_TOGGLE_ENV, b + kEnvEnable,
                                         instance == 0 ? "Env1" : "Env2"));
  // Adding the instance to kModSrcEnv1 relies on Env1 and Env2 being adjacent in EModSource; the
  // LFO, Drift and Ctrl symbols rely on the same kind of ordering.
  g.AttachControl(new IModSourceSymbolControl(this, R(125, 295, 138, 308), static_cast<EModSource>(kModSrcEnv1 + instance)));
  g.AttachControl(new ISliderControl(this, R(78, 318, 125, 361), b + kEnvVol, 3.f));
  // The envelope plot is given the engine's envelope object itself, not a parameter index.
  mPlots[kSlotEnv1 + instance] = static_cast<IKnobPlotControlBase*>(g.AttachControl(new IKnobPlotControlEnv(
    this, R(125, 318, 225, 361), mPlugin.Env(instance), static_cast<EPlot>(kPlotEnv1 + instance))));
  g.AttachControl(new IKnobControl(this, R(90, 355, 140, 405), b + kEnvAttackTime, 9.f));
  caption(R(67, 355, 117, 405), "A");
  g.AttachControl(new IKnobControl(this, R(90, 386, 140, 436), b + kEnvDecayTime, 9.f));
  caption(R(67, 386, 117, 436), "D");
  g.AttachControl(new IKnobControl(this, R(164, 355, 214, 405), b + kEnvSustainLevel, 9.f));
  caption(R(141, 355, 191, 405), "S");
  g.AttachControl(new IKnobControl(this, R(164, 386, 214, 436), b + kEnvReleaseTime, 9.f));
  caption(R(141, 386, 191, 436), "R");
  g.AttachControl(new IKnobPlotControlCurve(this, R(134, 369, 151, 386), b + kEnvAttackCurve, false));
  g.AttachControl(new IKnobPlotControlCurve(this, R(134, 400, 151, 417), b + kEnvDecayCurve, true));
  g.AttachControl(new IKnobPlotControlCurve(this, R(208, 400, 225, 417), b + kEnvReleaseCurve, true));
}

void CControlManager::LayoutLFO(float x, float y, int instance)
{
  IGraphics& g = *mGraphics;
  // LFO2 reuses the LFO1 rectangles, moved down by kLFO2ShiftY.
  const SPlacer R = Placer(x, y, 0.f, OrvoLayout::kLFO2ShiftY * static_cast<float>(instance));
  const int b = instance == 0 ? kLFO1Base : kLFO2Base;
  const auto caption = [&](IRECT r, const char* text) { g.AttachControl(new ITextControl(r, text, TEXT_KNOB_LABEL)); };

  g.AttachControl(new IModuleBGControl(this, R(245, 285, 441, 425), Shading("LFO1")));
  g.AttachControl(new IToggleTextControl(this, R(245, 285, 292, 317), TEXT_TOGGLE_LFO, b + kLFOEnable,
                                         instance == 0 ? "LFO1" : "LFO2"));
  g.AttachControl(new IModSourceSymbolControl(this, R(292, 295, 305, 308), static_cast<EModSource>(kModSrcLFO1 + instance)));
  g.AttachControl(new ISliderControl(this, R(245, 317, 292, 360), b + kLFOVol, 3.f));
  g.AttachControl(new IToggleTextControl(this, R(316, 293, 348, 310), TEXT_TOGGLE, b + kLFOFree, "Free", false, true));
  g.AttachControl(new IToggleTextControl(this, R(353, 293, 385, 310), TEXT_TOGGLE, b + kLFOSymmetry, "Sym.", false, true));
  g.AttachControl(new IKnobTextControl(this, R(393, 293, 431, 310), TEXT_VAL_LIST, b + kLFOPolyMode, false, 1.f));
  g.AttachControl(new IKnobTextControl(this, R(294, 345, 338, 362), TEXT_INPLOT_LUT, b + kLFOType));
  // The plot and the type text above both drive kLFOType; the plot draws from the LFO's own plot
  // data.
  mPlots[kSlotLFO1 + instance] = static_cast<IKnobPlotControlBase*>(g.AttachControl(new IKnobPlotControlOsc(
    this, R(292, 317, 370, 360), b + kLFOType, mPlugin.LFO(instance).plotData, static_cast<EPlot>(kPlotLFO1 + instance))));
  g.AttachControl(new IKnobTextControl(this, R(345, 324, 370, 341), TEXT_INPLOT_OFFSET, b + kLFOOffset));
  g.AttachControl(new IKnobControl(this, R(247, 385, 297, 435), b + kLFOPhaseShift, 9.f));
  caption(R(247, 362, 297, 412), "Phase");
  g.AttachControl(new IKnobTextControl(this, R(299, 373, 340, 390), TEXT_VAL_LIST, b + kLFOShape1Type, false, 1.f));
  g.AttachControl(new IKnobControl(this, R(295, 385, 345, 435), b + kLFOShape1Amount, 11.f));
  g.AttachControl(new IKnobTextControl(this, R(346, 373, 387, 390), TEXT_VAL_LIST, b + kLFOShape2Type, false, 1.f));
  g.AttachControl(new IKnobControl(this, R(342, 385, 392, 435), b + kLFOShape2Amount, 11.f));
  g.AttachControl(new IKnobControl(this, R(390, 385, 440, 435), b + kLFONoise, 9.f));
  caption(R(390, 362, 440, 412), "Noise");
  g.AttachControl(new IKnobTextControl(this, R(379, 321, 431, 338), TEXT_VAL_LFO_SPEED, b + kLFOSpeed, false, 1.f));
  // The toggle is kept so that SwitchLFOTempoSync can set what it shows after changing the
  // parameter, since the button attached after it takes its clicks.
  mSyncToggles[instance] = static_cast<IToggleTextControl*>(g.AttachControl(
    new IToggleTextControl(this, R(398, 340, 430, 357), TEXT_TOGGLE, b + kLFOTempoSync, "Sync", false, true)));
  // The toggle only shows the state: this button over it takes the clicks.
  g.AttachControl(new IVButtonControl(R(398, 340, 430, 357), [this, instance](IControl*) { SwitchLFOTempoSync(instance); },
                                      "", STYLE_TRANSPARENT, false, false, EVShape::Rectangle));
}

void CControlManager::LayoutDrift(float x, float y, int instance)
{
  IGraphics& g = *mGraphics;
  const SPlacer R = Placer(x, y, 0.f, OrvoLayout::kDrift2ShiftY * static_cast<float>(instance));
  const int b = instance == 0 ? kDrift1Base : kDrift2Base;
  // Drift areas pass a shading of 0 directly instead of looking one up.
  g.AttachControl(new IModuleBGControl(this, R(451, 285, 560, 350), 0.f));
  g.AttachControl(new IToggleTextControl(this, R(451, 285, 498, 317), TEXT_TOGGLE_DRIFT, b + kDriftEnable,
                                         instance == 0 ? "Drift1" : "Drift2"));
  g.AttachControl(
    new IModSourceSymbolControl(this, R(498, 295, 511, 308), static_cast<EModSource>(kModSrcDrift1 + instance)));
  g.AttachControl(new ISliderControl(this, R(451, 317, 498, 341), b + kDriftVol, 3.f));
  g.AttachControl(new IKnobTextControl(this, R(525, 293, 553, 310), TEXT_VAL_LIST, b + kDriftPolyMode, false, 1.f));
  g.AttachControl(new IKnobControl(this, R(509, 310, 559, 360), b + kDriftInterval, 9.f));
  g.AttachControl(new ITextControl(R(483, 310, 533, 360), "Rate", TEXT_KNOB_LABEL));
}

void CControlManager::LayoutCtrl(float x, float y)
{
  IGraphics& g = *mGraphics;
  const SPlacer R = Placer(x, y);
  g.AttachControl(new IModuleBGControl(this, R(451, 435, 560, 575), 0.f));
  // The labels are indexed by i, so this array holds enough entries only while kNumCtrls is at
  // most eight.
  const char* numbers[] = {"1", "2", "3", "4", "5", "6", "7", "8"};
  for (int i = 0; i < kNumCtrls; i++)
  {
    // Knobs 0 to 3 fill the left column and 4 to 7 the right, 27 apart. Example: i = 5 gives kx =
    // 497 and ky = 453 + 27 * 1 = 480, so the table rectangle is (497, 480, 547, 530).
    const float kx = i < 4 ? 447.f : 497.f;
    const float ky = 453.f + 27.f * static_cast<float>(i % 4);
    g.AttachControl(new IKnobControl(this, R(kx, ky, kx + 50.f, ky + 50.f), kCtrlBase + i, 9.f));
    g.AttachControl(new ITextControl(R(kx, ky, kx + 50.f, ky + 50.f), numbers[i], TEXT_KNOB_LABEL_S));
    // The column heading is attached once, on the first pass.
    if (i == 0)
      g.AttachControl(new ITextControl(R(447, 430, 497, 480), "Ctrl", TEXT_KNOB_LABEL));
    // Each source symbol sits at the knob's lower right: for i = 5 it spans (539, 499) to (552,
    // 512) before placing.
    const float sx = kx + 42.f, sy = ky + 19.f;
    g.AttachControl(new IModSourceSymbolControl(this, R(sx, sy, sx + 13.f, sy + 13.f),
                                                static_cast<EModSource>(kModSrcCtrl1 + i)));
  }
}

void CControlManager::LayoutFilter(float x, float y, int instance)
{
  IGraphics& g = *mGraphics;
  // Filter2 reuses the Filter1 rectangles, moved down by kFilter2ShiftY.
  const SPlacer R = Placer(x, y, 0.f, OrvoLayout::kFilter2ShiftY * static_cast<float>(instance));
  const int b = instance == 0 ? kFilter1Base : kFilter2Base;
  const auto caption = [&](IRECT r, const char* text) { g.AttachControl(new ITextControl(r, text, TEXT_KNOB_LABEL)); };
  g.AttachControl(new IModuleBGControl(this, R(570, 285, 679, 425), Shading("Filter1")));
  g.AttachControl(new IToggleTextControl(this, R(574, 285, 621, 317), TEXT_TOGGLE_FILTER, b + kFilterEnable,
                                         instance == 0 ? "Filter1" : "Filter2"));
  g.AttachControl(new IKnobTextControl(this, R(572, 343, 626, 360), TEXT_VAL_LIST, b + kFilterType, false, 1.f));
  // As with the oscillators, the plot and the type text share kFilterType; the plot draws from the
  // engine's filter plotter data.
  mPlots[kSlotFilter1 + instance] = static_cast<IKnobPlotControlBase*>(g.AttachControl(new IKnobPlotControlFilter(
    this, R(570, 317, 679, 360), b + kFilterType, mPlugin.FilterPlotter(instance).plotData,
    static_cast<EPlot>(kPlotFilter1 + instance))));
  g.AttachControl(new IKnobTextControl(this, R(648, 293, 669, 310), TEXT_VAL_LIST, b + kFilterCascade, false, 1.f));
  g.AttachControl(new IKnobControl(this, R(567, 376, 617, 426), b + kFilterFreq, 9.f));
  caption(R(567, 353, 617, 403), "Freq");
  g.AttachControl(new IKnobControl(this, R(599, 385, 649, 435), b + kFilterQ, 9.f));
  caption(R(599, 362, 649, 412), "Q");
  g.AttachControl(new IKnobControl(this, R(631, 376, 681, 426), b + kFilterGain, 9.f));
  caption(R(631, 353, 681, 403), "Gain");
}

void CControlManager::LayoutMaster(float x, float y)
{
  IGraphics& g = *mGraphics;
  // This area has a single instance, so only the crop shift moves it.
  const SPlacer R = Placer(x, y);
  const auto caption = [&](IRECT r, const char* text, const IText& style = TEXT_KNOB_LABEL) {
    g.AttachControl(new ITextControl(r, text, style));
  };
  // Two module backgrounds split this column: the top one holds voice and quality settings, the
  // lower one the output knobs.
  g.AttachControl(new IModuleBGControl(this, R(689, 55, 796, 274), Shading("Master")));
  g.AttachControl(new IKnobTextControl(this, R(698, 65, 738, 82), TEXT_VAL_LIST, kPolyMode, false, 1.f));
  g.AttachControl(new IToggleTextControl(this, R(698, 100, 730, 117), TEXT_TOGGLE, kSlide, "Slide", false, true));
  g.AttachControl(
    new IToggleTextControl(this, R(737, 100, 779, 117), TEXT_TOGGLE_SLIDE_MODE, kSlideMode, "Always", false, true));
  g.AttachControl(new IKnobTextControl(this, R(698, 121, 766, 138), TEXT_VAL_SLIDE_TIME, kSlideTime, false, 1.f));
  g.AttachControl(new IKnobPlotControlCurve(this, R(770, 121, 787, 138), kSlideCurve, false));
  g.AttachControl(new IKnobTextControl(this, R(751, 188, 775, 205), TEXT_VAL_LIST, kInternalSampleRate, false, 1.f));
  caption(R(700, 188, 741, 205), "Quality", TEXT_LABEL_LEFT);
  g.AttachControl(new IKnobTextControl(this, R(751, 213, 775, 230), TEXT_VAL_LIST, kRenderingSampleRate, false, 1.f));
  caption(R(700, 213, 741, 230), "Render", TEXT_LABEL_LEFT);
  g.AttachControl(new IToggleTextControl(this, R(751, 239, 775, 256), TEXT_TOGGLE, kDCFilter, "DC", false, true));

  g.AttachControl(new IModuleBGControl(this, R(689, 284, 796, 576), Shading("Output")));
  g.AttachControl(new IKnobControl(this, R(700, 309, 750, 359), kMasterVol, 9.f));
  caption(R(700, 286, 750, 336), "Master");
  g.AttachControl(new IKnobControl(this, R(735, 309, 785, 359), kMasterPan, 9.f));
  caption(R(735, 286, 785, 336), "Pan");
  g.AttachControl(new IKnobControl(this, R(700, 353, 750, 403), kMasterPitch, 9.f));
  caption(R(700, 330, 750, 380), "Pitch");
  g.AttachControl(new IKnobControl(this, R(735, 353, 785, 403), kMasterDetune, 9.f));
  caption(R(735, 330, 785, 380), "Tune");
  g.AttachControl(new IKnobTextControl(this, R(715, 390, 773, 407), TEXT_VAL_TUNE, kMasterTune, false, 1.f));
  // The cog (U+F013) opens the settings menu; the light bulb switches the background.
  const OrvoLayout::SRect cog = OrvoLayout::kSettingsButton;
  // The layout's rectangle constants pass through R like the table numbers, so these buttons move
  // with the crop shift.
  g.AttachControl(new IVButtonControl(R(cog.l, cog.t, cog.r, cog.b), [this](IControl*) { OpenSettings(); },
                                      Glyph(0xF013).c_str(), STYLE_FORK_AWESOME, true, true, EVShape::Rectangle));
  const OrvoLayout::SRect light = OrvoLayout::kLightButton;
  g.AttachControl(new IVButtonControl(R(light.l, light.t, light.r, light.b), [this](IControl*) { ToggleLight(); },
                                      "\xEF\x83\xAB", STYLE_FORK_AWESOME, true, true, EVShape::Rectangle));
  const OrvoLayout::SRect logo = OrvoLayout::kLogo;
  g.AttachControl(new IBitmapControl(R(logo.l, logo.t, logo.r, logo.b), g.LoadBitmap("logo.png", 1, false, 2)));
}

// =======================================================================================
// Dynamic controls

void CControlManager::FloatValueOn(const IRECT& bounds, int paramIdx)
{
  // At most one read-out shows at a time. A second call while one shows does nothing, and without
  // a window there is nothing to attach to.
  if (!mGraphics || mFloatValue)
    return;
  // Attached last, the read-out draws over every other control.
  mFloatValue = static_cast<IFloatValueControl*>(mGraphics->AttachControl(new IFloatValueControl(this, bounds, paramIdx)));
}

void CControlManager::FloatValueOff()
{
  if (!mGraphics || !mFloatValue)
    return;
  // GetControlIdx gives -1 for a control no longer in the context. The bound also keeps static
  // controls from ever being removed. RemoveControls cuts from idx to the end, so pop-ups attached
  // after the read-out go with it.
  const int idx = mGraphics->GetControlIdx(mFloatValue);
  // The pointer is cleared whether or not the removal happens.
  mFloatValue = nullptr;
  if (idx >= mStaticControlCount)
    mGraphics->RemoveControls(idx);
}

void CControlManager::CreateAssignmentControl(const IRECT& bounds, IControl& control)
{
  // The rectangle may be the old panel's own, which the removal frees.
  const IRECT panelBounds = bounds;
  // This takes away the read-out and any open panel, so at most one panel is open at a time.
  RemoveDynamicControls();
  const EModAssignable kind = GetModAssignable(control.GetParamIdx());
  // Without a window, or for a parameter that cannot be modulated, nothing opens, but the pop-ups
  // are already closed.
  if (!mGraphics || kind == kModNotAssignable)
    return;
  mAssignmentControl = static_cast<IAssignmentControl*>(
    mGraphics->AttachControl(new IAssignmentControl(this, panelBounds, control, kind)));
  // This runs after the panel is in the context. Whatever it attaches lands past
  // mStaticControlCount, so RemoveDynamicControls clears it along with the panel.
  mAssignmentControl->AttachSubControls();
}

bool CControlManager::OpenAssignmentControlFor(int paramIdx)
{
  if (!mGraphics || GetModAssignable(paramIdx) == kModNotAssignable)
    return false;
  // Only static controls are searched, so pop-ups never match. The first visible value control
  // bound to the parameter wins.
  for (int i = 0; i < mStaticControlCount; i++)
  {
    IControl* pControl = mGraphics->GetControl(i);
    auto* pValueControl = dynamic_cast<IOrvoGUIControlBase*>(pControl);
    if (pValueControl && pControl->GetParamIdx() == paramIdx && !pControl->IsHidden())
    {
      CreateAssignmentControl(pValueControl->GetAssignmentRECT(), *pControl);
      // CreateAssignmentControl leaves the pointer null when it opens nothing, which turns into
      // false here.
      return mAssignmentControl != nullptr;
    }
  }
  return false;
}

void CControlManager::RemoveDynamicControls()
{
  // The pointers are cleared unconditionally, because every dynamic control goes with the removal
  // below.
  mFloatValue = nullptr;
  mSettingsControl = nullptr;
  mAssignmentControl = nullptr;
  // Only the tail from the first dynamic index onward is cut.
  if (mGraphics && mGraphics->NControls() > mStaticControlCount)
    mGraphics->RemoveControls(mStaticControlCount);
}

void CControlManager::ClearPlotControls()
{
  // Nothing is deleted here; the pointers are dropped because the context owning those controls is
  // going away. The background and sync-toggle pointers are left as they are. SwitchLFOTempoSync
  // touches the toggles only while mGraphics is set.
  for (auto& plot : mPlots)
    plot = nullptr;
  mGraphics = nullptr;
  mFloatValue = nullptr;
  mAssignmentControl = nullptr;
  mPresetControl = nullptr;
  mSettingsControl = nullptr;
}

void CControlManager::OpenSettings()
{
  RemoveDynamicControls();
  if (!mGraphics)
    return;
  // The panel covers the full window bounds, so it lies over every static control.
  mSettingsControl = static_cast<ISettingsControl*>(mGraphics->AttachControl(new ISettingsControl(this, mGraphics->GetBounds())));
  mSettingsControl->AttachSubControls();
}

// =======================================================================================
// LFO tempo sync, light, modulation changes

void CControlManager::SwitchLFOTempoSync(int lfo)
{
  const int base = lfo == 0 ? kLFO1Base : kLFO2Base;
  iplug::IParam* pRate = mPlugin.GetParam(base + kLFOSpeed);
  const iplug::IParam* pSync = mPlugin.GetParam(base + kLFOTempoSync);
  // A speed can be converted only with both the host tempo and the sample rate.
  const double samplesPerBeat = mPlugin.GetSamplesPerBeat();
  const double sampleRate = mPlugin.GetSampleRate();
  // Without a tempo from the host the speed cannot be converted: it stays as it is.
  if (!(samplesPerBeat > 0.0) || !(sampleRate > 0.0))
    return;
  // Example: a 48000 Hz sample rate and 24000 samples per beat give 2 beats per second.
  const double beatsPerSecond = sampleRate / samplesPerBeat;
  const double rate = pRate->Value();
  // synced is the state before the switch, so the conversion goes the other way.
  const bool synced = pSync->Value() > 0.5;
  // With 2 beats per second, synced 2 becomes 2 * (2 * 0.25) = 1 Hz, and free 1 Hz becomes 1 / 2 *
  // 4 = 2. The two directions invert each other, so switching back restores the speed.
  const double newRate = synced ? beatsPerSecond * (rate * 0.25) : rate / beatsPerSecond * 4.0;
  if (!std::isfinite(newRate))
    return;
  // The unit label follows the new mode.
  pRate->SetLabel(synced ? "Hz" : "beat");
  // Constrain clamps to the parameter's range before normalizing, so a converted speed outside
  // that range is stored at the nearest limit.
  mPlugin.SetParameterValue(base + kLFOSpeed, pRate->ToNormalized(pRate->Constrain(newRate)));
  mPlugin.SetParameterValue(base + kLFOTempoSync, synced ? 0.0 : 1.0);
  // The toggle does not receive these clicks, so its display is set here to match the new
  // parameter value.
  if (mSyncToggles[lfo] && mGraphics)
    mSyncToggles[lfo]->SetValue(synced ? 0.0 : 1.0);
  // Repainting everything redraws the speed text with its new label.
  if (mGraphics)
    mGraphics->SetAllControlsDirty();
}

void CControlManager::ToggleLight()
{
  const bool lightOn = mPlugin.GetSettings(kSettingLightTheme) != 0.0;
  // The background changes first, then the stored setting is flipped to match.
  ShowLightBackground(!lightOn);
  mPlugin.SetSettings(kSettingLightTheme, lightOn ? 0.0 : 1.0);
}

void CControlManager::ShowLightBackground(bool light)
{
  // This pointer is null until the first Layout. Hiding the dark picture uncovers the light one
  // beneath it.
  if (mDarkBackground)
    mDarkBackground->Hide(light);
}

uint64_t CControlManager::ModulationFingerprint() const
{
  // FNV-1a over everything a modulation mark depends on.
  uint64_t hash = 1469598103934665603ull;
  // Each value is XORed in and then multiplied by the FNV prime, one value at a time.
  const auto mix = [&hash](uint64_t v) {
    hash ^= v;
    hash *= 1099511628211ull;
  };
  CModManager& mods = *mPlugin.modManager;
  // Values are mixed in a fixed order, so the hash depends on order as well as values: the same
  // modulations visited in a different order give a different fingerprint.
  for (int source = 0; source < kNumModSources; source++)
    mix(mods.GetModUsedFlag(static_cast<EModSource>(source)));
  mods.ForEachGroup([&](SModAssigned& group) {
    mix(static_cast<uint64_t>(group.paramIndex.load()));
    mix(group.active.load());
    mods.ForEachMod(group.paramIndex.load(), [&](SMod& mod) {
      mix(static_cast<uint64_t>(mod.source.load()));
      mix(mod.enabled.load());
      mix(static_cast<uint64_t>(mod.scaleMode.load()));
      // bit_cast mixes the amounts' exact bits, so any change, even from 0.0 to -0.0, alters the
      // fingerprint. It compiles only because the amounts are eight bytes wide.
      mix(std::bit_cast<uint64_t>(mod.amountL.load()));
      mix(std::bit_cast<uint64_t>(mod.amountR.load()));
    });
  });
  return hash;
}

bool CControlManager::ModulationChanged()
{
  const uint64_t fingerprint = ModulationFingerprint();
  // An equal fingerprint means nothing drawn has changed. Otherwise the new one is stored, so each
  // change is reported once.
  if (fingerprint == mModulationFingerprint)
    return false;
  mModulationFingerprint = fingerprint;
  return true;
}

// =======================================================================================
// Modulation sources

IColor CControlManager::GetModColor(int source)
{
  // IColor takes alpha first, and every colour here is fully opaque. Env1 has no case, so it and
  // any unlisted source take the default colour.
  switch (source)
  {
    case kModSrcEnv2: return IColor(255, 23, 108, 255);
    case kModSrcLFO1: return IColor(255, 121, 249, 111);
    case kModSrcLFO2: return IColor(255, 41, 151, 0);
    case kModSrcDrift1: return IColor(255, 255, 142, 165);
    case kModSrcDrift2: return IColor(255, 231, 0, 69);
    case kModSrcNote: return IColor(255, 106, 97, 236);
    case kModSrcVelocity: return IColor(255, 255, 255, 101);
    case kModSrcReleaseVelocity: return IColor(255, 224, 218, 38);
    case kModSrcPolyAfterTouch: return IColor(255, 248, 160, 100);
    case kModSrcCtrl1: return IColor(255, 159, 219, 211);
    case kModSrcCtrl2: return IColor(255, 112, 176, 196);
    case kModSrcCtrl3: return IColor(255, 66, 141, 162);
    case kModSrcCtrl4: return IColor(255, 0, 119, 144);
    case kModSrcCtrl5: return IColor(255, 234, 178, 253);
    case kModSrcCtrl6: return IColor(255, 199, 127, 219);
    case kModSrcCtrl7: return IColor(255, 167, 76, 181);
    case kModSrcCtrl8: return IColor(255, 134, 39, 143);
    case kModSrcPitchBend: return IColor(255, 105, 24, 255);
    case kModSrcAfterTouch: return IColor(255, 199, 81, 19);
    // These fall-through cases give the five controller sources one shared colour; the three MPE
    // sources below share black.
    case kModSrcModWheel:
    case kModSrcBreath:
    case kModSrcFoot:
    case kModSrcExpression:
    case kModSrcCutoff: return IColor(255, 228, 227, 206);
    case kModSrcMPEGlide:
    case kModSrcMPESlide:
    case kModSrcMPEPress: return COLOR_BLACK;
    default: return IColor(255, 53, 177, 255);
  }
}

void CControlManager::CreateModAssignmentMenu(IPopupMenu& menu)
{
  // Items are appended in source order, so a menu item's index equals its EModSource value.
  for (int source = 0; source < kNumModSources; source++)
  {
    const EModSource s = static_cast<EModSource>(source);
    // Unimplemented sources are disabled but still added, which keeps that index match for every
    // later item.
    menu.AddItem(GetModSourceMenuText(s), IPopupMenu::kAppend,
                 IsModSourceImplemented(s) ? IPopupMenu::kNoFlags : IPopupMenu::kDisabled);
  }
}
