#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "IEditorDialog.h"
#include "IGraphicsCairo.h"
#include "ITextEntryField.h"

typedef struct _cairo_surface cairo_surface_t;

namespace iplug::igraphics {

/** A window host without a window system: the editor draws into an image surface of
 *  the window's size at any scale. Tests and tools open the editor in it, act on it as
 *  a user would (mouse, wheel, keys in user-interface units), answer its menus, text
 *  fields, file prompts and message boxes, run its redraw cycle step by step and write
 *  what it shows to a PNG. It uses the same context, controls and drawing as the X11
 *  host. Nothing runs by itself: the caller drives it, on one thread. */
class IGraphicsHeadless : public IGraphicsCairo
{
public:
  using FilePromptHandler =
    std::function<bool(EFileAction action, std::string& fileName, std::string& folder, const std::string& extensions)>;
  using MessageBoxHandler =
    std::function<EMsgBoxResult(const std::string& title, const std::string& text, EMsgBoxType type)>;

  struct MessageBoxRecord
  {
    std::string title;
    std::string text;
    EMsgBoxType type;
  };

  IGraphicsHeadless(IGEditorDelegate& dlg, int w, int h, int fps = 60, float scale = 1.f);
  ~IGraphicsHeadless() override;

  /** The screen scale (1 or 2) the next OpenWindow gives the context. */
  void SetDisplayScale(int scale) { mDisplayScale = scale; }

  // --- The window ---
  void* OpenWindow(void* pParent) override;
  /** Opens a context that the delegate does not hold (a snapshot beside the real
   *  editor): lays the editor out through the delegate and gives the controls the
   *  parameters' values, without the delegate's OnUIOpen, which acts on the delegate's
   *  own editor. */
  void OpenDetached();
  void CloseWindow() override;
  void* GetWindow() override { return mWindowOpen ? this : nullptr; }
  void PlatformResize(bool parentHasResized) override;
  const char* GetPlatformAPIStr() override { return "headless"; }

  // --- Acting as a user (units; ignored while the window is closed) ---
  void MouseDown(float x, float y, const IMouseMod& mod = IMouseMod(true));
  void MouseUp(float x, float y, const IMouseMod& mod = IMouseMod(true));
  /** A drag while a button is down, otherwise a move over the editor. */
  void MouseMove(float x, float y, const IMouseMod& mod = IMouseMod(true));
  /** The second press of a double click (the first press and release come before it). */
  void MouseDoubleClick(float x, float y, const IMouseMod& mod = IMouseMod(true));
  /** Press, release. */
  void Click(float x, float y, const IMouseMod& mod = IMouseMod(true));
  /** Press, release, press (reported as a double click), release. */
  void DoubleClick(float x, float y, const IMouseMod& mod = IMouseMod(true));
  /** Press at the start, moves in equal steps to the end, release there. */
  void Drag(float x1, float y1, float x2, float y2, int steps = 10, const IMouseMod& mod = IMouseMod(true));
  void MouseLeave();
  /** Wheel notches at a point; an open text field closes without delivering its text. */
  void Wheel(float x, float y, float delta, const IMouseMod& mod = IMouseMod());
  /** To an open text field, else to the controls at the last mouse position; returns
   *  whether anything handled it (false: a real host would pass it on). */
  bool KeyDown(const IKeyPress& key);
  bool KeyUp(const IKeyPress& key);

  // --- The redraw cycle ---
  /** One frame of the redraw timer: collects the dirty controls, repaints their
   *  rectangles. Returns whether anything was repainted. */
  bool Tick();
  /** The rectangles (units) the last Tick repainted, and their total area. */
  const std::vector<IRECT>& LastRepaintedRects() const { return mLastRepainted; }
  float LastRepaintedArea() const;
  /** Marks everything dirty and repaints it. */
  void RedrawAll();
  /** What the editor shows, as a PNG; false when it cannot be written. */
  bool WritePNG(const char* path);
  /** A pixel of what the editor shows, in pixels of the backing surface. */
  IColor PixelAt(int x, int y) { return GetPoint(x, y); }
  int SurfaceWidth() const;
  int SurfaceHeight() const;
  /** Copies what the editor shows (premultiplied ARGB32 in native byte order, rows of
   *  SurfaceWidth() x 4 bytes) into dest; false, writing nothing, without a surface or
   *  when capacity bytes cannot hold it. */
  bool CopyPixels(uint8_t* dest, size_t capacity);

