#include "IPlugVST2.h"
#include "IPlugFlushDenormals.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>

namespace iplug {

namespace {

// Hosts hand the plug-in text buffers whose size the interface fixes only loosely
// (8 to 64 bytes by the letter of the SDK, 64 to 256 in every Linux host we know).
// Names and labels go out cut to 64 bytes with the terminator, which every host
// takes and every name of ours fits; the effect name keeps its own limit of 32.
constexpr size_t kHostTextSize = 64;
// Texts that come from the host are read up to this many bytes, terminated or not.
constexpr size_t kHostTextReadLimit = 256;

constexpr VstIntPtr kCockosAnswer = 0xbeef;
constexpr VstIntPtr kCockosCanDoAnswer = 0xbeef0000;

constexpr VstInt32 kTimeInfoFilter = kVstPpqPosValid | kVstTempoValid | kVstBarsValid | kVstCyclePosValid |
                                     kVstTimeSigValid;

void CopyToHost(void* ptr, const char* text, size_t capacity = kHostTextSize)
{
  std::snprintf(static_cast<char*>(ptr), capacity, "%s", text ? text : "");
}

/** A host's text, read at most up to the limit and always terminated. */
std::string ReadHostText(const void* ptr)
{
  const char* text = static_cast<const char*>(ptr);
  return std::string(text, strnlen(text, kHostTextReadLimit));
}

struct HostEntry
{
  const char* text;
  int code;
};

// Tested in this order; the first match wins ("live" before "wavelab").
constexpr HostEntry kHostTable[] = {
  {"cubase", kHostCubase},
  {"reaper", kHostReaper},
  {"nuendo", kHostNuendo},
  {"cakewalk", kHostSonar},
  {"samplitude", kHostSamplitude},
  {"fruity", kHostFL},
  {"live", kHostAbletonLive},
  {"melodyne", kHostMelodyneStudio},
  {"vstmanlib", kHostVSTScanner},
  {"aulab", kHostAULab},
  {"garageband", kHostGarageBand},
  {"forte", kHostForte},
  {"chainer", kHostChainer},
  {"audition", kHostAudition},
  {"orion", kHostOrion},
  {"sawstudio", kHostSAWStudio},
  {"logic", kHostLogic},
  {"digital", kHostDigitalPerformer},
  {"audiomulch", kHostAudioMulch},
  {"presonus", kHostStudioOne},
  {"vst3plugintesthost", kHostVST3TestHost},
  {"protools", kHostProTools},
  {"ardour", kHostArdour},
  {"openmpt", kHostOpenMPT},
  {"renoise", kHostRenoise},
  {"standalone", kHostStandalone},
  {"wavelab", kHostWaveLab},
  {"bitwig studio", kHostBitwig},
  {"twistedwave", kHostTwistedWave},
  {"www", kHostWWW},
};

VstInt32 SpeakerArrangementType(int nChannels)
{
  switch (nChannels)
  {
    case 0: return kSpeakerArrEmpty;
    case 1: return kSpeakerArrMono;
    case 2: return kSpeakerArrStereo;
    default: return kSpeakerArrUserDefined;
  }
}

VstInt16 ToRectCoordinate(int value)
{
  return static_cast<VstInt16>(std::clamp(value, 0, static_cast<int>(INT16_MAX)));
}

IPlugVST2* GetPlug(AEffect* pEffect)
{
  return pEffect ? static_cast<IPlugVST2*>(pEffect->object) : nullptr;
}

} // namespace

int LookUpHost(const char* productName)
{
  if (!productName)
    return kHostUnknown;
  std::string lower(productName);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const HostEntry& entry : kHostTable)
  {
    if (lower.find(entry.text) != std::string::npos)
      return entry.code;
  }
  return kHostUnknown;
}

