/*
 * Draws and handles the plot-style knobs: a base that frames an area and strokes a line through an
 * array of plot points, and subclasses that add an oscillator midline, envelope stage markers with
 * time labels, a filter grid with a frequency label, or a small curve glyph. The base also redraws
 * when the plugin's generation counter for its plot differs from the last one it saw, so new
 * points appear without the knob's own value changing. Points are read with load(), and non-finite
 * ones are drawn at zero. Mouse-down runs the knob's own handling inside the shared GUI base's
 * wrapper.
 */
#include "OrvoPlotControls.h"

#include <cmath>
#include <cstdio>

#include "CControlManager.h"
#include "CSmoother.h"
#include "OrvoEditorStyles.h"

using namespace orvo_styles;
using iplug::igraphics::BLEND_01;
using iplug::igraphics::BLEND_05;
using iplug::igraphics::BLEND_50;

namespace orvo_controls {

namespace {

/** The filter plot's x axis: log10 of the frequency, 10 Hz to 20 kHz. */
constexpr double kFilterFreqMinToLog = 1.0;
constexpr double kFilterFreqMaxToLog = 4.301029995663981;

} // namespace

// =======================================================================================
// IKnobPlotControlBase

IKnobPlotControlBase::IKnobPlotControlBase(CControlManager* pManager, const IRECT& bounds, int paramIdx,
                                           const iplug::Relaxed<double>* plotData, EPlot plot, bool noAssignment)
: IOrvoGUIControlBase(pManager, bounds, noAssignment), IKnobControlBase(bounds, paramIdx, EDirection::Vertical, 4.0)
, mPlotData(plotData)
, mPlot(plot)
{
  // Cleared so the double-click prompt below is allowed to open.
  mDisablePrompt = false;
}

bool IKnobPlotControlBase::IsDirty()
{
  // kNumPlots marks a knob with no engine plot (the curve knob passes it), which skips the
  // generation check.
  if (mPlot != kNumPlots)
  {
    const uint32_t generation = mManager->Plugin().PlotGeneration(mPlot);
    if (generation != mDrawnGeneration)
    {
      // Stored so each new generation marks the knob dirty once: seen 6, now 7, redraw; the next
      // call finds 7 equal and does not.
      mDrawnGeneration = generation;
      mDirty = true;
    }
  }
  // The base's result still counts, so value changes redraw as before.
  return IKnobControlBase::IsDirty();
}

void IKnobPlotControlBase::OnMouseUp(float x, float y, const IMouseMod& mod)
{
  EndFloatValue();
  IKnobControlBase::OnMouseUp(x, y, mod);
}

void IKnobPlotControlBase::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  IOrvoGUIControlBase::OnMouseDown(*this, [&] { IKnobControlBase::OnMouseDown(x, y, mod); }, mod);
}

void IKnobPlotControlBase::OnMouseDblClick(float /*x*/, float /*y*/, const IMouseMod& /*mod*/)
{
  // Only a knob bound to a parameter prompts; the envelope plot passes -1 and never does.
  if (GetParamIdx() >= 0)
    PromptUserInput(mRECT, 0);
}

void IKnobPlotControlBase::Draw(IGraphics& g)
{
  DrawPlot(g);
}

void IKnobPlotControlBase::DrawPlot(IGraphics& g)
{
  const float l = mRECT.L, t = mRECT.T, r = mRECT.R, b = mRECT.B;
  // The faint fill is inset 1 px inside the frame drawn next.
  g.FillRect(kWhite, IRECT(l + 1.f, t + 1.f, r - 1.f, b - 1.f), &BLEND_01);
  g.DrawRect(kWhite, mRECT, &BLEND_05, 0.5f);
  if (!mPlotData)
    return;

  const float w = r - l, h = b - t - 1.f;
  const auto y = [&](double d) {
    const float v = std::isfinite(d) ? static_cast<float>(d) : 0.f;
    // Centred: 0 at mid-height, +1 half a height above it. Otherwise 0 sits at the bottom and 1 at
    // b - h, one pixel under the top.
    return mCentred ? 0.5f * (t + b) - v * h * 0.5f : b - v * h;
  };
  g.PathClear();
  g.PathMoveTo(l, y(mPlotData[0].load()));
  for (int i = 1; i < kPoints; i++)
    g.PathLineTo(l + w * static_cast<float>(i + 1) / kPoints, y(mPlotData[i].load()));
  g.PathStroke(kWhite, 1.5f, IStrokeOptions(), &BLEND_50);
}

