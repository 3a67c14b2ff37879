/*
 * Loads a VST 2.4 plug-in from a shared object and answers its calls back to the host. A Plugin
 * opens the library, fetches the entry point, hands it Host::Callback and checks the AEffect
 * record it returns; after that, every request goes through that record's dispatcher or its
 * process functions. The plug-in's calls reach the live Host through the process-wide gHost
 * pointer that the Host constructor sets, so a Host must exist before a plug-in calls back with
 * anything beyond the version query. Host::TimeInfo derives the transport from an atomic sample
 * position that the render thread moves, and from the optional song's tempo map.
 */
#include "PluginHost.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "MidiFile.h"

#ifndef ORVO_RENDER_VENDOR_VERSION
#define ORVO_RENDER_VENDOR_VERSION 0
#endif

namespace render
{

namespace
{

// The Host the static callback forwards to: the most recently constructed one, or null once that
// one is destroyed.
Host* gHost = nullptr;

// Plug-ins are told of 8, 32 or 64 characters and often write more; every string
// buffer we hand out is this big and zeroed, and cut at its end afterwards.
constexpr size_t kStringBuffer = 512;

// Limits past which a record is taken for garbage rather than a plug-in.
constexpr VstInt32 kMaxChannels = 64;
constexpr VstInt32 kMaxParams = 1 << 20;

} // namespace

// Copies at most capacity - 1 bytes and always writes the terminator in the last byte, so
// "orvo-render" into a capacity of 8 becomes "orvo-re" plus the zero. A null buffer is ignored.
void CopyString(void* ptr, const char* text, size_t capacity)
{
  if (!ptr)
    return;
  std::strncpy(static_cast<char*>(ptr), text, capacity - 1);
  static_cast<char*>(ptr)[capacity - 1] = '\0';
}

// Compares the plug-in's query exactly, case included, against the fixed list; a null query is
// answered no.
bool HostCanDo(const void* what)
{
  if (!what)
    return false;
  static const char* const kCanDo[] = {"sendVstEvents", "sendVstMidiEvent", "sendVstTimeInfo",
                                       "receiveVstEvents", "receiveVstMidiEvent", "startStopProcess"};
  for (const char* canDo : kCanDo)
  {
    if (std::strcmp(static_cast<const char*>(what), canDo) == 0)
      return true;
  }
  return false;
}

// --- Host ---

Host::Host(int sampleRate, int blockSize, bool offline)
: mSampleRate(sampleRate)
, mBlockSize(blockSize)
, mOffline(offline)
{
  // The last Host constructed is the one every plug-in callback reaches.
  gHost = this;
}

Host::~Host()
{
  // Clears the pointer only if it still names this host, so destroying an older host leaves a
  // newer one reachable.
  if (gHost == this)
    gHost = nullptr;
}

// A plain static function so that it can be handed to the entry point; with no host yet, every
// opcode but the version is answered 0.
VstIntPtr Host::Callback(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float)
{
  // The version is asked before anything else, sometimes before the host exists.
  if (opcode == audioMasterVersion)
    return kVstVersion;
  return gHost ? gHost->Dispatch(opcode, index, value, ptr) : 0;
}

VstIntPtr Host::Dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr)
{
  switch (opcode)
  {
    case audioMasterSizeWindow:
      // Width arrives in index and height in value; a non-positive size or a missing handler
      // answers 0 without calling anything.
      return mSizeWindow && index > 0 && value > 0 && mSizeWindow(index, static_cast<int>(value)) ? 1 : 0;
    // The pointer is to the calling thread's own record, which stays valid until that thread asks
    // again.
    case audioMasterGetTime: return reinterpret_cast<VstIntPtr>(TimeInfo());
    case audioMasterGetSampleRate: return mSampleRate;
    case audioMasterGetBlockSize: return mBlockSize;
    case audioMasterGetCurrentProcessLevel: return mOffline ? kVstProcessLevelOffline : kVstProcessLevelRealtime;
    case audioMasterGetProductString: CopyString(ptr, "orvo-render", kVstMaxProductStrLen); return 1;
    case audioMasterGetVendorString: CopyString(ptr, "Glimmerwerk", kVstMaxVendorStrLen); return 1;
    case audioMasterGetVendorVersion: return ORVO_RENDER_VENDOR_VERSION;
    case audioMasterCanDo: return HostCanDo(ptr) ? 1 : 0;
    // Echoes and notifications: taken, and nothing to do with them here.
    case audioMasterProcessEvents:
    case audioMasterBeginEdit:
    case audioMasterEndEdit:
    case audioMasterUpdateDisplay: return 1;
    case audioMasterAutomate: return 0;
    default: return 0;
  }
}

