#pragma once

// The host side of the VST 2.4 interface: the callback every plug-in talks back
// through, and a loaded plug-in driven through its dispatcher as a DAW drives it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "VST2Interface.h"

namespace render
{

/** Copies text into a host string buffer of that capacity (cut, zero-terminated). */
void CopyString(void* ptr, const char* text, size_t capacity);
/** What our hosts answer to audioMasterCanDo: events in and out, time info, start and stop. */
bool HostCanDo(const void* what);

class MidiFile;

/** Anything that goes wrong between us and the plug-in: one line, ready to print. */
class HostError : public std::runtime_error
{
public:
  using std::runtime_error::runtime_error;
};

/** What the host tells the plug-in about itself and its transport. One per process:
 *  the plug-in calls back through a plain function pointer, before its AEffect even
 *  exists, so the callback finds the host through a process-wide pointer that the
 *  constructor sets. */
class Host
{
public:
  Host(int sampleRate, int blockSize, bool offline);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  /** The piece whose tempo map and time signatures the transport follows; without
   *  one the transport runs at 120 beats per minute in 4/4. Main thread, before
   *  processing starts. */
  void SetSong(const MidiFile* song) { mSong = song; }
  /** Moves the transport to the first sample of the next block. Render thread. */
  void SetPosition(int64_t sample) { mPosition.store(sample, std::memory_order_relaxed); }

  int SampleRate() const { return mSampleRate; }
  int BlockSize() const { return mBlockSize; }
  bool Offline() const { return mOffline; }

  static VstIntPtr Callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

  /** What audioMasterSizeWindow (width, height) does; true when the window took the
   *  size. Without a handler the host answers 0. The plug-in may ask from any thread. */
  void SetSizeWindowHandler(std::function<bool(int width, int height)> handler) { mSizeWindow = std::move(handler); }

private:
  VstIntPtr Dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr);
  /** The time info at the current position; each calling thread gets its own copy, so
   *  that a plug-in thread asking at the same time as the render thread reads no
   *  half-written record. */
  VstTimeInfo* TimeInfo();

  const int mSampleRate;
  const int mBlockSize;
  const bool mOffline;
  const MidiFile* mSong = nullptr;
  std::atomic<int64_t> mPosition{0};
  std::function<bool(int, int)> mSizeWindow;
};

/** A VST 2.4 plug-in loaded from a shared object. The constructor loads it, calls its
 *  entry point and checks the record it returns; the destructor takes it through the
 *  rest of its life (stop, suspend, close) and unloads the library. */
class Plugin
{
public:
  explicit Plugin(const std::string& path);
  ~Plugin();
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  const std::string& Path() const { return mPath; }
  const AEffect& Effect() const { return *mEffect; }

  // Set-up, in the order hosts use: open, rate and block size, then resume.
  void Open();
  void SetSampleRate(int rate);
  void SetBlockSize(int frames);
  /** effMainsChanged 1 then effStartProcess. */
  void Resume();
  /** effStopProcess then effMainsChanged 0; does nothing unless resumed. */
  void Suspend();

  // Identity and parameters.
  std::string EffectName();
  std::string VendorString();
  std::string ProductString();
  VstIntPtr VendorVersion();
  VstIntPtr VstVersion();
  VstIntPtr Category();
  std::string ParamName(int index);
  std::string ParamLabel(int index);
  std::string ParamDisplay(int index);
  float GetParameter(int index);
  void SetParameter(int index, float normalised);
  /** effString2Parameter: true when the plug-in took the text. */
  bool SetParameterText(int index, const std::string& text);
  int CurrentProgram();
  /** The name of a program, or empty when the plug-in will not tell without switching. */
  std::string ProgramName(int index);

  // State.
  bool HasChunks() const { return mEffect->flags & effFlagsProgramChunks; }
  std::vector<uint8_t> GetChunk();
  /** effSetChunk as a bank chunk; returns the plug-in's answer. Many plug-ins answer
   *  0 whether or not they took the state, and hosts go on either way. */
  bool SetChunk(const std::vector<uint8_t>& chunk);

  /** effVendorSpecific: a request of the plug-in's maker's own; returns its answer. */
  VstIntPtr VendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt = 0.0f)
  {
    return Dispatch(effVendorSpecific, index, value, ptr, opt);
  }

  // Editor (the thread that owns the host's windows).
  bool HasEditor() const { return mEffect->flags & effFlagsHasEditor; }
  /** effEditGetRect: the editor's size in pixels; false when the plug-in gives none. */
  bool EditorSize(int& width, int& height);
  /** effEditOpen with the X window that parents the editor; true when it opened. */
  bool OpenEditor(unsigned long parentWindow);
  void IdleEditor();
  void CloseEditor();

  // Audio thread.
  void SendEvents(VstEvents* events);
  /** Runs one block: processReplacing when the plug-in has it, else the accumulating
   *  process into cleared outputs. */
  void Process(float** inputs, float** outputs, int frames);

private:
  VstIntPtr Dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f);
  std::string DispatchString(VstInt32 opcode, VstInt32 index = 0);
  void CheckParam(int index) const;

  std::string mPath;
  void* mLibrary = nullptr;
  AEffect* mEffect = nullptr;
  bool mOpen = false;
  bool mResumed = false;
};

} // namespace render