// =======================================================================================
// IKnobPlotControlOsc

void IKnobPlotControlOsc::Draw(IGraphics& g)
{
  const float mid = mRECT.MH();
  // A quarter-pixel line at mid-height, under the waveform.
  g.FillRect(kWhite, IRECT(mRECT.L, mid, mRECT.R, mid + 0.25f), &BLEND_50);
  DrawPlot(g);
}

// =======================================================================================
// IKnobPlotControlEnv

IKnobPlotControlEnv::IKnobPlotControlEnv(CControlManager* pManager, const IRECT& bounds, const CEnv& env, EPlot plot)
: IKnobPlotControlBase(pManager, bounds, -1, env.plotData, plot, true)
, mEnv(env)
{
  // Values are plotted from the bottom edge up, not around the middle.
  mCentred = false;
}

void IKnobPlotControlEnv::Draw(IGraphics& g)
{
  const float l = mRECT.L, t = mRECT.T, r = mRECT.R, b = mRECT.B, w = r - l;
  g.PathClear();
  g.PathMoveTo(l, mRECT.MH());
  g.PathLineTo(r, mRECT.MH());
  g.PathStroke(kWhite, 0.25f, IStrokeOptions(), &BLEND_50);

  // Both fractions are clamped to 0..1 of the width before the marker lines are placed.
  const float attackEnd = std::clamp(mEnv.attackEnd.load(), 0.f, 1.f);
  const float decayWidth = std::clamp(mEnv.decayWidth.load(), 0.f, 1.f);
  const float xa = l + w * attackEnd, xd = xa + w * decayWidth;
  g.DrawLine(kWhite, xa, t, xa, b, &BLEND_50, 0.25f);
  g.DrawLine(kWhite, xd, t, xd, b, &BLEND_50, 0.25f);

  char text[32];
  // Entries 128, 129 and 130 of the envelope's plot data are printed as millisecond texts with two
  // decimals.
  std::snprintf(text, sizeof(text), "%.2f ms.", mEnv.plotData[128].load());
  g.DrawText(TEXT_INPLOT_ENV_AD, text, IRECT(l, t + 17.f, r, b));
  float decayLeft = attackEnd * w + 10.f;
  // Keeps at least 60 px for the text: with w = 200 and attackEnd = 0.9, decayLeft is 190, leaving
  // 10, so it moves back to 140.
  if (w - decayLeft < 60.f)
    decayLeft = w - 60.f;
  std::snprintf(text, sizeof(text), "%.2f ms.", mEnv.plotData[129].load());
  g.DrawText(TEXT_INPLOT_ENV_AD, text, IRECT(l + decayLeft, t, r, t + 20.f));
  std::snprintf(text, sizeof(text), "%.2f ms.", mEnv.plotData[130].load());
  g.DrawText(TEXT_INPLOT_ENV_R, text, IRECT(l, t + 17.f, r, b));

  DrawPlot(g);
}

// =======================================================================================
// IKnobPlotControlFilter