IPlugVST2::IPlugVST2(const InstanceInfo& info, const Config& config)
: IPlugAPIBase(config)
, IPlugProcessor(config)
, mHostCallback(info.mVSTHostCallback)
{
  mParamsWaitingWords = (NParams() + 63) / 64;
  mParamsWaiting = std::make_unique<std::atomic<uint64_t>[]>(static_cast<size_t>(std::max(mParamsWaitingWords, 1)));

  const int nInputs = MaxNChannels(kInput);
  const int nOutputs = MaxNChannels(kOutput);

  mAEffect.magic = kEffectMagic;
  mAEffect.dispatcher = VSTDispatcher;
  mAEffect.process = VSTProcess;
  mAEffect.setParameter = VSTSetParameter;
  mAEffect.getParameter = VSTGetParameter;
  mAEffect.processReplacing = VSTProcessReplacing;
  mAEffect.processDoubleReplacing = VSTProcessDoubleReplacing;
  mAEffect.numPrograms = NPresets();
  mAEffect.numParams = NParams();
  mAEffect.numInputs = nInputs;
  mAEffect.numOutputs = nOutputs;
  mAEffect.flags = effFlagsCanReplacing | effFlagsCanDoubleReplacing;
  if (DoesStateChunks())
    mAEffect.flags |= effFlagsProgramChunks;
  if (HasUI())
    mAEffect.flags |= effFlagsHasEditor;
  if (IsInstrument())
    mAEffect.flags |= effFlagsIsSynth;
  if (LegalIO(1, -1))
    mAEffect.flags |= effFlagsCanMono;
  mAEffect.initialDelay = GetLatency();
  mAEffect.ioRatio = 1.f;
  mAEffect.object = this;
  mAEffect.uniqueID = GetUniqueID();
  mAEffect.version = GetPluginVersion(true);

  mEditRect.top = 0;
  mEditRect.left = 0;
  mEditRect.bottom = ToRectCoordinate(GetEditorHeight());
  mEditRect.right = ToRectCoordinate(GetEditorWidth());

  mInputSpkArr.numChannels = nInputs;
  mInputSpkArr.type = SpeakerArrangementType(nInputs);
  mOutputSpkArr.numChannels = nOutputs;
  mOutputSpkArr.type = SpeakerArrangementType(nOutputs);

  SetChannelConnections(kInput, 0, nInputs, true);
  SetChannelConnections(kOutput, 0, nOutputs, true);
  SetBlockSize(512);
}

IPlugVST2::~IPlugVST2() = default;

VstIntPtr IPlugVST2::HostCall(VstInt32 opCode, VstInt32 idx, VstIntPtr value, void* ptr, float opt)
{
  return mHostCallback ? mHostCallback(&mAEffect, opCode, idx, value, ptr, opt) : 0;
}

// --- Reports to the host ---

void IPlugVST2::InformHostOfParamChange(int paramIdx, double normalizedValue)
{
  HostCall(audioMasterAutomate, paramIdx, 0, nullptr, static_cast<float>(normalizedValue));
}

void IPlugVST2::BeginInformHostOfParamChange(int paramIdx)
{
  HostCall(audioMasterBeginEdit, paramIdx);
}

void IPlugVST2::EndInformHostOfParamChange(int paramIdx)
{
  HostCall(audioMasterEndEdit, paramIdx);
}

void IPlugVST2::InformHostOfProgramChange()
{
  if (mUIThread->IsUIThread())
    mPendingUpdateDisplay = true;
  else
    HostCall(audioMasterUpdateDisplay);
}

bool IPlugVST2::EditorResizeFromDelegate(int width, int height)
{
  bool resized = false;
  if (width != GetEditorWidth() || height != GetEditorHeight())
  {
    if (mUIThread->IsUIThread())
    {
      mPendingSize = kSizePending | (static_cast<uint64_t>(ToRectCoordinate(width)) << 32) |
                     static_cast<uint64_t>(ToRectCoordinate(height));
    }
    else
    {
      mEditRect.right = ToRectCoordinate(width);
      mEditRect.bottom = ToRectCoordinate(height);
      resized = HostCall(audioMasterSizeWindow, width, height) != 0;
    }
  }
  IPlugAPIBase::EditorResizeFromDelegate(width, height);
  return resized;
}

void IPlugVST2::SendQueuedHostWindowCalls()
{
  if (const uint64_t size = mPendingSize.exchange(0); size & kSizePending)
  {
    const int width = static_cast<int>((size >> 32) & 0xFFFF);
    const int height = static_cast<int>(size & 0xFFFF);
    mEditRect.right = ToRectCoordinate(width);
    mEditRect.bottom = ToRectCoordinate(height);
    HostCall(audioMasterSizeWindow, width, height);
  }
  if (mPendingUpdateDisplay.exchange(false))
    HostCall(audioMasterUpdateDisplay);
}

VstIntPtr IPlugVST2::OpenEditor(void* pParent)
{
  if (!HasUI() || !pParent)
    return 0;
  void* view = nullptr;
  mUIThread->RunSync([&] { view = OpenWindow(pParent); });
  return view ? 1 : 0;
}

