#pragma once

/** The plot knobs: waveform, envelope and filter pictures that are also knobs (a drag
 *  steps through the types they show), and the small curve knobs. The data are written
 *  by the audio thread and read here value by value; a plot repaints when the engine's
 *  count of rewrites for it has moved since it last drew. User-interface thread only. */

#include "IPlugRelaxed.h"
#include "Orvo.h"
#include "OrvoControls.h"

namespace orvo_controls {

/** A line plot of 128 points that is also a knob of its parameter. */
class IKnobPlotControlBase : public IOrvoGUIControlBase, public IKnobControlBase
{
public:
  static constexpr int kPoints = 128;

  /** plotData: 128 points, or null (curve knobs); plot: the engine's plot that data
   *  belongs to, or kNumPlots for none. */
  IKnobPlotControlBase(CControlManager* pManager, const IRECT& bounds, int paramIdx,
                       const iplug::Relaxed<double>* plotData, EPlot plot, bool noAssignment = false);

  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseDblClick(float x, float y, const IMouseMod& mod) override;
  void Draw(IGraphics& g) override;
  /** Also dirty when the engine rewrote the data since the last frame. */
  bool IsDirty() override;

protected:
  /** The background and the curve through the data. */
  void DrawPlot(IGraphics& g);

  const iplug::Relaxed<double>* mPlotData;
  EPlot mPlot;
  uint32_t mDrawnGeneration = 0;
  /** True: the data run from -1 to 1 about the centre line; false: from 0 at the bottom. */
  bool mCentred = true;
};

/** An oscillator, sub oscillator or LFO waveform, over its zero line. */
class IKnobPlotControlOsc : public IKnobPlotControlBase
{
public:
  using IKnobPlotControlBase::IKnobPlotControlBase;
  void Draw(IGraphics& g) override;
};

/** An envelope's contour with its stage boundaries and times. Bound to no parameter. */
class IKnobPlotControlEnv : public IKnobPlotControlBase
{
public:
  IKnobPlotControlEnv(CControlManager* pManager, const IRECT& bounds, const CEnv& env, EPlot plot);
  void Draw(IGraphics& g) override;

private:
  const CEnv& mEnv;
};

/** A filter's magnitude response over decade and 12 dB lines, with its frequency. */
class IKnobPlotControlFilter : public IKnobPlotControlBase
{
public:
  using IKnobPlotControlBase::IKnobPlotControlBase;
  void Draw(IGraphics& g) override;
};

/** The shape of a curve parameter in a 14 x 14 corner. */
class IKnobPlotControlCurve : public IKnobPlotControlBase
{
public:
  IKnobPlotControlCurve(CControlManager* pManager, const IRECT& bounds, int paramIdx, bool mirrored);
  void OnMouseDblClick(float x, float y, const IMouseMod& mod) override;
  void Draw(IGraphics& g) override;

private:
  bool mMirrored;
};

} // namespace orvo_controls
