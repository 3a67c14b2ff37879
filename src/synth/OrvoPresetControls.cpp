/*
 * Builds the preset bar and the settings overlay, and runs the save and reload steps behind them.
 * The preset bar attaches a name text and four glyph buttons at fixed offsets from the layout's
 * origin. Each button first removes the dynamic controls, then acts through the preset manager,
 * then plays a short press animation. A save runs StartPresetSave, then the file dialog's
 * completion, the name check, an lstat existence check, an optional replace question and finally
 * WritePreset; each step after the first runs from the previous dialog's callback and captures
 * only the manager pointer. The settings overlay attaches its close button, five entries and the
 * version text in AttachSubControls, and its switch entries keep local copies of the crop and
 * light settings, which they write back on each click.
 */
#include "OrvoPresetControls.h"

#include <cmath>
#include <memory>
#include <sys/stat.h>

#include "CControlManager.h"
#include "CPresetManager.h"
#include "OrvoEditorStyles.h"
#include "OrvoLayout.h"

using namespace orvo_styles;

namespace orvo_controls {

namespace {

// Length of the press animation each bar button plays after its action, handed to SetAnimation.
constexpr double kButtonPressMs = 90.0;

// Offsets of the preset bar from the layout's origin.
constexpr OrvoLayout::SRect kNameOffsets = {616, 413, 714, 430};
// Each button box is 17 units square, laid left to right with gaps of 6, 7 and 6 units; Offset
// adds the layout's origin.
constexpr OrvoLayout::SRect kMenuButtonOffsets = {621, 391, 638, 408};
constexpr OrvoLayout::SRect kPreviousButtonOffsets = {644, 391, 661, 408};
constexpr OrvoLayout::SRect kNextButtonOffsets = {668, 391, 685, 408};
constexpr OrvoLayout::SRect kSaveButtonOffsets = {691, 391, 708, 408};

// The settings menu in the full window; the cropped window moves it by kSettingsCropShift.
constexpr float kEntryLeft = 261.f;
// Tops of the five entries in the order AttachSubControls attaches them: 45 units apart, except
// for a 65-unit gap before the fourth.
constexpr float kEntryTops[] = {166.f, 211.f, 256.f, 321.f, 366.f};
constexpr float kEntryWidth = 357.f;
constexpr float kEntryHeight = 40.f;
constexpr float kIconWidth = 40.f;
constexpr float kCaptionLeft = 51.f;
constexpr OrvoLayout::SRect kVersionRect = {702, 545, 796, 576};
// Added to every entry and to the version text when the window is narrower than the full layout.
constexpr float kSettingsCropShiftX = -78.f;
constexpr float kSettingsCropShiftY = -55.f;
// Side of the square close button in the overlay's top right corner.
constexpr float kCloseButtonSize = 50.f;

constexpr char32_t kGlyphList = 0xF0CA;
constexpr char32_t kGlyphChevronLeft = 0xF053;
constexpr char32_t kGlyphChevronRight = 0xF054;
constexpr char32_t kGlyphFloppy = 0xF0C7;
constexpr char32_t kGlyphClose = 0xF00D;
constexpr char32_t kGlyphRotateLeft = 0xF0E2;
constexpr char32_t kGlyphSwitchOn = 0xF205;
constexpr char32_t kGlyphSwitchOff = 0xF204;
constexpr char32_t kGlyphFolderOpen = 0xF07C;
constexpr char32_t kGlyphRefresh = 0xF021;

const char kScaleCaption[] = "Restore Window Scale. (%d%%)";

// Moves a layout rectangle by the origin: {621, 391, 638, 408} at origin (10, 20) becomes (631,
// 411, 648, 428).
IRECT Offset(const OrvoLayout::SRect& r, float x, float y)
{
  return IRECT(r.l + x, r.t + y, r.r + x, r.b + y);
}

// Deep copy by recursion: each submenu gets a fresh IPopupMenu that is filled the same way and
// owned by the new item, and every item keeps its flags. Leaf items are appended by their text.
void CopyMenuItems(const IPopupMenu& from, IPopupMenu& to)
{
  for (int i = 0; i < from.NItems(); i++)
  {
    const IPopupMenu::Item& item = *from.GetItem(i);
    if (const IPopupMenu* pSubmenu = item.GetSubmenu())
    {
      auto copy = std::make_unique<IPopupMenu>();
      CopyMenuItems(*pSubmenu, *copy);
      to.AddItem(item.GetText(), std::move(copy))->SetFlags(item.GetFlags());
    }
    else
    {
      to.AddItem(item.GetText(), IPopupMenu::kAppend, item.GetFlags());
    }
  }
}

std::string SwitchGlyph(bool on)
{
  return Glyph(on ? kGlyphSwitchOn : kGlyphSwitchOff);
}

// --- Saving ---

const char kNotSavedTitle[] = "The preset was not saved.";

// One message for each rejection CheckNewPresetName can give; kNone yields an empty string.
std::string NameProblemText(CPresetManager::ENameProblem problem)
{
  using P = CPresetManager::ENameProblem;
  switch (problem)
  {
    case P::kEmpty: return "Please type a name for the preset.";
    case P::kSlash: return "A preset name cannot contain \"/\". To save into a folder, choose the folder in the dialog.";
    case P::kLeadingDot: return "A preset name cannot start with \".\": the preset would be hidden from the menu.";
    case P::kControlChars: return "A preset name cannot contain control characters.";
    case P::kTooLong:
      // Both limits come from CPresetManager, so the text follows them if they change.
      return "The name is too long: a preset file's name can have at most " +
             std::to_string(CPresetManager::kMaxFileStemLength) + " characters, and a preset's name with its folders at most " +
             std::to_string(CPresetManager::kMaxPresetNameLength) + ".";
    case P::kNone: break;
  }
  return "";
}

/** The name the user typed: the chosen file's path less the chosen folder (or less
 *  everything up to its last "/" when the dialog gave another folder), less the
 *  extension. */
std::string TypedName(const std::string& chosen, const std::string& folder)
{
  std::string typed;
  // Example: folder "/p/" and chosen "/p/Bass/Lead" plus the extension give "Bass/Lead". A folder
  // without a trailing "/", or a path outside it, falls to the last-slash rule instead.
  if (!folder.empty() && folder.back() == '/' && chosen.compare(0, folder.size(), folder) == 0)
    typed = chosen.substr(folder.size());
  else
    typed = chosen.substr(chosen.find_last_of('/') + 1);
  const std::string extension = CPresetManager::kExtension;
  // The extension is cut only when typed ends with it exactly; a name shorter than the extension
  // stays whole.
  if (typed.size() >= extension.size() && typed.compare(typed.size() - extension.size(), extension.size(), extension) == 0)
    typed.resize(typed.size() - extension.size());
  return typed;
}

void WritePreset(CControlManager& manager, const std::string& path)
{
  // On success it returns with no message.
  if (manager.Plugin().PresetManager().SavePresetTo(path))
    return;
  // The failure message appears only while an editor window exists; otherwise the failure passes
  // silently.
  if (IGraphics* pGraphics = manager.GetUI())
  {
    const std::string text =
      "\"" + path + "\" could not be written. Please check that the folder exists and that you may write to it.";
    pGraphics->ShowMessageBox(kNotSavedTitle, text.c_str(), EMsgBoxType::OK);
  }
}

void OnSaveFileChosen(CControlManager& manager, const std::string& chosen, const std::string& folder)
{
  IGraphics* pGraphics = manager.GetUI();
  // An empty choice or a closed window ends the save with nothing written and nothing shown.
  if (chosen.empty() || !pGraphics)
    return;
  CPresetManager& presets = manager.Plugin().PresetManager();
  const std::string path = CPresetManager::PresetFilePath(chosen);
  const std::string typed = TypedName(chosen, folder);
  std::string libraryName;
  presets.NameInLibrary(path, libraryName);
  // The check sees both the name as typed and the library name that NameInLibrary gives for the
  // path. Any problem stops the save before the file system is touched.
  const CPresetManager::ENameProblem problem = CPresetManager::CheckNewPresetName(typed, libraryName);
  if (problem != CPresetManager::ENameProblem::kNone)
  {
    pGraphics->ShowMessageBox(kNotSavedTitle, NameProblemText(problem).c_str(), EMsgBoxType::OK);
    return;
  }

  struct stat st;
  // When lstat fails, the path is taken as free and written without asking. lstat does not follow
  // a symbolic link, so a link at that path counts as an existing file.
  if (lstat(path.c_str(), &st) != 0)
  {
    WritePreset(manager, path);
    return;
  }
  const std::string question = "\"" + typed + "\" already exists. Do you want to replace it?";
  CControlManager* pManager = &manager;
  // The completion copies path and holds only the manager pointer. Answering No leaves the file as
  // it was and shows nothing.
  pGraphics->ShowMessageBox("Replace the preset?", question.c_str(), EMsgBoxType::YesNo,
                            [pManager, path](EMsgBoxResult result) {
                              if (result == EMsgBoxResult::Yes)
                                WritePreset(*pManager, path);
                            });
}

// --- Reloading ---

void ReloadLibrary(CControlManager& manager)
{
  IGraphics* pGraphics = manager.GetUI();
  if (!pGraphics)
    return;
  CPresetManager& presets = manager.Plugin().PresetManager();
  // The wait cursor covers the reload, which runs synchronously, and the arrow returns before any
  // message box opens.
  pGraphics->SetMouseCursor(ECursor::WAIT);
  presets.ReloadPresets();
  pGraphics->SetMouseCursor(ECursor::ARROW);
  // A folder that has gone leaves the list empty: that is no success.
  if (presets.CanReadPresetFolder())
  {
    pGraphics->ShowMessageBox("The preset was successfully reloaded.", "", EMsgBoxType::OK);
  }
  else
  {
    const std::string text =
      "\"" + presets.presetDir + "\" cannot be read. Deleting it brings back the factory presets at the next start.";
    pGraphics->ShowMessageBox("The preset folder could not be read.", text.c_str(), EMsgBoxType::OK);
  }
}

} // namespace

std::string Glyph(char32_t codePoint)
{
  // The icon font's glyphs lie in the Private Use Area: three bytes each.
  std::string utf8;
  // Three-byte UTF-8, valid only for code points 0x800 to 0xFFFF, which holds every kGlyph
  // constant here. Example: 0xF0CA gives 0xEF, 0x83, 0x8A.
  utf8 += static_cast<char>(0xE0 | ((codePoint >> 12) & 0x0F));
  utf8 += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
  utf8 += static_cast<char>(0x80 | (codePoint & 0x3F));
  return utf8;
}

void StartPresetSave(CControlManager& manager)
{
  IGraphics* pGraphics = manager.GetUI();
  if (!pGraphics)
    return;
  std::string fileName, folder;
  // The dialog opens on the name and folder that the preset manager proposes.
  manager.Plugin().PresetManager().GetSaveDialogStart(fileName, folder);
  // The completion holds only the manager, which outlives every editor window.
  CControlManager* pManager = &manager;
  pGraphics->PromptForFile(fileName, folder, EFileAction::Save, "orvopreset",
                           [pManager](const std::string& chosen, const std::string& chosenFolder) {
                             OnSaveFileChosen(*pManager, chosen, chosenFolder);
                           });
}

// =======================================================================================
// IPresetControl

IPresetControl::IPresetControl(CControlManager* pManager, IGraphics& g, float x, float y)
: IOrvoControlBase(pManager), IControl(Offset(kNameOffsets, x, y))

{
  // The name text is attached first, on the control's own rectangle; ShowCurrentName at the end of
  // the constructor needs it.
  mNameText = static_cast<ITextControl*>(g.AttachControl(new ITextControl(mRECT, "", TEXT_PRESET_NAME)));
  // Only the menu button captures this; the other buttons capture the manager alone.
  AttachButton(g, Offset(kMenuButtonOffsets, x, y), Glyph(kGlyphList).c_str(), [this] { OpenPresetMenu(); });
  AttachButton(g, Offset(kPreviousButtonOffsets, x, y), Glyph(kGlyphChevronLeft).c_str(),
               [pManager] { pManager->Plugin().PresetManager().MovePreset(false); });
  AttachButton(g, Offset(kNextButtonOffsets, x, y), Glyph(kGlyphChevronRight).c_str(),
               [pManager] { pManager->Plugin().PresetManager().MovePreset(true); });
  AttachButton(g, Offset(kSaveButtonOffsets, x, y), Glyph(kGlyphFloppy).c_str(),
               [pManager] { StartPresetSave(*pManager); });
  ShowCurrentName();
}

void IPresetControl::AttachButton(IGraphics& g, const IRECT& bounds, const char* glyph, std::function<void()> action)
{
  // The callback gets a copy of the manager pointer, not this control.
  CControlManager* pManager = mManager;
  g.AttachControl(new IVButtonControl(
    bounds,
    [pManager, action = std::move(action)](IControl* pCaller) {
      // Pop-ups such as the settings overlay close before the action runs.
      pManager->RemoveDynamicControls();
      action();
      // The animation runs on the button that was pressed, after its action.
      pCaller->SetAnimation(DefaultAnimationFunc, kButtonPressMs);
    },
    glyph, STYLE_FORK_AWESOME, true, false, EVShape::Rectangle));
}

void IPresetControl::OnMouseDblClick(float x, float y, const IMouseMod& /*mod*/)
{
  if (mNameText->GetRECT().Contains(x, y))
  {
    mManager->RemoveDynamicControls();
    OpenPresetMenu();
  }
}

void IPresetControl::OpenPresetMenu()
{
  if (!GetUI())
    return;
  // One menu at a time: the copy must not change under a menu still waiting for its answer.
  if (GetUI()->IsWaitingForPopupMenu())
    return;
  CPresetManager& presets = mManager->Plugin().PresetManager();
  // The copy is rebuilt from the library's current tree on every opening, so it shows presets
  // added by a reload.
  mShownMenu.Clear();
  CopyMenuItems(presets.menu, mShownMenu);
  // Checks the entry whose text matches the current preset's name, leaving every other entry
  // unchecked.
  mShownMenu.CheckItemAlone(presets.GetCurrentPresetName().c_str());
  GetUI()->CreatePopupMenu(*this, mShownMenu, mRECT);
}

void IPresetControl::OnPopupMenuSelection(IPopupMenu* pMenu, int /*valIdx*/)
{
  // A null menu or no chosen item means the menu was dismissed; a submenu entry holds no preset,
  // and both cases are ignored.
  const IPopupMenu::Item* pItem = pMenu ? pMenu->GetChosenItem() : nullptr;
  if (!pItem || pItem->GetIsSubmenu())
    return;
  // The preset is looked up by the chosen item's text.
  mManager->Plugin().PresetManager().RestorePreset(pItem->GetText());
}

bool IPresetControl::ShowCurrentName()
{
  const std::string name = mManager->Plugin().PresetManager().GetCurrentPresetName();
  // An unchanged name costs no SetStr and reports no change, so a steady name never forces a
  // repaint.
  if (name == mNameText->GetStr())
    return false;
  mNameText->SetStr(name.c_str());
  return true;
}

bool IPresetControl::IsDirty()
{
  // The name is read here rather than in Draw, so that a name that changed (a restore
  // by the host, a reload) is painted in the same frame: this control covers it.
  const bool nameChanged = ShowCurrentName();
  return IControl::IsDirty() || nameChanged;
}

void IPresetControl::Draw(IGraphics& g)
{
  const IRECT& name = mNameText->GetRECT();
  // A one-pixel line along the bottom edge of the name, white at half blend.
  g.FillRect(COLOR_WHITE, IRECT(name.L, name.B - 1.f, name.R, name.B), &BLEND_50);
}

// =======================================================================================
// ISettingsControl

ISettingsControl::ISettingsControl(CControlManager* pManager, const IRECT& bounds)
: IOrvoControlBase(pManager), IControl(bounds)
{
}

void ISettingsControl::AttachSubControls()
{
  IGraphics* pGraphics = GetUI();
  if (!pGraphics)
    return;
  Orvo& plugin = mManager->Plugin();
  // Any nonzero stored value counts as on.
  mCrop = plugin.GetSettings(kSettingCropWindow) != 0.0;
  mLight = plugin.GetSettings(kSettingLightTheme) != 0.0;

  CControlManager* pManager = mManager;
  const IRECT close(mRECT.R - kCloseButtonSize, mRECT.T, mRECT.R, mRECT.T + kCloseButtonSize);
  // Removing the dynamic controls removes this button too: nothing may follow the call.
  pGraphics->AttachControl(new IVButtonControl(close, [pManager](IControl*) { pManager->RemoveDynamicControls(); },
                                               Glyph(kGlyphClose).c_str(), STYLE_FORK_AWESOME, true, true,
                                               EVShape::Rectangle));

  // The entries follow the window's layout, whatever the crop setting says by now.
  const bool croppedWindow = mRECT.W() < OrvoLayout::kFullWidth;
  // The shift follows the window's current width, not the stored crop setting.
  const float dx = croppedWindow ? kSettingsCropShiftX : 0.f;
  const float dy = croppedWindow ? kSettingsCropShiftY : 0.f;
  const float x = kEntryLeft + dx;
  // The first entry hands back its caption through mScaleText, and that caption starts empty;
  // UpdateWindowScaleStr right after fills it, so it must come after this call.
  AttachEntry(x, kEntryTops[0] + dy, Glyph(kGlyphRotateLeft).c_str(), "", [this] { RestoreWindowScale(); },
              &mScaleText);
  UpdateWindowScaleStr();
  // The icon is kept so that SwitchCrop can swap its glyph.
  mCropIcon = AttachEntry(x, kEntryTops[1] + dy, SwitchGlyph(mCrop).c_str(), "Crop Window. (Reopen required)",
                          [this] { SwitchCrop(); });
  mLightIcon = AttachEntry(x, kEntryTops[2] + dy, SwitchGlyph(mLight).c_str(), "Light On/Off.", [this] { SwitchLight(); });
  AttachEntry(x, kEntryTops[3] + dy, Glyph(kGlyphFolderOpen).c_str(), "Open Preset Dir.", [this] { OpenPresetFolder(); });
  AttachEntry(x, kEntryTops[4] + dy, Glyph(kGlyphRefresh).c_str(), "Reload Presets.", [this] { ReloadPresets(); });

  // The version text is shifted by the same dx and dy as the entries.
  pGraphics->AttachControl(
    new ITextControl(Offset(kVersionRect, dx, dy), plugin.GetPluginVersionStr().c_str(), TEXT_VER));
}

ITextControl* ISettingsControl::AttachEntry(float x, float y, const char* icon, const char* caption,
                                            std::function<void()> action, ITextControl** ppCaption)
{
  // Relies on AttachSubControls, its only caller here, having checked GetUI.
  IGraphics& g = *GetUI();
  // A 40-unit square icon box that starts one unit below the entry's top.
  auto* pIcon = static_cast<ITextControl*>(
    g.AttachControl(new ITextControl(IRECT(x, y + 1.f, x + kIconWidth, y + 1.f + kIconWidth), icon, TEXT_SETTINGS_FA)));
  auto* pCaption = static_cast<ITextControl*>(g.AttachControl(
    new ITextControl(IRECT(x + kCaptionLeft, y, x + kEntryWidth, y + kEntryHeight), caption, TEXT_SETTINGS)));
  if (ppCaption)
    *ppCaption = pCaption;
  // Attached last, the transparent button covers the whole entry above the icon and caption, so it
  // receives the click.
  g.AttachControl(new IVButtonControl(IRECT(x, y, x + kEntryWidth, y + kEntryHeight),
                                      [action = std::move(action)](IControl*) { action(); }, "", STYLE_TRANSPARENT,
                                      false, false, EVShape::Rectangle));
  return pIcon;
}

void ISettingsControl::UpdateWindowScaleStr()
{
  if (!mScaleText || !GetUI())
    return;
  // A scale of 0.7 is 69.99999 in float: truncating that would show 69.
  const int percent = static_cast<int>(std::floor(GetUI()->GetDrawScale() * 100.0 + 1e-3));
  // 64 is the buffer size handed to SetStrFmt.
  mScaleText->SetStrFmt(64, kScaleCaption, percent);
}

void ISettingsControl::RestoreWindowScale()
{
  // Stores scale 1 first, then resizes the window to its current layout size at scale 1, then
  // rewrites the caption to match.
  mManager->Plugin().SetSettings(kSettingWindowScale, 1.0);
  // The window keeps the size of the layout it shows; a crop switched since it opened
  // takes effect when it opens again.
  GetUI()->Resize(GetUI()->Width(), GetUI()->Height(), 1.f);
  UpdateWindowScaleStr();
}

void ISettingsControl::SwitchCrop()
{
  mCrop = !mCrop;
  // Only stores the setting and swaps the icon; as the caption says, the window takes the crop
  // when it reopens.
  mManager->Plugin().SetSettings(kSettingCropWindow, mCrop ? 1.0 : 0.0);
  mCropIcon->SetStr(SwitchGlyph(mCrop).c_str());
}

void ISettingsControl::SwitchLight()
{
  mLight = !mLight;
  mManager->Plugin().SetSettings(kSettingLightTheme, mLight ? 1.0 : 0.0);
  mLightIcon->SetStr(SwitchGlyph(mLight).c_str());
  // Unlike crop, light switches the background at once as well.
  mManager->ShowLightBackground(mLight);
}

void ISettingsControl::OpenPresetFolder()
{
  // The preset folder's path is handed to OpenURL as it is.
  GetUI()->OpenURL(mManager->Plugin().PresetManager().presetDir.c_str());
}

void ISettingsControl::ReloadPresets()
{
  CControlManager* pManager = mManager;
  // Like the save steps, the completion captures only the manager pointer.
  GetUI()->ShowMessageBox("If you have edited the preset folder, it will be reflected.", "Reload presets?",
                          EMsgBoxType::YesNo, [pManager](EMsgBoxResult result) {
                            if (result == EMsgBoxResult::Yes)
                              ReloadLibrary(*pManager);
                          });
}

void ISettingsControl::Draw(IGraphics& g)
{
  // Darkens the whole window at 90% black under the entries.
  g.FillRect(COLOR_BLACK, mRECT, &BLEND_90);
}

} // namespace orvo_controls