void IKnobPlotControlFilter::Draw(IGraphics& g)
{
  const float l = mRECT.L, t = mRECT.T, r = mRECT.R, b = mRECT.B, w = r - l, h = b - t;
  g.PathClear();
  for (int k = 1; k <= 3; k++)
  {
    // k decades from the 10 Hz edge: k = 1 is 100 Hz at about 0.303 w, and k = 3 is 10 kHz at
    // about 0.909 w.
    const float x = l + w * static_cast<float>(k / (kFilterFreqMaxToLog - kFilterFreqMinToLog));
    g.PathMoveTo(x, t);
    g.PathLineTo(x, b);
  }
  for (int k = 1; k <= 3; k++)
  {
    // Horizontal lines at one, two and three quarters of the height.
    const float y = t + h * static_cast<float>(k) / 4.f;
    g.PathMoveTo(l, y);
    g.PathLineTo(r, y);
  }
  g.PathStroke(kWhite, 0.25f, IStrokeOptions(), &BLEND_50);

  // Reads the parameter two indices after the plot's own. The range check skips the label when the
  // plot has no parameter (-1 gives 1) or the index would pass the delegate's parameter count.
  const int freqIdx = GetParamIdx() + 2;
  if (GetDelegate() && freqIdx >= 2 && freqIdx < GetDelegate()->NParams())
  {
    std::string text;
    GetDelegate()->GetParam(freqIdx)->GetDisplayForHostWithLabel(text);
    g.DrawText(TEXT_INPLOT_FREQ_L, text.c_str(), mRECT);
  }
  DrawPlot(g);
}

// =======================================================================================
// IKnobPlotControlCurve

IKnobPlotControlCurve::IKnobPlotControlCurve(CControlManager* pManager, const IRECT& bounds, int paramIdx,
                                             bool mirrored)
: IKnobPlotControlBase(pManager, bounds, paramIdx, nullptr, kNumPlots)
, mMirrored(mirrored)
{
  // The prompt accepts at most 8 characters.
  mTextEntryLength = 8;
  mText = TEXT_PROMPT;
}

void IKnobPlotControlCurve::OnMouseDblClick(float /*x*/, float /*y*/, const IMouseMod& /*mod*/)
{
  PromptUserInput(GetPromptRECT(), 0);
}

void IKnobPlotControlCurve::Draw(IGraphics& g)
{
  const float l = mRECT.L, t = mRECT.T, r = mRECT.R, b = mRECT.B;
  g.FillRect(kWhite, IRECT(l, b - 0.5f, r, b));
  // The mirrored glyph draws its corner arc at the bottom right and runs its curve leftwards.
  if (mMirrored)
    g.DrawArc(kWhite, r, b, 12.f, -90.f, 0.f, &BLEND_50, 0.5f);
  else
    g.DrawArc(kWhite, l, b, 12.f, 0.f, 90.f, &BLEND_50, 0.5f);

  std::vector<SModMark> marks;
  // One 8.5 px square per modulation mark, two per row: k = 0 top left, 1 beside it, 2 and 3 on
  // the row below.
  if (GetModMarks(*mManager, GetParamIdx(), GetValue(), 0.0, marks))
  {
    for (size_t k = 0; k < marks.size(); k++)
    {
      const float x = l + 8.5f * static_cast<float>(k % 2), y = t + 8.5f * static_cast<float>(k / 2);
      g.FillRect(marks[k].color, IRECT(x, y, x + 8.5f, y + 8.5f));
    }
  }

  // The value 0..1 becomes -1..1 before it is turned into an exponent; the sign of p then picks
  // which of the two power curves is drawn.
  const float p = static_cast<float>(CurveToExponent(2.0 * GetValue() - 1.0, 11.0, 127.0));
  const float x0 = mMirrored ? r : l;
  const float dir = mMirrored ? -1.f : 1.f;
  g.PathClear();
  g.PathMoveTo(x0, b);
  // 17 segments span 14 px across and 14 px up from the bottom corner.
  for (int i = 1; i <= 17; i++)
  {
    const float tt = static_cast<float>(i) / 17.f;
    const float f = p < 0.f ? std::pow(tt, -p) : 1.f - std::pow(1.f - tt, p);
    g.PathLineTo(x0 + dir * static_cast<float>(i) * 14.f / 17.f, b - 14.f * f);
  }
  g.PathStroke(kWhite, 1.f);
}

} // namespace orvo_controls
