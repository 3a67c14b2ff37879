#pragma once

#include <memory>
#include <vector>

#include "IPlugByteChunk.h"
#include "IPlugConstants.h"
#include "IPlugMidi.h"
#include "IPlugParameter.h"

namespace iplug {

/** The bottom of the plug-in object: owns the parameters and is the bridge between
 *  the plug-in and its editor. Unless a comment says otherwise, every operation runs
 *  on the user-interface thread. */
class IEditorDelegate
{
public:
  explicit IEditorDelegate(int nParams);
  virtual ~IEditorDelegate();

  IEditorDelegate(const IEditorDelegate&) = delete;
  IEditorDelegate& operator=(const IEditorDelegate&) = delete;

  /** The parameter at an index; the index is not checked, callers check it. Any thread. */
  IParam* GetParam(int paramIdx) { return mParams[static_cast<size_t>(paramIdx)].get(); }
  const IParam* GetParam(int paramIdx) const { return mParams[static_cast<size_t>(paramIdx)].get(); }
  int NParams() const { return static_cast<int>(mParams.size()); }

  int GetEditorWidth() const { return mEditorWidth; }
  int GetEditorHeight() const { return mEditorHeight; }
  const IByteChunk& GetEditorData() const { return mEditorData; }

  // --- Editor window ---
  /** Opens the editor inside the host's window; returns the view handle or null. */
  virtual void* OpenWindow(void* pParent);
  virtual void CloseWindow();
  virtual void OnUIOpen();
  virtual void OnUIClose() {}

  // --- Notifications to the plug-in ---
  /** Any thread that changes a parameter (host automation, editor, state recall). */
  virtual void OnParamChange(int paramIdx, EParamSource source, int sampleOffset = -1);
  virtual void OnParamChange(int /*paramIdx*/) {}
  virtual void OnParamChangeUI(int /*paramIdx*/, EParamSource /*source*/) {}
  virtual void OnParamReset(EParamSource source);
  virtual void OnMidiMsgUI(const IMidiMsg& /*msg*/) {}
  virtual void OnSysexMsgUI(const ISysEx& /*msg*/) {}
  virtual bool OnMessage(int /*msgTag*/, int /*ctrlTag*/, int /*dataSize*/, const void* /*pData*/) { return false; }
  virtual void OnRestoreState();

  // --- Editors driven off the user-interface thread ---
  /** A window host that runs the editor on its owner's thread (the headless host) says
   *  so while its window is open: the plug-in's timer then hands the editor nothing, and
   *  the host calls DeliverToEditor on its own thread before each frame. Otherwise the
   *  timer would touch the controls from one thread while the owner draws on another. */
  virtual void SetEditorDrivenByHost(bool /*driven*/) {}
  /** The editor's thread: the parameter values, MIDI and state restores waiting for the
   *  editor. */
  virtual void DeliverToEditor() {}

  // --- From the plug-in to the editor ---
  virtual void SendControlValueFromDelegate(int /*ctrlTag*/, double /*normalizedValue*/) {}
  virtual void SendControlMsgFromDelegate(int ctrlTag, int msgTag, int dataSize = 0, const void* pData = nullptr);
  virtual void SendArbitraryMsgFromDelegate(int msgTag, int dataSize = 0, const void* pData = nullptr);
  virtual void SendMidiMsgFromDelegate(const IMidiMsg& msg) { OnMidiMsgUI(msg); }
  virtual void SendSysexMsgFromDelegate(const ISysEx& msg) { OnSysexMsgUI(msg); }
  virtual void SendParameterValueFromDelegate(int paramIdx, double value, bool normalized);

  // --- From the editor to the plug-in ---
  virtual void DirtyParametersFromUI() {}
  virtual void BeginInformHostOfParamChangeFromUI(int paramIdx) = 0;
  virtual void SendParameterValueFromUI(int paramIdx, double normalizedValue);
  virtual void EndInformHostOfParamChangeFromUI(int paramIdx) = 0;
  /** Returns whether the host resized its window to the new size. */
  virtual bool EditorResizeFromUI(int /*width*/, int /*height*/) { return false; }
  virtual void EditorDataChangedFromUI(const IByteChunk& /*data*/) {}
  virtual void SendMidiMsgFromUI(const IMidiMsg& /*msg*/) {}
  virtual void SendSysexMsgFromUI(const ISysEx& /*msg*/) {}
  virtual void SendArbitraryMsgFromUI(int /*msgTag*/, int /*ctrlTag*/ = -1, int /*dataSize*/ = 0, const void* /*pData*/ = nullptr) {}
  virtual void DeferMidiMsg(const IMidiMsg& /*msg*/) {}
  virtual void DeferSysexMsg(const ISysEx& /*msg*/) {}
  /** Restores the editor's size and scale from a chunk; returns the position after them. */
  virtual int SetEditorData(const IByteChunk& /*data*/, int startPos) { return startPos; }
  virtual void SetScreenScale(float /*scale*/) {}

protected:
  int mEditorWidth = 0;
  int mEditorHeight = 0;
  IByteChunk mEditorData;

private:
  std::vector<std::unique_ptr<IParam>> mParams;
};

} // namespace iplug
