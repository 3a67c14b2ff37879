#pragma once

#include <cstdint>

#include "IGraphics.h"
#include "IPopupMenu.h"
#include "Orvo.h"

namespace orvo_controls {
class IAssignmentControl;
class IFloatValueControl;
class IKnobPlotControlBase;
class IPresetControl;
class ISettingsControl;
class IToggleTextControl;
} // namespace orvo_controls

/** Builds and runs the synthesizer's editor: Layout places every module's controls
 *  when the host opens the window; while it is open the manager adds and removes the
 *  short-lived controls (the value read-out while a control is held, the panels),
 *  switches an LFO between free and tempo-synced rate, and tells the controls when
 *  the modulation they show has changed. The plug-in owns one for its whole life.
 *  User-interface thread only. */
class CControlManager
{
public:
  explicit CControlManager(Orvo& plugin) : mPlugin(plugin) {}

  CControlManager(const CControlManager&) = delete;
  CControlManager& operator=(const CControlManager&) = delete;

  Orvo& Plugin() const { return mPlugin; }
  /** The open editor's context, or null. */
  iplug::igraphics::IGraphics* GetUI() const { return mPlugin.GetUI(); }

  /** The window's size for the crop setting: full 874 x 631, cropped 728 x 531. */
  static int WindowWidth(bool cropped);
  static int WindowHeight(bool cropped);

  /** Builds the editor into the context: size and scale from the settings, pictures,
   *  fonts, every module's controls. Called each time the window opens. */
  void Layout(iplug::igraphics::IGraphics* pGraphics);

  /** Shows the value read-out of a parameter in the rectangle, over everything. */
  void FloatValueOn(const iplug::igraphics::IRECT& bounds, int paramIdx);
  /** Removes the read-out, if one shows. */
  void FloatValueOff();
  bool HasFloatValue() const { return mFloatValue != nullptr; }
  /** Opens the modulation panel of the control's parameter: removes the pop-ups first;
   *  a parameter that cannot be modulated opens nothing. */
  void CreateAssignmentControl(const iplug::igraphics::IRECT& bounds, iplug::igraphics::IControl& control);
  /** Opens the modulation panel of a parameter as a right click on its first value
   *  control does; false when no control of the editor opens one for it. */
  bool OpenAssignmentControlFor(int paramIdx);
  /** The modulation panel while it is open, else null. */
  orvo_controls::IAssignmentControl* GetAssignmentControl() const { return mAssignmentControl; }
  /** Removes every control the layout did not make (read-out, panels). */
  void RemoveDynamicControls();
  /** Forgets the plot controls; a new window is being made, or the plug-in goes. */
  void ClearPlotControls();
  /** Switches LFO i between free rate (Hz) and tempo-synced rate (cycles per four
   *  beats), keeping the speed it runs at. */
  void SwitchLFOTempoSync(int lfo);
  /** Shows the other background picture and stores the choice in the settings. */
  void ToggleLight();
  /** Shows the light or the dark background picture; the settings are not touched. */
  void ShowLightBackground(bool light);

  /** Opens the settings menu over the whole window, closing the other pop-ups. */
  void OpenSettings();
  /** The settings menu while it is open, else null. */
  orvo_controls::ISettingsControl* GetSettingsControl() const { return mSettingsControl; }
  orvo_controls::IPresetControl* GetPresetControl() const { return mPresetControl; }

  /** True once each time the modulation that controls draw (slots, amounts, switches,
   *  sources in use) has changed since the last call: the whole editor must repaint. */
  bool ModulationChanged();

  /** The colour of a modulation source. */
  static iplug::igraphics::IColor GetModColor(int source);
  /** Appends the 28 sources, in source order, the unfinished ones disabled. */
  static void CreateModAssignmentMenu(iplug::igraphics::IPopupMenu& menu);

  /** The number of controls Layout attached; those after it are dynamic. */
  int StaticControlCount() const { return mStaticControlCount; }

private:
  void LayoutOsc(float x, float y, int instance);
  void LayoutEnv(float x, float y, int instance);
  void LayoutLFO(float x, float y, int instance);
  void LayoutDrift(float x, float y, int instance);
  void LayoutCtrl(float x, float y);
  void LayoutFilter(float x, float y, int instance);
  void LayoutMaster(float x, float y);
  /** A fingerprint of everything the modulation marks show. */
  uint64_t ModulationFingerprint() const;

  Orvo& mPlugin;
  iplug::igraphics::IGraphics* mGraphics = nullptr;
  iplug::igraphics::IControl* mDarkBackground = nullptr;
  int mStaticControlCount = 0;
  orvo_controls::IFloatValueControl* mFloatValue = nullptr;
  orvo_controls::IAssignmentControl* mAssignmentControl = nullptr;
  orvo_controls::IPresetControl* mPresetControl = nullptr;
  orvo_controls::ISettingsControl* mSettingsControl = nullptr;
  orvo_controls::IToggleTextControl* mSyncToggles[2] = {};
  orvo_controls::IKnobPlotControlBase* mPlots[10] = {};
  uint64_t mModulationFingerprint = 0;
};
