#pragma once

// A small VST 2.4 host for the adapter's tests: it loads Orvo.so as a DAW does,
// answers the plug-in's callbacks as configured and records every call.

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "VST2Interface.h"

/** Orvo.so, loaded for the object's life. */
class PluginLibrary
{
public:
  explicit PluginLibrary(const char* path = ORVO_SO_PATH)
  : mHandle(dlopen(path, RTLD_NOW | RTLD_LOCAL))
  {
    if (!mHandle)
      throw std::runtime_error(std::string("dlopen: ") + dlerror());
    mMain = reinterpret_cast<VSTPluginMainProc>(dlsym(mHandle, "VSTPluginMain"));
    mLegacyMain = reinterpret_cast<VSTPluginMainProc>(dlsym(mHandle, "main"));
  }
  ~PluginLibrary() { Close(); }

  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  VSTPluginMainProc Main() const { return mMain; }
  VSTPluginMainProc LegacyMain() const { return mLegacyMain; }

  /** dlclose; returns its result (0 on success). */
  int Close()
  {
    int result = 0;
    if (mHandle)
      result = dlclose(mHandle);
    mHandle = nullptr;
    mMain = mLegacyMain = nullptr;
    return result;
  }

private:
  void* mHandle;
  VSTPluginMainProc mMain = nullptr;
  VSTPluginMainProc mLegacyMain = nullptr;
};

/** One call the plug-in made to the host. */
struct HostCallRecord
{
  VstInt32 opcode;
  VstInt32 index;
  VstIntPtr value;
  float opt;
};

/** An event the plug-in sent through audioMasterProcessEvents, copied. */
struct SentEvent
{
  VstInt32 type = 0;
  VstInt32 byteSize = 0;
  VstInt32 deltaFrames = 0;
  VstMidiEvent midi{};               // for kVstMidiType: the record as sent
  std::vector<uint8_t> sysex;        // for kVstSysExType: the dump
};

/** The host side of one plug-in instance. Configure the answers before Create. The
 *  callback may come from any thread; the records are guarded by a mutex. */
class TestHost
{
public:
  // --- Answers ---
  std::string productName = "REAPER";
  VstIntPtr vendorVersion = 60512;
  bool answerTime = true;
  VstTimeInfo timeInfo{};
  VstIntPtr processLevel = kVstProcessLevelRealtime;
  VstIntPtr processEventsAnswer = 1;

  TestHost()
  {
    timeInfo.sampleRate = 44100.0;
    timeInfo.tempo = 120.0;
    timeInfo.timeSigNumerator = 4;
    timeInfo.timeSigDenominator = 4;
    timeInfo.flags = kVstTempoValid | kVstTimeSigValid;
  }

  ~TestHost() { Close(); }

  TestHost(const TestHost&) = delete;
  TestHost& operator=(const TestHost&) = delete;

  /** Creates the instance through an entry point; the host keeps it until Close. */
  AEffect* Create(VSTPluginMainProc entry)
  {
    return Adopt(entry ? entry(Callback) : nullptr);
  }

  /** Takes an instance made elsewhere (in-process tests). */
  AEffect* Adopt(AEffect* effect)
  {
    effect_ = effect;
    if (effect_)
      effect_->user = this;
    return effect_;
  }

  /** What a DAW does before playing: open, rate, block size, processing on. */
  void Start(float sampleRate = 44100.f, int blockSize = 512)
  {
    Dispatch(effOpen);
    Dispatch(effSetSampleRate, 0, 0, nullptr, sampleRate);
    Dispatch(effSetBlockSize, 0, blockSize);
    Dispatch(effMainsChanged, 0, 1);
  }

  /** Processing off and on again: the plug-in resets. */
  void Restart()
  {
    Dispatch(effMainsChanged, 0, 0);
    Dispatch(effMainsChanged, 0, 1);
  }

  void Close()
  {
    if (effect_)
      effect_->dispatcher(effect_, effClose, 0, 0, nullptr, 0.f);
    effect_ = nullptr;
  }

  AEffect* Effect() const { return effect_; }

  /** The callback to hand a plug-in made in this process; it answers for whichever
   *  TestHost adopted the plug-in's record. */
  static audioMasterCallback HostCallback() { return Callback; }