void IPlugVST2::CloseEditor()
{
  // Only an open editor is closed: hosts send effEditClose twice, or effClose after it.
  mUIThread->RunSync([this] {
    if (GetUI())
      CloseWindow();
  });
}

void IPlugVST2::SendParameterValueFromAPI(int paramIdx, double value, bool normalized)
{
  if (!IsValidParam(paramIdx))
    return;
  if (normalized)
    value = GetParam(paramIdx)->FromNormalized(value);
  QueueParamValue(paramIdx, value);
}

// The queue toward the editor takes one producer at a time, but host automation
// arrives on the host's main thread and on its audio thread, possibly at once. The
// producers therefore take turns on a flag, without ever waiting for it: a producer
// that finds the flag taken marks its parameter in a bit set and leaves, and the
// holder, before it returns, queues every marked parameter with its current value
// (by then the newest one). After letting go, the holder looks at the bits once more
// and takes the flag again if some arrived meanwhile. Flag and bits are sequentially
// consistent, so either the late producer sees the flag free and drains itself, or
// the holder sees its bit: no mark is left behind. The audio thread never blocks.
void IPlugVST2::QueueParamValue(int paramIdx, double plainValue)
{
  if (!mParamQueueBusy.test_and_set())
  {
    IPlugAPIBase::SendParameterValueFromAPI(paramIdx, plainValue, false);
  }
  else
  {
    mParamsWaiting[static_cast<size_t>(paramIdx / 64)].fetch_or(uint64_t{1} << (paramIdx % 64));
    if (mParamQueueBusy.test_and_set())
      return; // the holder queues it
  }

  for (;;)
  {
    for (int w = 0; w < mParamsWaitingWords; ++w)
    {
      uint64_t bits = mParamsWaiting[static_cast<size_t>(w)].exchange(0);
      while (bits)
      {
        const int bit = __builtin_ctzll(bits);
        bits &= bits - 1;
        const int idx = w * 64 + bit;
        IPlugAPIBase::SendParameterValueFromAPI(idx, GetParam(idx)->Value(), false);
      }
    }
    mParamQueueBusy.clear();

    bool waiting = false;
    for (int w = 0; w < mParamsWaitingWords && !waiting; ++w)
      waiting = mParamsWaiting[static_cast<size_t>(w)].load() != 0;
    if (!waiting || mParamQueueBusy.test_and_set())
      return;
  }
}

void IPlugVST2::HostSpecificInit()
{
  switch (GetHost())
  {
    case kHostForte:
    case kHostAudition:
    case kHostOrion:
    case kHostSAWStudio:
      LimitToStereoIO();
      UpdateChannelCounts();
      break;
    default: break;
  }
}

void IPlugVST2::UpdateChannelCounts()
{
  mAEffect.numInputs = mInputSpkArr.numChannels = NChannelsConnected(kInput);
  mAEffect.numOutputs = mOutputSpkArr.numChannels = NChannelsConnected(kOutput);
}

// --- Output events ---

bool IPlugVST2::SendMidiMsg(const IMidiMsg& msg)
{
  VstMidiEvent event{};
  event.type = kVstMidiType;
  event.byteSize = sizeof(VstMidiEvent);
  event.deltaFrames = msg.offset;
  event.midiData[0] = static_cast<char>(msg.status);
  event.midiData[1] = static_cast<char>(msg.data1);
  event.midiData[2] = static_cast<char>(msg.data2);

  VstEvents events{};
  events.numEvents = 1;
  events.events[0] = reinterpret_cast<VstEvent*>(&event);
  return HostCall(audioMasterProcessEvents, 0, 0, &events) == 1;
}

bool IPlugVST2::SendSysEx(const ISysEx& msg)
{
  VstMidiSysexEvent event{};
  event.type = kVstSysExType;
  event.byteSize = sizeof(VstMidiSysexEvent);
  event.deltaFrames = msg.offset;
  event.dumpBytes = msg.size;
  event.sysexDump = const_cast<char*>(reinterpret_cast<const char*>(msg.data));

  VstEvents events{};
  events.numEvents = 1;
  events.events[0] = reinterpret_cast<VstEvent*>(&event);
  return HostCall(audioMasterProcessEvents, 0, 0, &events) == 1;
}

