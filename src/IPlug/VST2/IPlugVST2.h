#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "IPlugAPIBase.h"
#include "IPlugProcessor.h"
#include "IPlugUIThread.h"
#include "VST2Interface.h"

namespace iplug {

/** What the host hands a new plug-in instance: its callback, which the adapter keeps
 *  for the instance's whole life. A null callback is allowed; every call to the host
 *  then answers 0. */
struct InstanceInfo
{
  audioMasterCallback mVSTHostCallback = nullptr;
};

/** Host codes, as stored by SetHost: -1 until identified, 0 for a host that is not
 *  in the table. */
enum EHost
{
  kHostUninit = -1,
  kHostUnknown = 0,
  kHostReaper = 1,
  kHostProTools = 2,
  kHostCubase = 3,
  kHostNuendo = 4,
  kHostSonar = 5,
  kHostFL = 7,
  kHostSamplitude = 8,
  kHostAbletonLive = 9,
  kHostMelodyneStudio = 12,
  kHostVSTScanner = 13,
  kHostAULab = 14,
  kHostForte = 15,
  kHostChainer = 16,
  kHostAudition = 17,
  kHostOrion = 18,
  kHostSAWStudio = 20,
  kHostLogic = 21,
  kHostGarageBand = 22,
  kHostDigitalPerformer = 23,
  kHostStandalone = 24,
  kHostAudioMulch = 25,
  kHostStudioOne = 26,
  kHostVST3TestHost = 27,
  kHostArdour = 28,
  kHostRenoise = 29,
  kHostOpenMPT = 30,
  kHostWaveLab = 31,
  kHostTwistedWave = 33,
  kHostBitwig = 34,
  kHostWWW = 35
};

/** The code of the first table entry whose text occurs in the product name, in any
 *  letter case; kHostUnknown when none does (and for a null name). */
int LookUpHost(const char* productName);

/** The VST 2.4 host adapter: the direct base of the plug-in object. It fills the
 *  AEffect record the host sees, answers the dispatcher, runs the audio callbacks
 *  through IPlugProcessor and reports edits and output events to the host.
 *
 *  Threads. The host calls the dispatcher on its main thread (setup, state, editor)
 *  and the audio callbacks and effProcessEvents on its audio thread; setParameter may
 *  come from either. Sample rate, block size and channel layout change only while
 *  the host has processing switched off. Nothing here takes a lock or lets an
 *  exception reach the host: every static entry point catches everything.
 *
 *  The editor lives on the plug-in's user-interface thread (UIThread), not on the
 *  host's. Two rules keep the two apart:
 *  - effEditOpen, effEditClose, effClose with the editor open and the host's screen
 *    scale hint are handed over to the user-interface thread synchronously (RunSync);
 *    the user-interface thread never waits for the host's thread.
 *  - Host callbacks that touch the host's windows (audioMasterSizeWindow,
 *    audioMasterUpdateDisplay) are never made from the user-interface thread: there
 *    they are queued, and the host's own thread sends them at its next editor or
 *    program dispatcher call (effEditIdle, effEditGetRect, ..., effGetProgram). A host
 *    thread blocked in effEditOpen while we called back into the host would deadlock.
 *  effEditIdle therefore only sends what is queued: the editor redraws by itself, in
 *  hosts that call effEditIdle often, rarely or never. */
class IPlugVST2 : public IPlugAPIBase, public IPlugProcessor
{
public:
  /** Host main thread, inside the entry point. */
  IPlugVST2(const InstanceInfo& info, const Config& config);
  ~IPlugVST2() override;

  /** The record handed to the host; its `object` is this adapter. */
  AEffect& GetAEffect() { return mAEffect; }

  // --- Reports to the host ---

  /** Editor thread: audioMasterAutomate with the normalised value. */
  void InformHostOfParamChange(int paramIdx, double normalizedValue) override;
  void BeginInformHostOfParamChange(int paramIdx) override;
  void EndInformHostOfParamChange(int paramIdx) override;
  /** Asks the host to refresh its program and parameter display; queued like a
   *  resize when it comes from the user-interface thread. */
  void InformHostOfProgramChange() override;
  /** Asks the host for a window of the new size when it differs from the stored one
   *  (the edit rectangle follows first); then stores it. Returns whether the host
   *  agreed. On the user-interface thread the request is queued for the host's thread
   *  (see the class comment) and the answer is false. */
  bool EditorResizeFromDelegate(int width, int height) override;
  /** Any thread, two at once allowed (host main and audio); never blocks. */
  void SendParameterValueFromAPI(int paramIdx, double value, bool normalized) override;
  /** Main thread, once the host is known: some hosts only handle stereo. */
  void HostSpecificInit() override;

  // --- Output events (audio thread) ---

  /** One VstMidiEvent through audioMasterProcessEvents; true when the host answers 1. */
  bool SendMidiMsg(const IMidiMsg& msg) override;
  /** One VstMidiSysexEvent through audioMasterProcessEvents; true when the host answers 1. */
  bool SendSysEx(const ISysEx& msg) override;
  void SetLatency(int samples) override;

