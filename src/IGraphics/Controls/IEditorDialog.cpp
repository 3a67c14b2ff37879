/*
 * Shows message boxes and file-name prompts as a panel drawn inside the editor instead of as
 * desktop dialogs. IEditorDialogRequest gathers what is asked. IEditorDialogs queues requests and
 * attaches one IEditorDialogControl at a time, and that control lays itself out, draws, and turns
 * clicks and keys into a result. On an answer the control calls back to its owner, which removes
 * the panel first and only then runs the request's completion, so a completion may show another
 * dialog. The owner clears the panel's back-pointer before it removes the panel, and a panel
 * destroyed in any other way tells the owner from its destructor.
 */
#include "IEditorDialog.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace iplug::igraphics {

namespace {

// The panel's look, in units.
constexpr float kMaxPanelWidth = 440.f;
constexpr float kMargin = 20.f;   // the least room between panel and window edge
constexpr float kPadding = 18.f;  // inside the panel
constexpr float kGap = 8.f;       // between the parts
constexpr float kFieldHeight = 26.f;
constexpr float kButtonHeight = 26.f;
constexpr float kButtonMinWidth = 84.f;
constexpr float kButtonGap = 8.f;
constexpr float kLineFactor = 1.3f;
// Layout keeps at most this many wrapped lines of the message text and puts a suffix on the last
// line it keeps.
constexpr size_t kMaxTextLines = 14;
constexpr const char* kFont = "Roboto-Regular";

const IText kTitleStyle{16.f, IColor(255, 20, 20, 20), kFont, EAlign::Near, EVAlign::Top};
const IText kTextStyle{13.f, IColor(255, 50, 50, 50), kFont, EAlign::Near, EVAlign::Top};
const IText kFolderStyle{12.f, IColor(255, 85, 85, 85), kFont, EAlign::Near, EVAlign::Top};
const IText kFieldStyle{13.f, IColor(255, 20, 20, 20), kFont, EAlign::Near, EVAlign::Middle};
const IText kButtonStyle{13.f, IColor(255, 30, 30, 30), kFont, EAlign::Center, EVAlign::Middle};

const IColor kShade(110, 0, 0, 0);
const IColor kPanelColor(255, 244, 244, 241);
const IColor kPanelBorder(255, 120, 120, 118);
const IColor kFieldColor(255, 255, 255, 255);
const IColor kFieldBorder(255, 74, 110, 168);
const IColor kButtonColor(255, 226, 226, 223);
const IColor kButtonBorder(255, 150, 150, 146);
const IColor kDefaultColor(255, 58, 104, 176);
const IColor kPressedShade(60, 0, 0, 0);
const IColor kDisabledText(255, 160, 160, 160);

float LineHeight(const IText& style)
{
  return style.mSize * kLineFactor;
}

// Measures text as a single run. The rectangle is only a scratch area, far wider than any panel
// line, and an empty string returns 0 without asking the graphics backend.
float TextWidth(IGraphics& g, const IText& style, const std::string& text)
{
  if (text.empty())
    return 0.f;
  IRECT r(0.f, 0.f, 10000.f, 100.f);
  return g.MeasureText(style, text.c_str(), r);
}

// Moves from the byte at pos to the start of the next UTF-8 character by skipping continuation
// bytes (10xxxxxx), and returns text.size() at the end. For a two-byte character that starts at 3,
// it returns 5.
size_t NextCharEnd(const std::string& text, size_t pos)
{
  pos++;
  while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80)
    pos++;
  return pos;
}

} // namespace

// =======================================================================================
// IEditorDialogRequest

IEditorDialogRequest IEditorDialogRequest::MessageBox(const std::string& title, const std::string& text,
                                                      EMsgBoxType type, IMsgBoxCompletionHandlerFunc done)
{
  IEditorDialogRequest request;
  request.title = title;
  request.text = text;
  request.type = type;
  request.messageDone = std::move(done);
  return request;
}