void IPlugVST2::SetLatency(int samples)
{
  IPlugProcessor::SetLatency(samples);
  mAEffect.initialDelay = samples;
}

// --- Dispatcher ---

VstIntPtr IPlugVST2::VSTDispatcher(AEffect* pEffect, VstInt32 opCode, VstInt32 idx, VstIntPtr value, void* ptr,
                                   float opt)
{
  IPlugVST2* plug = GetPlug(pEffect);
  if (!plug)
    return 0;
  try
  {
    if (opCode == effClose)
    {
      // A host may close the plug-in with its editor still open.
      if (plug->HasUI())
        plug->CloseEditor();
      delete plug;
      return 0;
    }
    return plug->Dispatch(opCode, idx, value, ptr, opt);
  }
  catch (...)
  {
    return 0;
  }
}

VstIntPtr IPlugVST2::Dispatch(VstInt32 opCode, VstInt32 idx, VstIntPtr value, void* ptr, float opt)
{
  // The opcodes a host sends from the thread that owns its windows.
  const bool windowThreadCall = (opCode >= effEditGetRect && opCode <= effEditSleep) || opCode == effGetProgram ||
                                opCode == effGetProgramName || opCode == effEditKeyDown || opCode == effEditKeyUp;
  if (windowThreadCall)
    SendQueuedHostWindowCalls();

  switch (opCode)
  {
    case effOpen:
      if (GetHost() == kHostUninit)
        IdentifyHost();
      OnParamReset(kReset);
      return 0;

    // The program opcodes share the preset list with the editor's preset library on
    // the user-interface thread (see IPluginBase).
    case effSetProgram:
      if (!DoesStateChunks())
      {
        const auto lock = LockPresets();
        ModifyCurrentPreset();
      }
      return 0;

    case effGetProgram:
    {
      const auto lock = LockPresets();
      return GetCurrentPresetIdx();
    }

    case effSetProgramName:
      if (ptr)
      {
        const std::string name = ReadHostText(ptr);
        const auto lock = LockPresets();
        ModifyCurrentPreset(name.c_str());
        OnPresetsModified();
      }
      return 0;

    case effGetProgramName:
      if (ptr)
      {
        const auto lock = LockPresets();
        CopyToHost(ptr, GetPresetName(GetCurrentPresetIdx()));
      }
      return 0;

    case effGetParamLabel:
      if (ptr && IsValidParam(idx))
        CopyToHost(ptr, GetParam(idx)->GetLabelForHost());
      return 0;

    case effGetParamDisplay:
      if (ptr && IsValidParam(idx))
      {
        const IParam* param = GetParam(idx);
        param->GetDisplayForHost(param->Value(), false, mParamDisplay, true);
        CopyToHost(ptr, mParamDisplay.c_str());
      }
      return 0;

    case effGetParamName:
      if (ptr && IsValidParam(idx))
        CopyToHost(ptr, GetParam(idx)->GetNameForHost());
      return 0;

    case effSetSampleRate:
      // A rate the engine cannot run at is not taken.
      if (std::isfinite(opt) && opt > 0.f)
      {
        SetSampleRate(opt);
        OnReset();
      }
      return 0;

    case effSetBlockSize:
      SetBlockSize(static_cast<int>(std::clamp<VstIntPtr>(value, -1, kMaxBlockSize)));
      OnReset();
      return 0;

    case effMainsChanged:
      if (value)
      {
        OnActivate(true);
      }
      else
      {
        OnActivate(false);
        OnReset();
      }
      return 0;

    case effEditGetRect:
      if (ptr && HasUI())
      {
        *static_cast<ERect**>(ptr) = &mEditRect;
        return 1;
      }
      return 0;

    case effEditOpen:
    {
      // The size the editor asked for while opening goes out right away.
      const VstIntPtr opened = OpenEditor(ptr);
      SendQueuedHostWindowCalls();
      return opened;
    }

    case effEditClose:
      if (HasUI())
      {
        CloseEditor();
        return 1;
      }
      return 0;

    case effIdentify:
      return VstFourCC('N', 'v', 'E', 'f');

    case effGetChunk:
      return GetChunk(static_cast<void**>(ptr));

    case effSetChunk:
      return SetChunk(ptr, value);

    case effProcessEvents:
      if (!ptr)
        return 0;
      ProcessEvents(static_cast<const VstEvents*>(ptr));
      return 1;

    case effCanBeAutomated:
      return IsValidParam(idx) && !(GetParam(idx)->GetFlags() & IParam::kFlagCannotAutomate) ? 1 : 0;

    case effString2Parameter:
      if (!IsValidParam(idx))
        return 0;
      if (ptr)
      {
        IParam* param = GetParam(idx);
        param->Set(param->StringToValue(ReadHostText(ptr).c_str()));
        SendParameterValueFromAPI(idx, param->Value(), false);
        OnParamChange(idx, kHost, -1);
      }
      return 1;

    case effGetProgramNameIndexed:
    {
      const auto lock = LockPresets();
      const char* name = GetPresetName(idx);
      if (!ptr)
        return 0;
      CopyToHost(ptr, name);
      return *name ? 1 : 0;
    }

    case effGetInputProperties:
      return GetPinProperties(kInput, idx, static_cast<VstPinProperties*>(ptr));

    case effGetOutputProperties:
      return GetPinProperties(kOutput, idx, static_cast<VstPinProperties*>(ptr));

    case effGetPlugCategory:
      return IsInstrument() ? kPlugCategSynth : kPlugCategEffect;

    case effSetSpeakerArrangement:
      SetSpeakerArrangement(kInput, reinterpret_cast<const VstSpeakerArrangement*>(value));
      SetSpeakerArrangement(kOutput, static_cast<const VstSpeakerArrangement*>(ptr));
      return 1;

    case effGetEffectName:
      if (!ptr)
        return 0;
      CopyToHost(ptr, GetPluginName(), kVstMaxEffectNameLen);
      return 1;

    case effGetVendorString:
      if (!ptr)
        return 0;
      CopyToHost(ptr, GetMfrName(), kVstMaxVendorStrLen);
      return 1;

    case effGetProductString:
      if (!ptr)
        return 0;
      CopyToHost(ptr, GetProductName(), kVstMaxProductStrLen);
      return 1;

    case effGetVendorVersion:
      return GetPluginVersion(true);

    case effVendorSpecific:
      return VendorSpecific(idx, value, ptr, opt);

    case effCanDo:
      return ptr ? CanDo(ReadHostText(ptr).c_str()) : 0;

    case effGetTailSize:
      return GetTailSize();

    case effGetParameterProperties:
      return GetParameterProperties(idx, static_cast<VstParameterProperties*>(ptr));

    case effGetVstVersion:
      return kVstVersion;

    case effEditKeyDown:
    case effEditKeyUp:
      // The editor takes its keys from its own window; nothing is handled here.
      return 0;

    case effGetMidiKeyName:
      // No key has a name of its own.
      if (ptr)
        static_cast<MidiKeyName*>(ptr)->keyName[0] = '\0';
      return 0;

    case effGetSpeakerArrangement:
      if (value)
        *reinterpret_cast<VstSpeakerArrangement**>(value) = &mInputSpkArr;
      if (ptr)
        *static_cast<VstSpeakerArrangement**>(ptr) = &mOutputSpkArr;
      return 1;

    default:
      return 0;
  }
}