  // --- The functions the host calls through the AEffect record ---

  static VstIntPtr VSTDispatcher(AEffect* pEffect, VstInt32 opCode, VstInt32 idx, VstIntPtr value, void* ptr,
                                 float opt);
  static void VSTProcess(AEffect* pEffect, float** inputs, float** outputs, VstInt32 nFrames);
  static void VSTProcessReplacing(AEffect* pEffect, float** inputs, float** outputs, VstInt32 nFrames);
  static void VSTProcessDoubleReplacing(AEffect* pEffect, double** inputs, double** outputs, VstInt32 nFrames);
  static float VSTGetParameter(AEffect* pEffect, VstInt32 idx);
  static void VSTSetParameter(AEffect* pEffect, VstInt32 idx, float value);

protected:
  /** Vendor-specific requests that the adapter does not answer itself. Main thread. */
  virtual VstIntPtr VSTVendorSpecific(VstInt32 idx, VstIntPtr value, void* ptr, float opt);
  /** effCanDo texts that the adapter does not answer itself. Main thread. */
  virtual VstIntPtr VSTCanDo(const char* hostString);

  /** Host main thread. Bit 1: "hasCockosExtensions"; bit 2: "hasCockosViewAsConfig". */
  int GetHostExtensions() const { return mHostExtensions; }

private:
  VstIntPtr Dispatch(VstInt32 opCode, VstInt32 idx, VstIntPtr value, void* ptr, float opt);
  VstIntPtr HostCall(VstInt32 opCode, VstInt32 idx = 0, VstIntPtr value = 0, void* ptr = nullptr,
                     float opt = 0.f);
  bool IsValidParam(VstInt32 idx) const { return idx >= 0 && idx < NParams(); }

  void IdentifyHost();
  VstIntPtr GetChunk(void** ppData);
  VstIntPtr SetChunk(const void* pData, VstIntPtr size);
  void ProcessEvents(const VstEvents* pEvents);
  VstIntPtr VendorSpecific(VstInt32 idx, VstIntPtr value, void* ptr, float opt);
  VstIntPtr CanDo(const char* hostString);
  VstIntPtr GetPinProperties(ERoute route, VstInt32 idx, VstPinProperties* pProps);
  VstIntPtr GetParameterProperties(VstInt32 idx, VstParameterProperties* pProps);
  /** Host thread: the editor's open and close, run on the user-interface thread. */
  VstIntPtr OpenEditor(void* pParent);
  void CloseEditor();
  /** Host thread: the window callbacks the user-interface thread queued. */
  void SendQueuedHostWindowCalls();
  void SetSpeakerArrangement(ERoute route, const VstSpeakerArrangement* pArr);
  void UpdateChannelCounts();

  /** Audio thread: one host block through process(plug, nFrames), between the
   *  preparation and the editor's system-exclusive messages; nothing escapes. */
  template <typename Sample, typename BlockFn>
  static void RunBlock(AEffect* pEffect, Sample** inputs, Sample** outputs, VstInt32 nFrames, BlockFn&& process);
  /** Audio thread: MIDI wish, buffers, time, process level and the editor's MIDI. */
  template <typename Sample>
  void PrepareBlock(Sample** inputs, Sample** outputs, int nFrames);
  void UpdateTimeInfo();
  /** Audio thread: the editor's system-exclusive messages, after the block. */
  void SendSysExFromEditor();

  /** Parameters whose values wait for a turn at the editor queue, one bit each. */
  void QueueParamValue(int paramIdx, double plainValue);

  audioMasterCallback mHostCallback;
  AEffect mAEffect{};
  ERect mEditRect{};
  VstSpeakerArrangement mInputSpkArr{};
  VstSpeakerArrangement mOutputSpkArr{};
  IByteChunk mState; // what effGetChunk handed the host; valid until its next call
  std::string mParamDisplay;
  int mHostExtensions = 0;

  // The parameter queue toward the editor has one producer slot: whoever holds
  // mParamQueueBusy pushes. A producer that finds it taken marks its parameter in
  // mParamsWaiting instead, and the holder queues every marked parameter before it
  // lets go (see QueueParamValue).
  std::atomic_flag mParamQueueBusy = ATOMIC_FLAG_INIT;
  std::unique_ptr<std::atomic<uint64_t>[]> mParamsWaiting;
  int mParamsWaitingWords = 0;

  UIThread::Ref mUIThread;
  // Window callbacks queued by the user-interface thread for the host's thread: the
  // newest size (width << 32 | height, with kSizePending set) and a display refresh.
  static constexpr uint64_t kSizePending = uint64_t{1} << 63;
  std::atomic<uint64_t> mPendingSize{0};
  std::atomic<bool> mPendingUpdateDisplay{false};
};

} // namespace iplug