// Converts the sample position to seconds at the host rate, then to a musical position: from the
// song when one is set, otherwise at two quarter notes per second with bars of four quarters. At 5
// s without a song, ppqPos is 10 and the bar starts at 8. The flags always report a playing
// transport.
VstTimeInfo* Host::TimeInfo()
{
  thread_local VstTimeInfo info;
  const int64_t position = mPosition.load(std::memory_order_relaxed);
  const double seconds = static_cast<double>(position) / mSampleRate;
  MusicalPosition where;
  if (mSong)
    where = mSong->PositionAt(seconds);
  else
  {
    where.ppq = seconds * 2.0;
    where.barStartPpq = std::floor(where.ppq / 4.0) * 4.0;
  }
  // The record is reset on each call, so no field from an earlier query survives.
  info = VstTimeInfo{};
  info.samplePos = static_cast<double>(position);
  info.sampleRate = mSampleRate;
  // nanoSeconds comes from the steady clock, a monotonic count not tied to wall time.
  info.nanoSeconds = static_cast<double>(
    std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count());
  info.ppqPos = where.ppq;
  info.tempo = where.tempo;
  info.barStartPos = where.barStartPpq;
  info.timeSigNumerator = where.numerator;
  info.timeSigDenominator = where.denominator;
  info.flags = kVstTransportPlaying | kVstNanosValid | kVstPpqPosValid | kVstTempoValid | kVstBarsValid |
               kVstTimeSigValid;
  // Only the block at sample 0 carries the transport-changed flag.
  if (position == 0)
    info.flags |= kVstTransportChanged;
  return &info;
}

// --- Plugin ---

Plugin::Plugin(const std::string& path)
: mPath(path)
{
  struct stat info;
  // Checking with stat first gives a clearer error than dlopen would for a missing path or a
  // folder.
  if (stat(path.c_str(), &info) != 0)
    throw HostError("no such plug-in file: " + path);
  if (!S_ISREG(info.st_mode))
    throw HostError(path + " is not a file");

  // dlopen looks a bare name up in the library path; a path with a slash is a file.
  const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
  // RTLD_NOW resolves every symbol at load, so an unresolved one fails here with dlerror's text
  // rather than later while processing; RTLD_LOCAL keeps the plug-in's symbols out of the
  // resolution of other libraries.
  mLibrary = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!mLibrary)
  {
    const char* why = dlerror();
    throw HostError("cannot load " + path + ": " + (why ? why : "unknown error"));
  }
  // VSTPluginMain is tried first; main is the older export name.
  auto entry = reinterpret_cast<VSTPluginMainProc>(dlsym(mLibrary, "VSTPluginMain"));
  if (!entry)
    entry = reinterpret_cast<VSTPluginMainProc>(dlsym(mLibrary, "main"));
  if (!entry)
  {
    dlclose(mLibrary);
    throw HostError(path + " is not a VST 2.4 plug-in (it exports neither VSTPluginMain nor main)");
  }
  // The plug-in may already call Host::Callback from inside its entry point.
  mEffect = entry(&Host::Callback);
  // The checks run in order, and only the first problem found is reported; 65 outputs or a
  // negative parameter count fails the range check.
  std::string problem;
  if (!mEffect)
    problem = path + ": the plug-in's entry point returned no effect";
  else if (mEffect->magic != kEffectMagic)
    problem = path + ": the plug-in's effect record has a bad magic number (not a VST 2.4 plug-in)";
  else if (!mEffect->dispatcher)
    problem = path + ": the plug-in has no dispatcher";
  else if (mEffect->numInputs < 0 || mEffect->numInputs > kMaxChannels || mEffect->numOutputs < 0 ||
           mEffect->numOutputs > kMaxChannels || mEffect->numParams < 0 || mEffect->numParams > kMaxParams ||
           mEffect->numPrograms < 0)
    problem = path + ": the plug-in reports impossible channel, parameter or program counts";
  if (!problem.empty())
  {
    // A record we cannot trust is not closed through its dispatcher; the library goes.
    mEffect = nullptr;
    dlclose(mLibrary);
    throw HostError(problem);
  }
}