void IPlugVST2::IdentifyHost()
{
  char productName[kHostTextReadLimit + 1] = {};
  HostCall(audioMasterGetProductString, 0, 0, productName);
  productName[kHostTextReadLimit] = '\0';
  if (!productName[0])
    return; // asked again at the next effOpen

  // The host's version comes as major * 10000 + minor * 100 + revision.
  const VstIntPtr decimal = std::max<VstIntPtr>(HostCall(audioMasterGetVendorVersion), 0);
  const int major = static_cast<int>(std::min<VstIntPtr>(decimal / 10000, 0x7FFF));
  const int minor = static_cast<int>((decimal / 100) % 100);
  const int revision = static_cast<int>(decimal % 100);
  SetHost(LookUpHost(productName), (major << 16) | (minor << 8) | revision);
  HostSpecificInit();
  OnHostIdentified();
}

VstIntPtr IPlugVST2::GetChunk(void** ppData)
{
  // The index (bank or program) makes no difference: the whole state goes out.
  if (!ppData)
    return 0;
  mState.Clear();
  mState.Put(&kHostChunkMagic);
  mState.Put(&kHostChunkVersion);
  const auto lock = LockPresets();
  if (!SerializeState(mState) || mState.Size() == 0)
    return 0;
  *ppData = mState.GetData();
  return mState.Size();
}

