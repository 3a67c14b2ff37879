#pragma once

/** The preset bar (the current preset's name, the preset menu, previous, next and
 *  save) and the settings menu that the cog button opens over the whole editor.
 *  User-interface thread only. */

#include "IPopupMenu.h"
#include "OrvoControls.h"

namespace orvo_controls {

/** The preset bar: lies over the preset's name and follows the current preset, also
 *  when the host restores a state. It attaches its name text and its four buttons
 *  itself, before the layout attaches it. */
class IPresetControl : public IOrvoControlBase, public IControl
{
public:
  /** (x, y): the layout's origin. */
  IPresetControl(CControlManager* pManager, IGraphics& g, float x, float y);

  void OnMouseDrag(float, float, float, float, const IMouseMod&) override {}
  /** On the name: the preset menu. A single click does nothing. */
  void OnMouseDblClick(float x, float y, const IMouseMod& mod) override;
  void Draw(IGraphics& g) override;
  /** Restores the preset chosen in the menu. */
  void OnPopupMenuSelection(IPopupMenu* pMenu, int valIdx) override;
  /** Also when the current preset's name is no longer the one shown. */
  bool IsDirty() override;

  /** The preset menu with the current preset checked, below the name. */
  void OpenPresetMenu();
  const char* GetShownName() const { return mNameText->GetStr(); }

private:
  /** A button of the bar: closes the pop-ups, acts, and shows itself pressed for 90 ms. */
  void AttachButton(IGraphics& g, const IRECT& bounds, const char* glyph, std::function<void()> action);
  /** Shows the current preset's name; true when it changed. */
  bool ShowCurrentName();

  /** A copy of the library's menu, made each time it opens: a save or reload that
   *  finishes while the menu is open rebuilds the library's tree, never this one. */
  IPopupMenu mShownMenu;
  ITextControl* mNameText = nullptr;
};

/** The settings menu: a darkened overlay over the whole window with a close button,
 *  five entries (window scale, crop, light, preset folder, reload) and the version.
 *  Each entry acts at once and stores its setting. */
class ISettingsControl : public IOrvoControlBase, public IControl
{
public:
  /** bounds: the whole window. */
  ISettingsControl(CControlManager* pManager, const IRECT& bounds);

  /** After attaching: the close button, the entries and the version text. */
  void AttachSubControls();
  /** Shows the window's current scale in the first entry. */
  void UpdateWindowScaleStr();
  void Draw(IGraphics& g) override;

  const char* GetScaleText() const { return mScaleText->GetStr(); }
  const char* GetCropIcon() const { return mCropIcon->GetStr(); }
  const char* GetLightIcon() const { return mLightIcon->GetStr(); }

private:
  /** An entry: icon, caption and a transparent button over both; returns the icon. */
  ITextControl* AttachEntry(float x, float y, const char* icon, const char* caption, std::function<void()> action,
                            ITextControl** ppCaption = nullptr);
  void RestoreWindowScale();
  void SwitchCrop();
  void SwitchLight();
  void OpenPresetFolder();
  /** Asks first; then reloads the library and says how it went. */
  void ReloadPresets();

  ITextControl* mScaleText = nullptr;
  bool mCrop = false;
  ITextControl* mCropIcon = nullptr;
  bool mLight = false;
  ITextControl* mLightIcon = nullptr;
};

/** Saves the sound as a new preset: the file dialog, a check of the name typed, a
 *  question before a file is replaced, the save, and a message box for whatever goes
 *  wrong. The desktop's dialogs may answer later while the editor goes on, so every
 *  step continues from its dialog's completion. */
void StartPresetSave(CControlManager& manager);

/** The ForkAwesome glyph of a code point, as UTF-8. */
std::string Glyph(char32_t codePoint);

} // namespace orvo_controls
