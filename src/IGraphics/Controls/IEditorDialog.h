#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "IControl.h"
#include "IGraphics.h"
#include "ITextEntryField.h"

namespace iplug::igraphics {

/** What an in-editor dialog asks: a message box (title, text, buttons by type) or a
 *  file prompt (a name field and the folder it goes in). */
struct IEditorDialogRequest
{
  bool isFilePrompt = false;
  std::string title;
  std::string text;
  EMsgBoxType type = EMsgBoxType::OK;
  IMsgBoxCompletionHandlerFunc messageDone;

  EFileAction action = EFileAction::Save;
  std::string fileName;
  std::string folder;
  IFileDialogCompletionHandlerFunc fileDone;

  static IEditorDialogRequest MessageBox(const std::string& title, const std::string& text, EMsgBoxType type,
                                         IMsgBoxCompletionHandlerFunc done);
  static IEditorDialogRequest FilePrompt(EFileAction action, const std::string& fileName, const std::string& folder,
                                         IFileDialogCompletionHandlerFunc done);
};

class IEditorDialogs;

/** A modal panel over the whole editor, drawn by the framework: a dimmed editor, and in
 *  the middle the title, the wrapped text, for a file prompt the folder and a name
 *  field, and the buttons. Lying above every control and covering the window, it gets
 *  every click and key while it is shown. Return chooses the first button (for a file
 *  prompt: Save or Open, once a name is typed), Escape the one that declines. */
class IEditorDialogControl : public IControl
{
public:
  struct Button
  {
    std::string label;
    EMsgBoxResult result;
    IRECT bounds;
  };

  IEditorDialogControl(const IRECT& bounds, IEditorDialogRequest request, IEditorDialogs* pOwner);
  ~IEditorDialogControl() override;

  void Draw(IGraphics& g) override;
  void OnInit() override;
  void OnResize() override;
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  bool OnKeyDown(float x, float y, const IKeyPress& key) override;
  bool OnKeyUp(float, float, const IKeyPress&) override { return true; }

  /** Typed text for the name field; returns the characters it took (0 without a field). */
  int TypeText(const char* utf8);

  const IEditorDialogRequest& Request() const { return mRequest; }
  const std::vector<Button>& Buttons() const { return mButtons; }
  /** The button with that label; null when there is none. */
  const Button* FindButton(const std::string& label) const;
  const std::string& FieldText() const { return mField.GetText(); }
  const IRECT& PanelBounds() const { return mPanel; }

  /** The lines a text takes when wrapped to width (words, or characters for a word
   *  wider than a line). */
  static std::vector<std::string> WrapText(IGraphics& g, const IText& style, const std::string& text, float width);

private:
  friend class IEditorDialogs;

  void Layout();
  void Answer(EMsgBoxResult result);
  /** The button Escape stands for: the last one (Cancel, or No without Cancel). */
  EMsgBoxResult DeclineResult() const;
  bool CanConfirm() const;
  void DrawField(IGraphics& g);

  IEditorDialogRequest mRequest;
  IEditorDialogs* mOwner;
  std::vector<Button> mButtons;
  ITextEntryField mField;
  IRECT mPanel;
  IRECT mFieldBounds;
  std::vector<std::string> mTitleLines;
  std::vector<std::string> mTextLines;
  std::vector<std::string> mFolderLines;
  float mTitleTop = 0.f;
  float mTextTop = 0.f;
  float mFolderTop = 0.f;
  int mPressed = -1; // the button under a press, until the release
};

/** The in-editor dialogs of one editor, one at a time: a request made while one is
 *  shown waits for it to be answered. The answer goes to the request's completion
 *  after the panel is gone, so that a completion may ask again. Dialogs still open when
 *  the editor closes end without an answer, as the desktop's dialogs do. */
class IEditorDialogs
{
public:
  /** onModal(true) when a panel appears, onModal(false) when the last one goes: a window
   *  host takes the keyboard for that time. */
  explicit IEditorDialogs(IGraphics& graphics, std::function<void(bool shown)> onModal = nullptr);
  ~IEditorDialogs();

  IEditorDialogs(const IEditorDialogs&) = delete;
  IEditorDialogs& operator=(const IEditorDialogs&) = delete;

  void Show(IEditorDialogRequest request);
  /** The panel shown, or null. */
  IEditorDialogControl* Current() const { return mCurrent; }
  /** Forgets the panel and the waiting requests without answering. */
  void Abandon();

private:
  friend class IEditorDialogControl;

  void ShowNext();
  void SetModal(bool modal);
  void OnAnswered(IEditorDialogControl& control, EMsgBoxResult result);
  void OnControlGone(IEditorDialogControl& control);

  IGraphics& mGraphics;
  std::function<void(bool)> mOnModal;
  IEditorDialogControl* mCurrent = nullptr;
  bool mModal = false;
  std::deque<IEditorDialogRequest> mWaiting;
};

} // namespace iplug::igraphics