VstIntPtr IPlugVST2::SetChunk(const void* pData, VstIntPtr size)
{
  // A size that no chunk can have, or bytes the host did not give, load nothing.
  if (size < 0 || size > INT_MAX || (size > 0 && !pData))
    return 0;

  // A chunk of its own: the host may hand back the very buffer effGetChunk gave it,
  // and that buffer stays valid until the next effGetChunk.
  IByteChunk chunk;
  try
  {
    chunk.Resize(static_cast<int>(size));
  }
  catch (const std::exception&)
  {
    return 0;
  }
  if (size > 0)
    std::memcpy(chunk.GetData(), pData, static_cast<size_t>(size));

  int pos;
  {
    const auto lock = LockPresets();
    pos = UnserializeState(chunk, GetHostChunkStart(chunk));
    ModifyCurrentPreset();
  }
  if (pos < 0)
    return 0;
  // The editor's controls belong to the user-interface thread, which takes the
  // restored values at its next timer tick.
  RequestRestoreStateInEditor();
  return 1;
}

void IPlugVST2::ProcessEvents(const VstEvents* pEvents)
{
  // Hosts allocate room for numEvents pointers behind the two the declaration shows:
  // indexing the declared array past its end would be undefined, the pointer is not.
  const VstEvent* const* events = pEvents->events;
  for (VstInt32 i = 0; i < pEvents->numEvents; ++i)
  {
    const VstEvent* pEvent = events[i];
    if (!pEvent)
      continue;
    // byteSize is not trusted: hosts disagree on whether it counts the event's first
    // eight bytes, and only the fixed fields of each record are read.
    if (pEvent->type == kVstMidiType)
    {
      const auto* pMidi = reinterpret_cast<const VstMidiEvent*>(pEvent);
      const IMidiMsg msg(std::max(pMidi->deltaFrames, 0), static_cast<uint8_t>(pMidi->midiData[0]),
                         static_cast<uint8_t>(pMidi->midiData[1]), static_cast<uint8_t>(pMidi->midiData[2]));
      ProcessMidiMsg(msg);
      mMidiMsgsFromProcessor.Push(msg);
    }
    else if (pEvent->type == kVstSysExType)
    {
      const auto* pSysEx = reinterpret_cast<const VstMidiSysexEvent*>(pEvent);
      if (pSysEx->dumpBytes <= 0 || !pSysEx->sysexDump)
        continue;
      ProcessSysEx(ISysEx(std::max(pSysEx->deltaFrames, 0), reinterpret_cast<const uint8_t*>(pSysEx->sysexDump),
                          pSysEx->dumpBytes));
    }
  }
}

VstIntPtr IPlugVST2::VendorSpecific(VstInt32 idx, VstIntPtr value, void* ptr, float opt)
{
  // Host extensions of the kind "hasCockosExtensions" announces, answered whatever
  // the host has announced; the parameter index comes in value.
  const bool validParam = value >= 0 && value < NParams();
  const int paramIdx = validParam ? static_cast<int>(value) : -1;

  if (idx == effGetParamDisplay && ptr)
  {
    if (validParam)
    {
      GetParam(paramIdx)->GetDisplayForHost(opt, true, mParamDisplay, true);
      CopyToHost(ptr, mParamDisplay.c_str());
    }
    return kCockosAnswer;
  }

  if (idx == effString2Parameter && ptr && validParam)
  {
    const std::string text = ReadHostText(ptr);
    if (!text.empty())
    {
      const IParam* param = GetParam(paramIdx);
      std::snprintf(static_cast<char*>(ptr), kHostTextSize, "%.17f",
                    param->ToNormalized(param->StringToValue(text.c_str())));
    }
    return kCockosAnswer;
  }

  if (idx == kVstParameterUsesIntStep && validParam)
  {
    const IParam* param = GetParam(paramIdx);
    const IParam::EParamKind kind = param->Type();
    if (kind == IParam::kTypeBool ||
        ((kind == IParam::kTypeInt || kind == IParam::kTypeEnum) && param->GetMax() - param->GetMin() < 1.5))
      return kCockosAnswer;
  }

  return VSTVendorSpecific(idx, value, ptr, opt);
}

VstIntPtr IPlugVST2::VSTVendorSpecific(VstInt32 idx, VstIntPtr value, void* /*ptr*/, float opt)
{
  // Carla announces the editor's screen scale this way.
  if (idx == VstFourCC('P', 'r', 'e', 'S') && value == VstFourCC('A', 'e', 'C', 's'))
  {
    if (std::isfinite(opt) && opt > 0.f)
      mUIThread->RunSync([this, opt] { SetScreenScale(opt); });
    return 1;
  }
  return 0;
}

