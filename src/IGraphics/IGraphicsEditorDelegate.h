#pragma once

#include <functional>
#include <memory>

#include "IGraphics.h"
#include "IPlugEditorDelegate.h"

namespace iplug::igraphics {

/** An editor delegate whose editor is an IGraphics context: creates the context when
 *  the host opens the editor window and destroys it when the host closes it.
 *  Editor thread only. */
class IGEditorDelegate : public IEditorDelegate
{
public:
  using MakeGraphicsFunc = std::function<IGraphics*()>;
  using LayoutFunc = std::function<void(IGraphics*)>;

  explicit IGEditorDelegate(int nParams);
  ~IGEditorDelegate() override;

  void* OpenWindow(void* pParent) override;
  void CloseWindow() override;
  void OnUIOpen() override;
  void SendControlValueFromDelegate(int ctrlTag, double normalizedValue) override;
  void SendControlMsgFromDelegate(int ctrlTag, int msgTag, int dataSize = 0, const void* pData = nullptr) override;
  void SendMidiMsgFromDelegate(const IMidiMsg& msg) override;
  void SendParameterValueFromDelegate(int paramIdx, double value, bool normalized) override;
  int SetEditorData(const IByteChunk& data, int startPos) override;
  /** Also kept as the host's hint for editors opened later. */
  void SetScreenScale(float scale) override;
  /** The screen scale the host announced, 0 when it announced none. */
  float GetScreenScaleHint() const { return mScreenScaleHint; }

  virtual IGraphics* CreateGraphics() { return mMakeGraphicsFunc ? mMakeGraphicsFunc() : nullptr; }
  virtual void LayoutUI(IGraphics* pGraphics)
  {
    if (mLayoutFunc)
      mLayoutFunc(pGraphics);
  }
  virtual bool SerializeCustomEditorData(IByteChunk& /*data*/) const { return true; }
  virtual int UnserializeCustomEditorData(const IByteChunk& /*data*/, int startPos) { return startPos; }

  /** Takes a context made elsewhere: CloseWindow closes it but keeps it; the delegate's
   *  destructor destroys it. */
  void AttachGraphics(IGraphics* pGraphics);
  /** Records the context's new size and scale and tells the host; returns whether the
   *  window host must resize its view. */
  bool EditorResize();
  void EditorDataModified();
  IGraphics* GetUI() const { return mGraphics.get(); }

protected:
  MakeGraphicsFunc mMakeGraphicsFunc;
  LayoutFunc mLayoutFunc;

private:
  std::unique_ptr<IGraphics> mGraphics;
  bool mOwnsGraphics = false;
  bool mClosing = false;
  float mScreenScaleHint = 0.f;
};

} // namespace iplug::igraphics
