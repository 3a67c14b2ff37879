/*
 * Base for host adapters: editor calls are turned into host and plug-in notifications, and values
 * bound for the editor wait in queues. SendParameterValueFromAPI and the processor side push onto
 * these queues, and DeliverToEditor drains them, followed by any pending restore. DeliverToEditor
 * runs from the 20 ms timer, or from the host while SetEditorDrivenByHost is on. OnTimer always
 * ends with OnIdle.
 */
#include "IPlugAPIBase.h"

namespace iplug {

IPlugAPIBase::IPlugAPIBase(const Config& config)
: IPluginBase(config)
{
}

IPlugAPIBase::~IPlugAPIBase()
{
  StopTimer();
}

bool IPlugAPIBase::EditorResizeFromDelegate(int width, int height)
{
  mEditorWidth = width;
  mEditorHeight = height;
  // Records the size only; this base has no host window to resize, so it reports false.
  return false;
}

void IPlugAPIBase::EditorDataChangedFromDelegate(const IByteChunk& data)
{
  mEditorData.Clear();
  mEditorData.PutChunk(&data);
}

void IPlugAPIBase::SendParameterValueFromAPI(int paramIdx, double value, bool normalized)
{
  // Converted into the parameter's own units before queueing, because DeliverToEditor forwards the
  // value with normalized false.
  if (normalized)
    value = GetParam(paramIdx)->FromNormalized(value);
  mParamChangeFromProcessor.Push(ParamTuple{paramIdx, value});
}

void IPlugAPIBase::SetParameterValue(int paramIdx, double normalizedValue)
{
  GetParam(paramIdx)->SetNormalized(normalizedValue);
  InformHostOfParamChange(paramIdx, normalizedValue);
  // The value is set first, then the host is told, then the plug-in is notified with source kUI.
  OnParamChange(paramIdx, kUI, -1);
}

void IPlugAPIBase::SendParameterValueFromUI(int paramIdx, double normalizedValue)
{
  SetParameterValue(paramIdx, normalizedValue);
  IPluginBase::SendParameterValueFromUI(paramIdx, normalizedValue);
}

void IPlugAPIBase::DirtyParametersFromUI()
{
  for (int i = 0; i < NParams(); ++i)
    InformHostOfParamChange(i, GetParam(i)->GetNormalized());
}

void IPlugAPIBase::DeferSysexMsg(const ISysEx& msg)
{
  mSysExDataFromEditor.Push(SysExData(msg.offset, msg.size, msg.data));
}

void IPlugAPIBase::CreateTimer()
{
  mTimer.reset(Timer::Create([this](Timer&) { OnTimer(); }, 20));
}

void IPlugAPIBase::StopTimer()
{
  if (mTimer)
    mTimer->Stop();
}

void IPlugAPIBase::OnTimer()
{
  // While the host drives the editor, the timer delivers nothing, so only one thread feeds the
  // controls; OnIdle runs either way.
  if (!mEditorDrivenByHost.load(std::memory_order_acquire))
    DeliverToEditor();
  OnIdle();
}

void IPlugAPIBase::DeliverToEditor()
{
  if (HasUI())
  {
    ParamTuple change;
    while (mParamChangeFromProcessor.Pop(change))
      SendParameterValueFromDelegate(change.idx, change.value, false);

    IMidiMsg msg;
    while (mMidiMsgsFromProcessor.Pop(msg))
      SendMidiMsgFromDelegate(msg);

    SysExData sysEx;
    while (mSysExDataFromProcessor.Pop(sysEx))
      SendSysexMsgFromDelegate(ISysEx{sysEx.offset, sysEx.data, sysEx.size});
  }
  // After the queue: the restore sends the values as they are now, newer than any
  // queued before it.
  if (mRestoreStatePending.exchange(false, std::memory_order_acquire))
    OnRestoreState();
}

} // namespace iplug