VstIntPtr IPlugVST2::CanDo(const char* hostString)
{
  if (!std::strcmp(hostString, "receiveVstTimeInfo"))
    return 1;
  if (!std::strcmp(hostString, "receiveVstEvents") || !std::strcmp(hostString, "receiveVstMidiEvent"))
    return DoesMIDIIn() ? 1 : 0;
  if (!std::strcmp(hostString, "sendVstEvents") || !std::strcmp(hostString, "sendVstMidiEvent"))
    return DoesMIDIOut() ? 1 : 0;
  if (!std::strcmp(hostString, "hasCockosExtensions"))
  {
    mHostExtensions |= 1;
    return kCockosCanDoAnswer;
  }
  if (!std::strcmp(hostString, "hasCockosViewAsConfig"))
  {
    mHostExtensions |= 2;
    return kCockosCanDoAnswer;
  }
  if (!std::strcmp(hostString, "wantsChannelCountNotifications"))
    return 1;
  return VSTCanDo(hostString);
}

VstIntPtr IPlugVST2::VSTCanDo(const char* /*hostString*/)
{
  return 0;
}

VstIntPtr IPlugVST2::GetPinProperties(ERoute route, VstInt32 idx, VstPinProperties* pProps)
{
  const int nChannels = MaxNChannels(route);
  if (!pProps || idx < 0 || idx >= nChannels)
    return 0;
  pProps->flags = kVstPinIsActive;
  if (idx % 2 == 0 && idx < nChannels - 1)
    pProps->flags |= kVstPinIsStereo;
  const std::string& label = GetChannelLabel(route, idx);
  if (!label.empty())
    CopyToHost(pProps->label, label.c_str(), sizeof(pProps->label));
  else
    std::snprintf(pProps->label, sizeof(pProps->label), route == kInput ? "Input %d" : "Output %d", idx + 1);
  return 1;
}

VstIntPtr IPlugVST2::GetParameterProperties(VstInt32 idx, VstParameterProperties* pProps)
{
  if (!pProps || !IsValidParam(idx))
    return 0;
  const IParam* param = GetParam(idx);
  std::memset(pProps, 0, sizeof(*pProps));
  switch (param->Type())
  {
    case IParam::kTypeInt:
    case IParam::kTypeEnum:
      pProps->flags = kVstParameterUsesIntegerMinMax | kVstParameterUsesIntStep;
      pProps->minInteger = static_cast<VstInt32>(param->GetMin());
      pProps->maxInteger = static_cast<VstInt32>(param->GetMax());
      pProps->stepInteger = pProps->largeStepInteger = 1;
      break;
    case IParam::kTypeBool:
      pProps->flags = kVstParameterIsSwitch;
      break;
    default:
      pProps->flags = kVstParameterUsesFloatStep;
      pProps->stepFloat = pProps->smallStepFloat = pProps->largeStepFloat = static_cast<float>(param->GetStep());
      break;
  }
  CopyToHost(pProps->label, param->GetLabelForHost(), sizeof(pProps->label));
  return 1;
}

void IPlugVST2::SetSpeakerArrangement(ERoute route, const VstSpeakerArrangement* pArr)
{
  if (!pArr)
    return;
  const int nChannels = MaxNChannels(route);
  const int nConnected = std::clamp(pArr->numChannels, 0, nChannels);
  SetChannelConnections(route, 0, nConnected, true);
  SetChannelConnections(route, nConnected, nChannels - nConnected, false);
}

// --- Audio callbacks ---

template <typename Sample>
void IPlugVST2::PrepareBlock(Sample** inputs, Sample** outputs, int nFrames)
{
  if (DoesMIDIIn())
    HostCall(audioMasterWantMidi);
  AttachBuffers(kInput, 0, MaxNChannels(kInput), inputs, nFrames);
  AttachBuffers(kOutput, 0, MaxNChannels(kOutput), outputs, nFrames);
  UpdateTimeInfo();
  SetRenderingOffline(HostCall(audioMasterGetCurrentProcessLevel) == kVstProcessLevelOffline);

  IMidiMsg msg;
  while (mMidiMsgsFromEditor.Pop(msg))
    ProcessMidiMsg(msg);
}