IEditorDialogRequest IEditorDialogRequest::FilePrompt(EFileAction action, const std::string& fileName,
                                                      const std::string& folder, IFileDialogCompletionHandlerFunc done)
{
  IEditorDialogRequest request;
  request.isFilePrompt = true;
  request.action = action;
  // A file prompt takes no title of its own, so the title follows the action.
  request.title = action == EFileAction::Save ? "Save" : "Open";
  request.fileName = fileName;
  request.folder = folder;
  request.fileDone = std::move(done);
  return request;
}

namespace {

// Builds the buttons in priority order. Index 0 is the default that Return chooses and is drawn
// rightmost, and later entries go leftward. Layout fills in the bounds later.
std::vector<IEditorDialogControl::Button> ButtonsOf(const IEditorDialogRequest& request)
{
  using B = IEditorDialogControl::Button;
  if (request.isFilePrompt)
    return {B{request.action == EFileAction::Save ? "Save" : "Open", EMsgBoxResult::OK, {}},
            B{"Cancel", EMsgBoxResult::Cancel, {}}};
  switch (request.type)
  {
    case EMsgBoxType::OK: return {B{"OK", EMsgBoxResult::OK, {}}};
    case EMsgBoxType::OKCancel: return {B{"OK", EMsgBoxResult::OK, {}}, B{"Cancel", EMsgBoxResult::Cancel, {}}};
    case EMsgBoxType::YesNoCancel:
      // Cancel is listed second, so when the buttons are placed right to left it lands between Yes
      // and No.
      return {B{"Yes", EMsgBoxResult::Yes, {}}, B{"Cancel", EMsgBoxResult::Cancel, {}}, B{"No", EMsgBoxResult::No, {}}};
    case EMsgBoxType::YesNo: return {B{"Yes", EMsgBoxResult::Yes, {}}, B{"No", EMsgBoxResult::No, {}}};
    case EMsgBoxType::RetryCancel:
      return {B{"Retry", EMsgBoxResult::Retry, {}}, B{"Cancel", EMsgBoxResult::Cancel, {}}};
  }
  // A type not listed above gets no buttons. IEditorDialogs::Show refuses such a request and
  // answers Cancel at once.
  return {};
}

} // namespace

// =======================================================================================
// IEditorDialogControl

IEditorDialogControl::IEditorDialogControl(const IRECT& bounds, IEditorDialogRequest request, IEditorDialogs* pOwner)
: IControl(bounds)
, mRequest(std::move(request))
, mOwner(pOwner)
, mButtons(ButtonsOf(mRequest))
{
  // A quick second click on a button is a click like the first.
  SetMouseDblAsSingleClick(true);
  // Only a file prompt uses the field. It is opened unfiltered (no parameter), holds the suggested
  // name, and has the caret at the end.
  if (mRequest.isFilePrompt)
    mField.Open(false, IParam::kTypeNone, 0, mRequest.fileName.c_str());
}

// Clears the owner's state when something else destroys the panel. IEditorDialogs clears mOwner
// before its own removals, so this does nothing in those cases.
IEditorDialogControl::~IEditorDialogControl()
{
  if (mOwner)
    mOwner->OnControlGone(*this);
}

