#include "IGraphicsEditorDelegate.h"

#include <cmath>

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
    mOwnsGraphics = true;
    mGraphics.reset(CreateGraphics());
    if (!mGraphics)
      return nullptr;
  }
  return mGraphics->OpenWindow(pParent);
}

void IGEditorDelegate::CloseWindow()
{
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

int IGEditorDelegate::SetEditorData(const IByteChunk& data, int startPos)
{
  int32_t width = 0, height = 0;
  float scale = 1.f;
  int pos = data.Get(&width, startPos);
  pos = data.Get(&height, pos);
  pos = data.Get(&scale, pos);
  if (pos >= 0 && mGraphics)
    mGraphics->Resize(width, height, scale);
  pos = UnserializeCustomEditorData(data, pos);
  mEditorData.Clear();
  if (pos > 0)
    mEditorData.PutBytes(data.GetData() + startPos, pos - startPos);
  return pos;
}

void IGEditorDelegate::SetScreenScale(float scale)
{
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