Plugin::~Plugin()
{
  // Teardown runs only as far as set-up got: Suspend does nothing unless resumed, and effClose
  // goes only to a plug-in that was opened.
  if (mEffect)
  {
    Suspend();
    if (mOpen)
      Dispatch(effClose);
  }
  // The library is unloaded last, after the plug-in's code has been called for the final time.
  dlclose(mLibrary);
}

VstIntPtr Plugin::Dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
  // The constructor guarantees that both the record and its dispatcher are non-null here.
  return mEffect->dispatcher(mEffect, opcode, index, value, ptr, opt);
}

std::string Plugin::DispatchString(VstInt32 opcode, VstInt32 index)
{
  // The zeroed 512-byte buffer absorbs plug-ins that write past the documented lengths. The last
  // byte is forced to zero afterwards, so an unterminated answer still ends inside the buffer.
  char text[kStringBuffer] = {};
  Dispatch(opcode, index, 0, text);
  text[kStringBuffer - 1] = '\0';
  return text;
}

void Plugin::Open()
{
  Dispatch(effOpen);
  // Recorded after effOpen so that the destructor knows to send effClose.
  mOpen = true;
}

void Plugin::SetSampleRate(int rate) { Dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate)); }

void Plugin::SetBlockSize(int frames) { Dispatch(effSetBlockSize, 0, frames); }

void Plugin::Resume()
{
  // The plug-in is switched on with effMainsChanged before processing starts, the reverse of
  // Suspend's order.
  Dispatch(effMainsChanged, 0, 1);
  Dispatch(effStartProcess);
  mResumed = true;
}

void Plugin::Suspend()
{
  if (!mResumed)
    return;
  Dispatch(effStopProcess);
  Dispatch(effMainsChanged, 0, 0);
  mResumed = false;
}

std::string Plugin::EffectName() { return DispatchString(effGetEffectName); }
std::string Plugin::VendorString() { return DispatchString(effGetVendorString); }
std::string Plugin::ProductString() { return DispatchString(effGetProductString); }
VstIntPtr Plugin::VendorVersion() { return Dispatch(effGetVendorVersion); }
VstIntPtr Plugin::VstVersion() { return Dispatch(effGetVstVersion); }
VstIntPtr Plugin::Category() { return Dispatch(effGetPlugCategory); }

void Plugin::CheckParam(int index) const
{
  // Valid indices run from 0 to numParams - 1; with 10 parameters, index 10 is rejected and the
  // count is given in the message.
  if (index < 0 || index >= mEffect->numParams)
    throw HostError("parameter index " + std::to_string(index) + " out of range (the plug-in has " +
                    std::to_string(mEffect->numParams) + ")");
}

std::string Plugin::ParamName(int index) { CheckParam(index); return DispatchString(effGetParamName, index); }
std::string Plugin::ParamLabel(int index) { CheckParam(index); return DispatchString(effGetParamLabel, index); }
std::string Plugin::ParamDisplay(int index) { CheckParam(index); return DispatchString(effGetParamDisplay, index); }