// Splits the text at newlines into paragraphs and fills each paragraph greedily with words,
// measuring the whole candidate line each time. Leading blanks stay attached to the word they
// precede. A blank paragraph still yields one empty line, so "a\n\nb" gives three lines.
std::vector<std::string> IEditorDialogControl::WrapText(IGraphics& g, const IText& style, const std::string& text,
                                                        float width)
{
  std::vector<std::string> lines;
  size_t start = 0;
  // The <= test lets empty text, or text that ends in a newline, still produce its final empty
  // paragraph.
  while (start <= text.size())
  {
    const size_t end = std::min(text.find('\n', start), text.size());
    const std::string paragraph = text.substr(start, end - start);
    std::string line;
    size_t pos = 0;
    while (pos < paragraph.size())
    {
      // The next word with the blanks before it.
      size_t wordEnd = paragraph.find(' ', paragraph.find_first_not_of(' ', pos));
      wordEnd = std::min(wordEnd, paragraph.size());
      const std::string piece = paragraph.substr(pos, wordEnd - pos);
      // The piece fits, so it is appended and pos moves to the blank after the word, or to the
      // paragraph end.
      if (TextWidth(g, style, line + piece) <= width)
      {
        line += piece;
        pos = wordEnd;
        continue;
      }
      // The piece does not fit but the line already holds text. The line is closed and the same
      // word is tried on a new line, with the blanks before it dropped so the new line does not
      // start with spaces.
      if (!line.empty())
      {
        lines.push_back(line);
        line.clear();
        pos = paragraph.find_first_not_of(' ', pos);
        continue;
      }
      // A word wider than a line goes character by character (paths, long names).
      size_t cut = pos;
      // Grows the cut one character at a time while the prefix from pos still fits.
      while (cut < wordEnd && TextWidth(g, style, paragraph.substr(pos, NextCharEnd(paragraph, cut) - pos)) <= width)
        cut = NextCharEnd(paragraph, cut);
      // Even a single character that is too wide is emitted alone, so the loop always moves
      // forward.
      if (cut == pos)
        cut = NextCharEnd(paragraph, pos);
      // A path breaks after one of its slashes where it can.
      const size_t slash = paragraph.rfind('/', cut - 1);
      if (cut < wordEnd && slash != std::string::npos && slash > pos && slash + 1 < cut)
        cut = slash + 1;
      lines.push_back(paragraph.substr(pos, cut - pos));
      pos = cut;
    }
    // Flushes the last partial line. The empty-paragraph test keeps blank paragraphs as empty
    // lines.
    if (!line.empty() || paragraph.empty())
      lines.push_back(line);
    if (end >= text.size())
      break;
    start = end + 1;
  }
  return lines;
}

void IEditorDialogControl::OnInit()
{
  // The framework's own font, in case the editor has not loaded it.
  GetUI()->LoadFont(kFont, "Roboto-Regular.ttf");
}

void IEditorDialogControl::OnResize()
{
  // Without a graphics context there is nothing to measure text with, so layout is skipped.
  if (GetUI())
    Layout();
}

void IEditorDialogControl::Layout()
{
  IGraphics& g = *GetUI();
  // The width is the window width less both margins, capped at 440 and never below 160. A 300-wide
  // window gives 260 (224 for text), and a 150-wide window gives 160.
  const float panelWidth = std::max(std::min(kMaxPanelWidth, mRECT.W() - 2.f * kMargin), 160.f);
  const float inner = panelWidth - 2.f * kPadding;

  mTitleLines = WrapText(g, kTitleStyle, mRequest.title, inner);
  mTextLines = mRequest.text.empty() ? std::vector<std::string>{} : WrapText(g, kTextStyle, mRequest.text, inner);
  if (mTextLines.size() > kMaxTextLines)
  {
    mTextLines.resize(kMaxTextLines);
    mTextLines.back() += "\xE2\x80\xA6";
  }
  mFolderLines.clear();
  if (mRequest.isFilePrompt)
    mFolderLines = WrapText(g, kFolderStyle, "In " + (mRequest.folder.empty() ? std::string(".") : mRequest.folder), inner);

  // This total must stay in step with the y walk below. A message box with one title line and two
  // text lines gives 18 + 20.8 + 8 + 33.8 + 16 + 26 + 18 = 140.6.
  float height = kPadding + LineHeight(kTitleStyle) * static_cast<float>(mTitleLines.size());
  if (!mTextLines.empty())
    height += kGap + LineHeight(kTextStyle) * static_cast<float>(mTextLines.size());
  if (mRequest.isFilePrompt)
    height += kGap + LineHeight(kFolderStyle) * static_cast<float>(mFolderLines.size()) + kGap + kFieldHeight;
  height += 2.f * kGap + kButtonHeight + kPadding;

  const float left = std::round(mRECT.MW() - panelWidth / 2.f);
  // The panel is centred vertically, but its top never rises above half a margin below the window
  // top. A tall panel therefore runs past the bottom instead.
  const float top = std::round(std::max(mRECT.MH() - height / 2.f, mRECT.T + kMargin / 2.f));
  mPanel = IRECT(left, top, left + panelWidth, top + height);

  float y = top + kPadding;
  mTitleTop = y;
  y += LineHeight(kTitleStyle) * static_cast<float>(mTitleLines.size());
  if (!mTextLines.empty())
  {
    y += kGap;
    mTextTop = y;
    y += LineHeight(kTextStyle) * static_cast<float>(mTextLines.size());
  }
  if (mRequest.isFilePrompt)
  {
    y += kGap;
    mFolderTop = y;
    y += LineHeight(kFolderStyle) * static_cast<float>(mFolderLines.size()) + kGap;
    mFieldBounds = IRECT(left + kPadding, y, left + panelWidth - kPadding, y + kFieldHeight);
    y += kFieldHeight;
  }
  y += 2.f * kGap;

  // The first button is the rightmost.
  float right = left + panelWidth - kPadding;
  // Buttons are placed right to left from the panel's inner right edge. Each is its label width
  // plus 28, but at least 84 wide, so a 40-unit label still gets 84.
  for (Button& button : mButtons)
  {
    const float w = std::max(kButtonMinWidth, std::ceil(TextWidth(g, kButtonStyle, button.label)) + 28.f);
    button.bounds = IRECT(right - w, y, right, y + kButtonHeight);
    right -= w + kButtonGap;
  }
  // Requests a redraw; the false argument keeps the control's action from firing.
  SetDirty(false);
}