  // --- Menus ---
  bool HasMenu() const { return mMenu != nullptr; }
  const IPopupMenu* GetMenu() const { return mMenu; }
  /** The shown texts of the open menu's items (numbering included). */
  std::vector<std::string> MenuLabels() const;
  /** Chooses an item by its text, descending through submenus by their items' texts;
   *  false (the menu stays open) when there is no such item or it cannot be chosen. */
  bool ChooseMenuItem(const std::vector<std::string>& path);
  /** The same by item indices. */
  bool ChooseMenuItemAt(const std::vector<int>& path);
  /** Closes the menu without a choice. */
  void DismissMenu();

  // --- Text fields ---
  bool HasTextEntry() const { return mTextEntry.IsOpen(); }
  const std::string& TextEntryText() const { return mTextEntry.GetText(); }
  const IRECT& TextEntryBounds() const { return mTextEntryBounds; }
  /** Types text into the open field (or the name field of an in-editor file prompt);
   *  returns the number of characters it took. */
  int TypeText(const char* utf8);
  /** Return: delivers the text. */
  void CommitTextEntry();
  /** Escape: closes without delivering. */
  void CancelTextEntry();

  // --- Dialogs, cursor, links ---
  /** Message boxes and file prompts without a handler show the framework's in-editor
   *  dialog (as the X11 host does without zenity or kdialog), answered by clicks and
   *  keys; off, they answer at once (OK, Yes or Retry; a prompt chooses nothing). */
  void SetInEditorDialogs(bool on) { mUseEditorDialogs = on; }
  /** The in-editor dialog shown, or null. */
  IEditorDialogControl* EditorDialog() const { return mEditorDialogs->Current(); }
  void SetFilePromptHandler(FilePromptHandler handler) { mFilePromptHandler = std::move(handler); }
  void SetMessageBoxHandler(MessageBoxHandler handler) { mMessageBoxHandler = std::move(handler); }
  const std::vector<MessageBoxRecord>& MessageBoxes() const { return mMessageBoxes; }
  const std::vector<std::string>& OpenedURLs() const { return mOpenedURLs; }
  bool CursorHidden() const { return mCursorHidden; }
  bool CursorLocked() const { return mCursorLocked; }
  ECursor GetCursorType() const { return mShownCursor; }

  // --- Window host operations ---
  ECursor SetMouseCursor(ECursor cursorType) override;
  void HideMouseCursor(bool hide, bool lock) override;
  void MoveMouseCursor(float x, float y) override;
  void ForceEndUserEdit() override;
  EMsgBoxResult ShowMessageBox(const char* title, const char* text, EMsgBoxType type,
                               IMsgBoxCompletionHandlerFunc completion = nullptr) override;
  void PromptForFile(std::string& fileName, std::string& path, EFileAction action, const char* extensions,
                     IFileDialogCompletionHandlerFunc completion = nullptr) override;
  bool OpenURL(const char* url) override;

protected:
  void CreatePlatformTextEntry(int paramIdx, const IText& text, const IRECT& bounds, int length,
                               const char* str) override;
  IPopupMenu* CreatePlatformPopupMenu(IPopupMenu& menu, const IRECT& bounds, bool& isAsync) override;
  void ClosePlatformPopupMenu() override { mMenu = nullptr; }

private:
  /** Makes the surface of the window's current size and hands it to the backend when
   *  the backend has none (after opening or a resize). */
  void EnsureSurface();
  void DestroySurface();
  /** The button's state and the pointer's place after a press or release. */
  void SetButton(float x, float y, bool down);
  bool DeliverMenuChoice(IPopupMenu* pMenu, int itemIdx);

  bool mWindowOpen = false;
  int mDisplayScale = 1;
  cairo_surface_t* mSurface = nullptr;
  std::vector<IRECT> mLastRepainted;

  bool mButtonDown = false;
  float mMouseX = 0.f;
  float mMouseY = 0.f;

  IPopupMenu* mMenu = nullptr;
  IRECT mMenuBounds;
  ITextEntryField mTextEntry;
  IRECT mTextEntryBounds;

  FilePromptHandler mFilePromptHandler;
  MessageBoxHandler mMessageBoxHandler;
  std::vector<MessageBoxRecord> mMessageBoxes;
  std::vector<std::string> mOpenedURLs;
  bool mUseEditorDialogs = false;
  std::unique_ptr<IEditorDialogs> mEditorDialogs;
  bool mCursorHidden = false;
  bool mCursorLocked = false;
  ECursor mShownCursor = ECursor::ARROW;
};

} // namespace iplug::igraphics
