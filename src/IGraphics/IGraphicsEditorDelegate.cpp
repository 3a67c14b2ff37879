/*
 * Joins the host-facing editor delegate to an IGraphics context. It makes the context through
 * CreateGraphics when the host opens the window, or takes one made elsewhere through
 * AttachGraphics, and on close destroys only a context it made itself. Values, messages and MIDI
 * from the delegate go to the context's standard controls, matched by tag or parameter index.
 * Editor data always starts with width, height and draw scale, followed by the subclass's custom
 * data; SetEditorData keeps a copy of those bytes, OnUIOpen replays them, and EditorDataModified
 * writes them again.
 */
#include "IGraphicsEditorDelegate.h"

#include <cmath>

#include "IControl.h"

namespace iplug::igraphics {

IGEditorDelegate::IGEditorDelegate(int nParams)
: IEditorDelegate(nParams)
{
}

IGEditorDelegate::~IGEditorDelegate() = default;

void* IGEditorDelegate::OpenWindow(void* pParent)
{
  if (!mGraphics)
  {
    // Set before the context is made, so CloseWindow knows to destroy it; a context from
    // AttachGraphics keeps the flag false and outlives the close.
    mOwnsGraphics = true;
    mGraphics.reset(CreateGraphics());
    if (!mGraphics)
      return nullptr;
  }
  return mGraphics->OpenWindow(pParent);
}

void IGEditorDelegate::CloseWindow()
{
  // A nested call made while closing returns at once instead of closing twice.
  if (mClosing)
    return;
  mClosing = true;
  OnUIClose();
  if (mGraphics)
  {
    mGraphics->CloseWindow();
    if (mOwnsGraphics)
      mGraphics.reset();
  }
  mClosing = false;
}

void IGEditorDelegate::OnUIOpen()
{
  IEditorDelegate::OnUIOpen();
  int pos = -1;
  // 12 bytes are two int32 values and a 4-byte float. With less data, pos stays -1 and the custom
  // reader gets that position.
  if (mGraphics && mEditorData.Size() >= 12)
  {
    int32_t width = 0, height = 0;
    float scale = 1.f;
    pos = mEditorData.Get(&width, 0);
    pos = mEditorData.Get(&height, pos);
    pos = mEditorData.Get(&scale, pos);
    mGraphics->Resize(width, height, scale);
  }
  UnserializeCustomEditorData(mEditorData, pos);
}

void IGEditorDelegate::SendControlValueFromDelegate(int ctrlTag, double normalizedValue)
{
  if (!mGraphics || ctrlTag < 0)
    return;
  mGraphics->ForStandardControlsFunc([&](IControl& control) {
    if (control.GetTag() == ctrlTag)
      control.SetValueFromDelegate(normalizedValue);
  });
}

void IGEditorDelegate::SendControlMsgFromDelegate(int ctrlTag, int msgTag, int dataSize, const void* pData)
{
  if (!mGraphics)
    return;
  mGraphics->ForStandardControlsFunc([&](IControl& control) {
    if (control.GetTag() == ctrlTag)
      control.OnMsgFromDelegate(msgTag, dataSize, pData);
  });
}

void IGEditorDelegate::SendMidiMsgFromDelegate(const IMidiMsg& msg)
{
  if (mGraphics)
  {
    mGraphics->ForStandardControlsFunc([&](IControl& control) {
      if (control.GetWantsMidi())
        control.OnMidi(msg);
    });
  }
  OnMidiMsgUI(msg);
}

void IGEditorDelegate::SendParameterValueFromDelegate(int paramIdx, double value, bool normalized)
{
  if (mGraphics && paramIdx >= 0 && paramIdx < NParams())
  {
    if (!normalized)
      value = GetParam(paramIdx)->ToNormalized(value);
    mGraphics->ForStandardControlsFunc([&](IControl& control) {
      // One control may hold several values, each tied to a different parameter, so each value is
      // checked on its own.
      for (int v = 0; v < control.NVals(); v++)
        if (control.GetParamIdx(v) == paramIdx)
          control.SetValueFromDelegate(value, v);
    });
  }
  OnParamChangeUI(paramIdx, kDelegate);
}

int IGEditorDelegate::SetEditorData(const IByteChunk& data, int startPos)
{
  int32_t width = 0, height = 0;
  float scale = 1.f;
  int pos = data.Get(&width, startPos);
  pos = data.Get(&height, pos);
  pos = data.Get(&scale, pos);
  // A negative position means a read failed, and then the size is left as it is.
  if (pos >= 0 && mGraphics)
    mGraphics->Resize(width, height, scale);
  pos = UnserializeCustomEditorData(data, pos);
  mEditorData.Clear();
  // Keeps exactly the bytes this call consumed, so OnUIOpen can replay them. For example, startPos
  // 100 and pos 112 with no custom data store 12 bytes.
  if (pos > 0)
    mEditorData.PutBytes(data.GetData() + startPos, pos - startPos);
  return pos;
}

void IGEditorDelegate::SetScreenScale(float scale)
{
  mScreenScaleHint = scale;
  // Rounds to the nearest whole scale, with halves away from zero: 1.5 becomes 2 and 1.25 becomes
  // 1.
  if (mGraphics)
    mGraphics->SetScreenScale(static_cast<int>(std::round(scale)));
}

void IGEditorDelegate::AttachGraphics(IGraphics* pGraphics)
{
  mGraphics.reset(pGraphics);
  mOwnsGraphics = false;
}

bool IGEditorDelegate::EditorResize()
{
  if (!mGraphics)
    return false;
  const int windowScale = mGraphics->GetPlatformWindowScale();
  EditorDataModified();
  // Each side is the window scale times the whole pixels of size × draw scale. For example, width
  // 300, draw scale 1.5 and window scale 2 give 2 × 450 = 900.
  return EditorResizeFromUI(windowScale * static_cast<int>(mGraphics->Width() * mGraphics->GetDrawScale()),
                            windowScale * static_cast<int>(mGraphics->Height() * mGraphics->GetDrawScale()));
}

void IGEditorDelegate::EditorDataModified()
{
  if (!mGraphics)
    return;
  IByteChunk data;
  const int32_t width = mGraphics->Width();
  const int32_t height = mGraphics->Height();
  const float scale = mGraphics->GetDrawScale();
  data.Put(&width);
  data.Put(&height);
  data.Put(&scale);
  SerializeCustomEditorData(data);
  EditorDataChangedFromUI(data);
}

} // namespace iplug::igraphics