void IEditorDialogControl::Draw(IGraphics& g)
{
  // The shade covers the whole window, dimming the editor behind the panel.
  g.FillRect(kShade, mRECT);
  g.FillRoundRect(kPanelColor, mPanel, 6.f);
  g.DrawRoundRect(kPanelBorder, mPanel, 6.f);

  const float textLeft = mPanel.L + kPadding, textRight = mPanel.R - kPadding;
  auto drawLines = [&](const std::vector<std::string>& lines, const IText& style, float top) {
    for (const std::string& line : lines)
    {
      g.DrawText(style, line.c_str(), IRECT(textLeft, top, textRight, top + LineHeight(style)));
      top += LineHeight(style);
    }
  };
  drawLines(mTitleLines, kTitleStyle, mTitleTop);
  // An empty text list draws nothing, so mTextTop only matters when there is text.
  drawLines(mTextLines, kTextStyle, mTextTop);
  if (mRequest.isFilePrompt)
  {
    drawLines(mFolderLines, kFolderStyle, mFolderTop);
    DrawField(g);
  }

  for (size_t i = 0; i < mButtons.size(); i++)
  {
    const Button& button = mButtons[i];
    // Only the first button can be disabled, which happens while a file prompt's name is empty. It
    // is then drawn like the other buttons, but with grey text.
    const bool isDefault = i == 0;
    const bool enabled = !isDefault || CanConfirm();
    g.FillRoundRect(isDefault && enabled ? kDefaultColor : kButtonColor, button.bounds, 4.f);
    g.DrawRoundRect(isDefault && enabled ? kDefaultColor : kButtonBorder, button.bounds, 4.f);
    if (mPressed == static_cast<int>(i))
      g.FillRoundRect(kPressedShade, button.bounds, 4.f);
    const IColor textColor = !enabled ? kDisabledText : isDefault ? COLOR_WHITE : kButtonStyle.mFGColor;
    g.DrawText(kButtonStyle.WithFGColor(textColor), button.label.c_str(), button.bounds);
  }
}

void IEditorDialogControl::DrawField(IGraphics& g)
{
  g.FillRect(kFieldColor, mFieldBounds);
  g.DrawRect(kFieldBorder, mFieldBounds, nullptr, 1.5f);
  const IRECT inside = mFieldBounds.GetPadded(6.f, 0.f, -6.f, 0.f);
  const std::string& text = mField.GetText();
  // The caret is a byte index into the UTF-8 text, so the width of the bytes before it gives the
  // caret's x offset.
  const float caretOffset = TextWidth(g, kFieldStyle, text.substr(0, static_cast<size_t>(mField.GetCaret())));
  // The text moves left when the caret would leave the field.
  const float shift = std::max(0.f, caretOffset - inside.W() + 2.f);
  // The clip keeps the shifted text and the caret inside the field, and it is reset after drawing.
  g.PathClipRegion(inside);
  g.DrawText(kFieldStyle, text.c_str(), IRECT(inside.L - shift, inside.T, inside.R + 10000.f, inside.B));
  // For example, a caret offset of 250 in a 200-wide inside gives a shift of 52, so the caret sits
  // at inside.L + 198.5 when inside.L is whole.
  const float caretX = std::round(inside.L - shift + caretOffset) + 0.5f;
  g.DrawLine(kFieldStyle.mFGColor, caretX, inside.T + 5.f, caretX, inside.B - 5.f);
  g.PathClipRegion();
}