void IPlugVST2::UpdateTimeInfo()
{
  HostTimeInfo timeInfo;
  const auto* pTime = reinterpret_cast<const VstTimeInfo*>(HostCall(audioMasterGetTime, 0, kTimeInfoFilter));
  if (pTime)
  {
    const VstInt32 flags = pTime->flags;
    // Values are taken only where the host marks them valid and they make sense;
    // NaN fails every comparison and keeps the default.
    if (std::isfinite(pTime->samplePos))
      timeInfo.samplePos = pTime->samplePos;
    if ((flags & kVstPpqPosValid) && pTime->ppqPos >= 0.0)
      timeInfo.ppqPos = pTime->ppqPos;
    if ((flags & kVstTempoValid) && pTime->tempo > 0.0 && std::isfinite(pTime->tempo))
      timeInfo.tempo = pTime->tempo;
    if ((flags & kVstBarsValid) && pTime->barStartPos >= 0.0)
      timeInfo.barStart = pTime->barStartPos;
    if ((flags & kVstCyclePosValid) && pTime->cycleStartPos >= 0.0 && pTime->cycleEndPos >= 0.0)
    {
      timeInfo.cycleStart = pTime->cycleStartPos;
      timeInfo.cycleEnd = pTime->cycleEndPos;
    }
    if ((flags & kVstTimeSigValid) && pTime->timeSigNumerator >= 1 && pTime->timeSigDenominator >= 1)
    {
      timeInfo.numerator = pTime->timeSigNumerator;
      timeInfo.denominator = pTime->timeSigDenominator;
    }
    timeInfo.playing = (flags & kVstTransportPlaying) != 0;
    timeInfo.looping = (flags & kVstTransportCycleActive) != 0;
  }
  SetTimeInfo(timeInfo);
}

void IPlugVST2::SendSysExFromEditor()
{
  SysExData data;
  while (mSysExDataFromEditor.Pop(data))
    SendSysEx(ISysEx(data.offset, data.data, data.size));
}

template <typename Sample, typename BlockFn>
void IPlugVST2::RunBlock(AEffect* pEffect, Sample** inputs, Sample** outputs, VstInt32 nFrames, BlockFn&& process)
{
  IPlugVST2* plug = GetPlug(pEffect);
  if (!plug)
    return;
  const ScopedFlushDenormals flushDenormals;
  try
  {
    nFrames = std::max(nFrames, 0);
    plug->PrepareBlock(inputs, outputs, nFrames);
    process(*plug, nFrames);
    plug->SendSysExFromEditor();
  }
  catch (...)
  {
  }
}

void IPlugVST2::VSTProcess(AEffect* pEffect, float** inputs, float** outputs, VstInt32 nFrames)
{
  RunBlock(pEffect, inputs, outputs, nFrames, [](IPlugVST2& plug, int n) { plug.ProcessBuffersAccumulating(n); });
}

void IPlugVST2::VSTProcessReplacing(AEffect* pEffect, float** inputs, float** outputs, VstInt32 nFrames)
{
  RunBlock(pEffect, inputs, outputs, nFrames, [](IPlugVST2& plug, int n) { plug.ProcessBuffers(0.f, n); });
}

void IPlugVST2::VSTProcessDoubleReplacing(AEffect* pEffect, double** inputs, double** outputs, VstInt32 nFrames)
{
  RunBlock(pEffect, inputs, outputs, nFrames, [](IPlugVST2& plug, int n) { plug.ProcessBuffers(0.0, n); });
}

// --- Parameters ---

float IPlugVST2::VSTGetParameter(AEffect* pEffect, VstInt32 idx)
{
  IPlugVST2* plug = GetPlug(pEffect);
  if (!plug || !plug->IsValidParam(idx))
    return 0.f;
  try
  {
    return static_cast<float>(plug->GetParam(idx)->GetNormalized());
  }
  catch (...)
  {
    return 0.f;
  }
}

void IPlugVST2::VSTSetParameter(AEffect* pEffect, VstInt32 idx, float value)
{
  IPlugVST2* plug = GetPlug(pEffect);
  if (!plug || !plug->IsValidParam(idx))
    return;
  try
  {
    plug->GetParam(idx)->SetNormalized(value);
    plug->SendParameterValueFromAPI(idx, value, true);
    plug->OnParamChange(idx, kHost, -1);
  }
  catch (...)
  {
  }
}

} // namespace iplug