float Plugin::GetParameter(int index)
{
  CheckParam(index);
  // A plug-in without a getter reads as 0.
  return mEffect->getParameter ? mEffect->getParameter(mEffect, index) : 0.0f;
}

void Plugin::SetParameter(int index, float normalised)
{
  CheckParam(index);
  if (!mEffect->setParameter)
    throw HostError("the plug-in takes no parameter changes");
  mEffect->setParameter(mEffect, index, normalised);
}

bool Plugin::SetParameterText(int index, const std::string& text)
{
  CheckParam(index);
  char buffer[kStringBuffer] = {};
  // The text is cut to 511 characters in a zeroed buffer, since the dispatcher takes a writable
  // pointer.
  std::strncpy(buffer, text.c_str(), kStringBuffer - 1);
  return Dispatch(effString2Parameter, index, 0, buffer) != 0;
}

int Plugin::CurrentProgram() { return static_cast<int>(Dispatch(effGetProgram)); }

bool Plugin::EditorSize(int& width, int& height)
{
  ERect* rect = nullptr;
  // The plug-in answers by storing a pointer to its own rectangle in rect. A rectangle from 0,0 to
  // 600,400 gives 600 by 400, and a zero or negative extent counts as no size.
  if (!HasEditor() || !Dispatch(effEditGetRect, 0, 0, &rect) || !rect)
    return false;
  width = rect->right - rect->left;
  height = rect->bottom - rect->top;
  return width > 0 && height > 0;
}

bool Plugin::OpenEditor(unsigned long parentWindow)
{
  // The X window id travels in the pointer argument, widened through uintptr_t.
  return HasEditor() && Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(parentWindow))) != 0;
}

void Plugin::IdleEditor() { Dispatch(effEditIdle); }

void Plugin::CloseEditor() { Dispatch(effEditClose); }

std::string Plugin::ProgramName(int index)
{
  // Some plug-ins fill the name and still answer 0: the text counts, not the answer.
  char text[kStringBuffer] = {};
  Dispatch(effGetProgramNameIndexed, index, -1, text);
  text[kStringBuffer - 1] = '\0';
  return text;
}

std::vector<uint8_t> Plugin::GetChunk()
{
  if (!HasChunks())
    throw HostError("the plug-in does not keep its state in chunks; nothing to save");
  void* data = nullptr;
  // The plug-in keeps ownership of the memory it points data at, so the bytes are copied out at
  // once.
  const VstIntPtr size = Dispatch(effGetChunk, 0, 0, &data);
  if (size <= 0 || !data)
    throw HostError("the plug-in gave no state chunk");
  const auto* bytes = static_cast<const uint8_t*>(data);
  return std::vector<uint8_t>(bytes, bytes + size);
}

bool Plugin::SetChunk(const std::vector<uint8_t>& chunk)
{
  if (!HasChunks())
    throw HostError("the plug-in does not keep its state in chunks; it cannot load a state file");
  // The plug-in may keep the pointer only for the call; a copy of our own is safe.
  std::vector<uint8_t> copy = chunk;
  // Index 0 marks the chunk as a bank; the size travels in value.
  return Dispatch(effSetChunk, 0, static_cast<VstIntPtr>(copy.size()), copy.data()) != 0;
}

void Plugin::SendEvents(VstEvents* events) { Dispatch(effProcessEvents, 0, 0, events); }

void Plugin::Process(float** inputs, float** outputs, int frames)
{
  // processReplacing writes the outputs outright; the older process adds into them, which is why
  // they are cleared first.
  if (mEffect->processReplacing)
  {
    mEffect->processReplacing(mEffect, inputs, outputs, frames);
    return;
  }
  if (!mEffect->process)
    throw HostError("the plug-in has no audio process function");
  for (VstInt32 c = 0; c < mEffect->numOutputs; ++c)
    std::fill(outputs[c], outputs[c] + frames, 0.0f);
  mEffect->process(mEffect, inputs, outputs, frames);
}

} // namespace render