const IEditorDialogControl::Button* IEditorDialogControl::FindButton(const std::string& label) const
{
  for (const Button& button : mButtons)
    if (button.label == label)
      return &button;
  return nullptr;
}

bool IEditorDialogControl::CanConfirm() const
{
  // Only a file prompt can block confirming, and only while its name is empty.
  return !mRequest.isFilePrompt || !mField.GetText().empty();
}

EMsgBoxResult IEditorDialogControl::DeclineResult() const
{
  // Cancel is preferred over No, so YesNoCancel declines with Cancel and YesNo with No. An OK-only
  // box answers OK on Escape.
  for (EMsgBoxResult result : {EMsgBoxResult::Cancel, EMsgBoxResult::No})
    for (const Button& button : mButtons)
      if (button.result == result)
        return result;
  return mButtons.empty() ? EMsgBoxResult::Cancel : mButtons.front().result;
}

void IEditorDialogControl::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  // Resets first, so a press outside the buttons, or with another mouse button, leaves nothing
  // pressed.
  mPressed = -1;
  if (!mod.L)
    return;
  for (size_t i = 0; i < mButtons.size(); i++)
    if (mButtons[i].bounds.Contains(x, y))
      mPressed = static_cast<int>(i);
  SetDirty(false);
}

void IEditorDialogControl::OnMouseUp(float x, float y, const IMouseMod& /*mod*/)
{
  // The press is cleared whatever happens. An answer comes only when the release falls inside the
  // same button that was pressed.
  const int pressed = std::exchange(mPressed, -1);
  SetDirty(false);
  if (pressed < 0 || !mButtons[static_cast<size_t>(pressed)].bounds.Contains(x, y))
    return;
  // A click on a disabled default button is ignored.
  if (pressed == 0 && !CanConfirm())
    return;
  Answer(mButtons[static_cast<size_t>(pressed)].result);
}

bool IEditorDialogControl::OnKeyDown(float /*x*/, float /*y*/, const IKeyPress& key)
{
  switch (key.VK)
  {
    case kVK_RETURN:
    case kVK_NUMPAD_ENTER:
      // While the name is empty Return does nothing, but the key is still consumed.
      if (CanConfirm() && !mButtons.empty())
        Answer(mButtons.front().result);
      return true;
    case kVK_ESCAPE: Answer(DeclineResult()); return true;
    case kVK_TAB: return true;
    default: break;
  }
  // Any other key edits the name field. HandleKey's result is ignored because Return and Escape
  // were already handled above.
  if (mRequest.isFilePrompt)
  {
    mField.HandleKey(key);
    SetDirty(false);
  }
  // Modal: no key goes past the panel.
  return true;
}

int IEditorDialogControl::TypeText(const char* utf8)
{
  if (!mRequest.isFilePrompt || !utf8)
    return 0;
  SetDirty(false);
  // Returns how many characters the field accepted after filtering; invalid bytes are skipped.
  return mField.Insert(utf8);
}

void IEditorDialogControl::Answer(EMsgBoxResult result)
{
  // With no owner the answer goes nowhere and the panel stays up.
  if (mOwner)
    mOwner->OnAnswered(*this, result);
}

// =======================================================================================
// IEditorDialogs

IEditorDialogs::IEditorDialogs(IGraphics& graphics, std::function<void(bool shown)> onModal)
: mGraphics(graphics)
, mOnModal(std::move(onModal))
{
}

IEditorDialogs::~IEditorDialogs()
{
  // The panel may outlive us among the context's controls: it must not call back.
  if (mCurrent)
    mCurrent->mOwner = nullptr;
}