  VstIntPtr Dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.f)
  {
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
  }

  /** The text an opcode writes into a zeroed buffer (the buffer is pre-filled with
   *  "untouched" so that opcodes that write nothing can be told apart). */
  std::string Text(VstInt32 opcode, VstInt32 index = 0, VstIntPtr* result = nullptr)
  {
    char buffer[256] = "untouched";
    const VstIntPtr r = Dispatch(opcode, index, 0, buffer);
    if (result)
      *result = r;
    return buffer;
  }

  float Get(int idx) const { return effect_->getParameter(effect_, idx); }
  void Set(int idx, float normalized) { effect_->setParameter(effect_, idx, normalized); }

  // --- Audio ---

  struct Audio
  {
    std::vector<float> left, right;
    double Peak() const
    {
      double peak = 0.0;
      for (const auto* channel : {&left, &right})
        for (float s : *channel)
          peak = std::max(peak, static_cast<double>(std::fabs(s)));
      return peak;
    }
  };

  /** Renders nFrames with processReplacing in host blocks of blockSize. */
  Audio Render(int nFrames, int blockSize = 512)
  {
    Audio audio;
    audio.left.assign(static_cast<size_t>(nFrames), 1.f);
    audio.right.assign(static_cast<size_t>(nFrames), 1.f);
    for (int pos = 0; pos < nFrames; pos += blockSize)
    {
      const int n = std::min(blockSize, nFrames - pos);
      float* outputs[2] = {audio.left.data() + pos, audio.right.data() + pos};
      effect_->processReplacing(effect_, nullptr, outputs, n);
    }
    return audio;
  }

  /** Sends MIDI events (status, data1, data2, deltaFrames) with effProcessEvents. */
  VstIntPtr SendMidi(const std::vector<std::array<int, 4>>& messages)
  {
    std::vector<VstMidiEvent> events(messages.size());
    std::vector<VstEvent*> pointers;
    for (size_t i = 0; i < messages.size(); ++i)
    {
      VstMidiEvent& e = events[i];
      e.type = kVstMidiType;
      e.byteSize = sizeof(VstMidiEvent);
      e.midiData[0] = static_cast<char>(messages[i][0]);
      e.midiData[1] = static_cast<char>(messages[i][1]);
      e.midiData[2] = static_cast<char>(messages[i][2]);
      e.deltaFrames = messages[i][3];
      pointers.push_back(reinterpret_cast<VstEvent*>(&e));
    }
    return SendEvents(pointers);
  }

  /** Sends any list of events; the VstEvents record is sized for all of them, and
   *  numEvents, when given, overrides the count it announces. */
  VstIntPtr SendEvents(const std::vector<VstEvent*>& list, std::optional<VstInt32> numEvents = std::nullopt)
  {
    std::vector<unsigned char> storage(sizeof(VstEvents) + sizeof(VstEvent*) * (list.size() + 2));
    auto* events = reinterpret_cast<VstEvents*>(storage.data());
    events->numEvents = numEvents.value_or(static_cast<VstInt32>(list.size()));
    for (size_t i = 0; i < list.size(); ++i)
      events->events[i] = list[i];
    return Dispatch(effProcessEvents, 0, 0, events);
  }

  // --- Records ---

  std::vector<HostCallRecord> Calls() const
  {
    std::lock_guard lock(mMutex);
    return mCalls;
  }

  int Count(VstInt32 opcode) const
  {
    std::lock_guard lock(mMutex);
    return static_cast<int>(std::count_if(mCalls.begin(), mCalls.end(),
                                          [opcode](const HostCallRecord& c) { return c.opcode == opcode; }));
  }

  std::vector<SentEvent> Sent() const
  {
    std::lock_guard lock(mMutex);
    return mSent;
  }

  void ClearRecords()
  {
    std::lock_guard lock(mMutex);
    mCalls.clear();
    mSent.clear();
  }

  /** Turns recording of calls off, for long runs. */
  void SetRecording(bool on)
  {
    std::lock_guard lock(mMutex);
    mRecording = on;
  }

private:
  static VstIntPtr Callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
  {
    auto* host = effect ? static_cast<TestHost*>(effect->user) : nullptr;
    if (!host)
      return opcode == audioMasterVersion ? kVstVersion : 0;
    return host->Answer(opcode, index, value, ptr, opt);
  }

  VstIntPtr Answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
  {
    std::lock_guard lock(mMutex);
    if (mRecording)
      mCalls.push_back({opcode, index, value, opt});
    switch (opcode)
    {
      case audioMasterVersion: return kVstVersion;
      case audioMasterGetProductString:
        if (productName.empty())
          return 0;
        std::snprintf(static_cast<char*>(ptr), kVstMaxProductStrLen, "%s", productName.c_str());
        return 1;
      case audioMasterGetVendorVersion: return vendorVersion;
      case audioMasterGetTime: return answerTime ? reinterpret_cast<VstIntPtr>(&timeInfo) : 0;
      case audioMasterGetCurrentProcessLevel: return processLevel;
      case audioMasterProcessEvents: Record(static_cast<const VstEvents*>(ptr)); return processEventsAnswer;
      case audioMasterWantMidi:
      case audioMasterAutomate:
      case audioMasterBeginEdit:
      case audioMasterEndEdit:
      case audioMasterUpdateDisplay:
      case audioMasterSizeWindow: return 1;
      default: return 0;
    }
  }

  void Record(const VstEvents* events)
  {
    for (VstInt32 i = 0; events && i < events->numEvents; ++i)
    {
      const VstEvent* e = events->events[i];
      SentEvent sent;
      sent.type = e->type;
      sent.byteSize = e->byteSize;
      sent.deltaFrames = e->deltaFrames;
      if (e->type == kVstMidiType)
        std::memcpy(&sent.midi, e, sizeof(VstMidiEvent));
      else if (e->type == kVstSysExType)
      {
        const auto* s = reinterpret_cast<const VstMidiSysexEvent*>(e);
        sent.sysex.assign(s->sysexDump, s->sysexDump + s->dumpBytes);
      }
      mSent.push_back(std::move(sent));
    }
  }

  AEffect* effect_ = nullptr;
  mutable std::mutex mMutex;
  bool mRecording = true;
  std::vector<HostCallRecord> mCalls;
  std::vector<SentEvent> mSent;
};

/** A host with Orvo loaded and started: the fixture of most tests. */
class OrvoHost : public TestHost
{
public:
  explicit OrvoHost(bool start = true)
  {
    if (!Create(mLibrary.Main()))
      throw std::runtime_error("VSTPluginMain returned null");
    if (start)
      Start();
  }
  ~OrvoHost() { Close(); }

private:
  PluginLibrary mLibrary; // closed after the instance
};
