#pragma once

#include <atomic>
#include <memory>

#include "IPlugPluginBase.h"
#include "IPlugQueue.h"
#include "IPlugTimer.h"

namespace iplug {

/** What every host adapter shares: the paths a parameter change travels between the
 *  editor, the host and the engine; the queues that carry values toward the editor and
 *  MIDI away from it; and the 20 ms timer that drains them and gives the plug-in an
 *  idle call on the user-interface thread. */
class IPlugAPIBase : public IPluginBase
{
public:
  static constexpr int kParamQueueSize = 512;
  static constexpr int kMidiQueueSize = 32;
  static constexpr int kSysExQueueSize = 4;

  /** A parameter value on its way to the editor, in the parameter's own units. */
  struct ParamTuple
  {
    int idx = 0;
    double value = 0.0;
  };

  explicit IPlugAPIBase(const Config& config);
  ~IPlugAPIBase() override;

  // --- Host notifications; the host adapter implements them ---
  virtual void OnHostIdentified() {}
  /** Every 20 ms, on the user-interface thread, whether or not the editor is open. */
  virtual void OnIdle() {}
  /** Stores the new editor size; returns whether the host resized its window. */
  virtual bool EditorResizeFromDelegate(int width, int height);
  virtual void EditorDataChangedFromDelegate(const IByteChunk& data);
  virtual void BeginInformHostOfParamChange(int /*paramIdx*/) {}
  virtual void EndInformHostOfParamChange(int /*paramIdx*/) {}
  /** Host automation thread: queues the value for the editor; dropped when the queue is full. */
  virtual void SendParameterValueFromAPI(int paramIdx, double value, bool normalized);
  virtual void HostSpecificInit() {}
  virtual void InformHostOfParamChange(int /*paramIdx*/, double /*normalizedValue*/) {}

  /** Any thread off the user-interface thread (the host's, after a state restore):
   *  the editor takes every parameter's value (OnRestoreState) at the next timer
   *  tick, on the user-interface thread, after the values queued before it. */
  void RequestRestoreStateInEditor() { mRestoreStatePending.store(true, std::memory_order_release); }

  /** Sets a parameter from a normalised value, tells the host and the plug-in. */
  void SetParameterValue(int paramIdx, double normalizedValue);

  // --- The editor's entry points ---
  void BeginInformHostOfParamChangeFromUI(int paramIdx) override { BeginInformHostOfParamChange(paramIdx); }
  void EndInformHostOfParamChangeFromUI(int paramIdx) override { EndInformHostOfParamChange(paramIdx); }
  void SendParameterValueFromUI(int paramIdx, double normalizedValue) override;
  void DirtyParametersFromUI() override;
  bool EditorResizeFromUI(int width, int height) override { return EditorResizeFromDelegate(width, height); }
  void EditorDataChangedFromUI(const IByteChunk& data) override { EditorDataChangedFromDelegate(data); }
  void SendMidiMsgFromUI(const IMidiMsg& msg) override { DeferMidiMsg(msg); }
  void SendSysexMsgFromUI(const ISysEx& msg) override { DeferSysexMsg(msg); }
  void SendArbitraryMsgFromUI(int msgTag, int ctrlTag = -1, int dataSize = 0, const void* pData = nullptr) override
  {
    OnMessage(msgTag, ctrlTag, dataSize, pData);
  }
  void DeferMidiMsg(const IMidiMsg& msg) override { mMidiMsgsFromEditor.Push(msg); }
  void DeferSysexMsg(const ISysEx& msg) override;

protected:
  /** Starts the 20 ms timer; the plug-in calls it once it is completely built, because
   *  the first idle call may come from the user-interface thread at any moment after. */
  void CreateTimer();
  /** Stops the timer; the most derived destructor calls it first, so that no idle call
   *  reaches an object that is being torn down. Safe to call twice. */
  void StopTimer();
  /** User-interface thread: empties the queues toward the editor, hands it a restored
   *  state, then calls OnIdle. */
  void OnTimer();
  void SetEditorDrivenByHost(bool driven) override { mEditorDrivenByHost.store(driven, std::memory_order_release); }
  void DeliverToEditor() override;

  IPlugQueue<ParamTuple> mParamChangeFromProcessor{kParamQueueSize};
  IPlugQueue<IMidiMsg> mMidiMsgsFromEditor{kMidiQueueSize};
  IPlugQueue<IMidiMsg> mMidiMsgsFromProcessor{kMidiQueueSize};
  IPlugQueue<SysExData> mSysExDataFromEditor{kSysExQueueSize};
  IPlugQueue<SysExData> mSysExDataFromProcessor{kSysExQueueSize};

private:
  std::unique_ptr<Timer> mTimer;
  std::atomic<bool> mRestoreStatePending{false};
  std::atomic<bool> mEditorDrivenByHost{false};
};

} // namespace iplug