void IEditorDialogs::Show(IEditorDialogRequest request)
{
  // Checking here means the queue never holds a message box without buttons; such a request is
  // answered with Cancel at once.
  if (!request.isFilePrompt && ButtonsOf(request).empty())
  {
    // A type without buttons shows nothing and declines.
    if (request.messageDone)
      request.messageDone(EMsgBoxResult::Cancel);
    return;
  }
  // A request is queued even when nothing is showing, so ShowNext has a single path to follow.
  mWaiting.push_back(std::move(request));
  if (!mCurrent)
    ShowNext();
}

void IEditorDialogs::ShowNext()
{
  if (mWaiting.empty())
    return;
  IEditorDialogRequest request = std::move(mWaiting.front());
  mWaiting.pop_front();
  // A gesture in progress ends: the panel takes the mouse from here on.
  mGraphics.ReleaseMouseCapture();
  // The panel covers the whole window's bounds. mCurrent is only a pointer to it, and the panel
  // goes away through RemoveControls.
  mCurrent = static_cast<IEditorDialogControl*>(
    mGraphics.AttachControl(new IEditorDialogControl(mGraphics.GetBounds(), std::move(request), this)));
  // SetModal reports only changes, so a chain of panels reports true once.
  SetModal(true);
}

void IEditorDialogs::SetModal(bool modal)
{
  // A call with the same state as before is dropped, so onModal sees true and false alternate.
  if (mModal == modal)
    return;
  mModal = modal;
  if (mOnModal)
    mOnModal(modal);
}

void IEditorDialogs::OnAnswered(IEditorDialogControl& control, EMsgBoxResult result)
{
  // Takes the request and the typed name out before removal, because removing the panel destroys
  // both. mOwner is cleared first so the destructor skips OnControlGone, which would also empty
  // the waiting queue.
  IEditorDialogRequest request = std::move(control.mRequest);
  const std::string typed = control.FieldText();
  control.mOwner = nullptr;
  mCurrent = nullptr;
  const int idx = mGraphics.GetControlIdx(&control);
  if (idx >= 0)
    mGraphics.RemoveControls(idx); // destroys the panel

  if (request.isFilePrompt)
  {
    std::string path, folder;
    // Cancel, or OK with an empty name, reports an empty path and an empty folder.
    if (result == EMsgBoxResult::OK && !typed.empty())
    {
      // A name with folders in it goes into those folders below the one shown.
      std::string base = request.folder.empty() ? "." : request.folder;
      // Joins the shown folder and the typed name. Folder "presets" and name "a/b.txt" give
      // "presets/a/b.txt" with folder "presets/a/". A name that starts with a slash is used as is,
      // so "/x.txt" gives folder "/".
      if (base.back() != '/')
        base += '/';
      path = typed.front() == '/' ? typed : base + typed;
      folder = path.substr(0, path.find_last_of('/') + 1);
    }
    if (request.fileDone)
      request.fileDone(path, folder);
  }
  else if (request.messageDone)
  {
    request.messageDone(result);
  }

  // The completion may have asked again.
  if (!mCurrent)
    ShowNext();
  // Modal ends only if neither the completion nor the queue put up a new panel, so no false is
  // sent between back-to-back dialogs.
  if (!mCurrent)
    SetModal(false);
}

void IEditorDialogs::OnControlGone(IEditorDialogControl& control)
{
  // A panel that is no longer current is ignored.
  if (mCurrent != &control)
    return;
  mCurrent = nullptr;
  // The panel went away without an answer, so the waiting requests are dropped unanswered as well.
  mWaiting.clear();
  SetModal(false);
}

void IEditorDialogs::Abandon()
{
  mWaiting.clear();
  if (!mCurrent)
    return;
  // Detaching before removal makes the destructor's OnControlGone do nothing, and no completion
  // runs.
  IEditorDialogControl* pControl = std::exchange(mCurrent, nullptr);
  pControl->mOwner = nullptr;
  const int idx = mGraphics.GetControlIdx(pControl);
  if (idx >= 0)
    mGraphics.RemoveControls(idx);
  SetModal(false);
}

} // namespace iplug::igraphics
