/*
 * Loads a plug-in's shared object and drives one instance of it the way a host does. Library owns
 * the dlopen handle and entry point, and Instance keeps a reference to it, so the Library must
 * outlive every Instance made from it. Instance calls the entry point with HostCallback and opens
 * the effect. Start must come before ProcessBlock, and the destructor suspends and closes. Start
 * publishes the rate and block size through SetHostFormat into two globals, which HostCallback
 * reads from whatever thread the plug-in calls it on.
 */
#include "ValidatorHost.h"

#include "PluginHost.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace validate
{

namespace
{

// Atomic because Start writes these while audio, editor or automation threads may be inside
// HostCallback; each value is read on its own, so relaxed loads are enough.
std::atomic<int> gSampleRate{44100};
std::atomic<int> gBlockSize{512};

// Plug-ins are told of 8 to 64 characters and often write more.
constexpr size_t kStringBuffer = 512;

/** Any thread, including the audio thread: no lock, no allocation. */
VstIntPtr HostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float)
{
  switch (opcode)
  {
    case audioMasterVersion: return kVstVersion;
    case audioMasterGetTime:
    {
      // One record per calling thread, so the returned pointer stays valid after the return and
      // concurrent calls from different threads never overwrite each other's answer; it is reset
      // on every call.
      thread_local VstTimeInfo info;
      info = VstTimeInfo{};
      info.sampleRate = gSampleRate.load(std::memory_order_relaxed);
      info.tempo = 120.0;
      info.timeSigNumerator = 4;
      info.timeSigDenominator = 4;
      info.flags = kVstTransportPlaying | kVstTempoValid | kVstTimeSigValid | kVstPpqPosValid;
      return reinterpret_cast<VstIntPtr>(&info);
    }
    case audioMasterGetSampleRate: return gSampleRate.load(std::memory_order_relaxed);
    case audioMasterGetBlockSize: return gBlockSize.load(std::memory_order_relaxed);
    case audioMasterGetCurrentProcessLevel: return kVstProcessLevelRealtime;
    case audioMasterGetProductString: render::CopyString(ptr, "orvo-validate", kVstMaxProductStrLen); return 1;
    case audioMasterGetVendorString: render::CopyString(ptr, "Glimmerwerk", kVstMaxVendorStrLen); return 1;
    case audioMasterCanDo: return render::HostCanDo(ptr) ? 1 : 0;
    case audioMasterWantMidi:
    case audioMasterProcessEvents:
    case audioMasterBeginEdit:
    case audioMasterEndEdit:
    case audioMasterUpdateDisplay: return 1;
    default: return 0;
  }
}

} // namespace

void SetHostFormat(int sampleRate, int blockSize)
{
  gSampleRate = sampleRate;
  gBlockSize = blockSize;
}

VstMidiEvent MidiEvent(int offset, uint8_t status, uint8_t data1, uint8_t data2)
{
  VstMidiEvent event{};
  event.type = kVstMidiType;
  event.byteSize = sizeof(VstMidiEvent);
  event.deltaFrames = offset;
  event.midiData[0] = static_cast<char>(status);
  event.midiData[1] = static_cast<char>(data1);
  event.midiData[2] = static_cast<char>(data2);
  return event;
}

// --- Library ---

Library::Library(const std::string& path)
: mPath(path)
{
  // dlopen searches the library paths for a name without a slash, so "synth.so" becomes
  // "./synth.so" to load the file in the working directory.
  const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
  mHandle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!mHandle)
  {
    const char* why = dlerror();
    throw ValidatorError("cannot load " + path + ": " + (why ? why : "unknown error"));
  }
  // VSTPluginMain is tried first, and main only when it is absent.
  mEntry = reinterpret_cast<VSTPluginMainProc>(dlsym(mHandle, "VSTPluginMain"));
  if (!mEntry)
    mEntry = reinterpret_cast<VSTPluginMainProc>(dlsym(mHandle, "main"));
  if (!mEntry)
  {
    // A throwing constructor gets no destructor call, so the handle is released here.
    dlclose(mHandle);
    mHandle = nullptr;
    throw ValidatorError(path + " is not a VST 2.4 plug-in (it exports neither VSTPluginMain nor main)");
  }
}

bool Library::Close()
{
  if (!mHandle)
    return true;
  dlclose(mHandle);
  mHandle = nullptr;
  mEntry = nullptr;
  const std::string file = mPath.find('/') == std::string::npos ? "./" + mPath : mPath;
  // RTLD_NOLOAD gives a handle only while the object is still resident, and that handle raises its
  // reference count, so it is closed again before reporting false.
  void* still = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  if (!still)
    return true;
  dlclose(still);
  return false;
}

// --- Instance ---

Instance::Instance(const Library& library)
: mLibrary(library)
{
  mEffect = library.Entry()(&HostCallback);
  // The 64-channel limits match the fixed pointer arrays in ProcessBlock.
  if (!mEffect || mEffect->magic != kEffectMagic || !mEffect->dispatcher || mEffect->numOutputs < 0 ||
      mEffect->numOutputs > 64 || mEffect->numInputs < 0 || mEffect->numInputs > 64 || mEffect->numParams < 0)
  {
    mEffect = nullptr;
    throw ValidatorError(library.Path() + ": the entry point gave no usable effect record");
  }
  Dispatch(effOpen);
}

Instance::~Instance()
{
  Stop();
  Dispatch(effClose);
}

VstIntPtr Instance::Dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
  return mEffect->dispatcher(mEffect, opcode, index, value, ptr, opt);
}

void Instance::Start(int sampleRate, int maxBlock)
{
  // Suspending first means the rate and block size always change while the plug-in is stopped;
  // effMainsChanged 1 then resumes it.
  Stop();
  SetHostFormat(sampleRate, maxBlock);
  Dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
  Dispatch(effSetBlockSize, 0, maxBlock);
  Dispatch(effMainsChanged, 0, 1);
  Dispatch(effStartProcess);
  mStarted = true;
  mMaxBlock = maxBlock;
  mInputs.assign(static_cast<size_t>(mEffect->numInputs), std::vector<float>(static_cast<size_t>(maxBlock), 0.f));
}

void Instance::Stop()
{
  if (!mStarted)
    return;
  Dispatch(effStopProcess);
  Dispatch(effMainsChanged, 0, 0);
  mStarted = false;
}

std::vector<uint8_t> Instance::GetChunk()
{
  void* data = nullptr;
  const VstIntPtr size = Dispatch(effGetChunk, 0, 0, &data);
  // A zero or negative size, or a null pointer, yields an empty vector.
  if (size <= 0 || !data)
    return {};
  const auto* bytes = static_cast<const uint8_t*>(data);
  return std::vector<uint8_t>(bytes, bytes + size);
}

VstIntPtr Instance::SetChunk(const std::vector<uint8_t>& chunk)
{
  // The plug-in receives a writable pointer, so it is handed a copy and the caller's chunk stays
  // untouched.
  std::vector<uint8_t> copy = chunk;
  return Dispatch(effSetChunk, 0, static_cast<VstIntPtr>(copy.size()), copy.data());
}

std::string Instance::ParamDisplay(int index)
{
  char text[kStringBuffer] = {};
  Dispatch(effGetParamDisplay, index, 0, text);
  // Terminates the text even when the plug-in filled the whole buffer without a terminator.
  text[kStringBuffer - 1] = '\0';
  return text;
}

void Instance::ProcessBlock(const std::vector<VstMidiEvent>& events, std::vector<std::vector<float>>& outputs,
                            int frames)
{
  if (!events.empty())
  {
    // Room for every pointer behind the header, as hosts allocate it.
    struct
    {
      VstEvents header;
      VstEvent* more[1024];
    } list{};
    // The header's own events array holds the first pointers and the rest spill into more behind
    // it; with 5 events, slots 0 and 1 lie in the header and slots 2 to 4 in more.
    const size_t n = std::min<size_t>(events.size(), 1024 + 2);
    list.header.numEvents = static_cast<VstInt32>(n);
    VstEvent** slots = list.header.events;
    for (size_t i = 0; i < n; ++i)
      slots[i] = reinterpret_cast<VstEvent*>(const_cast<VstMidiEvent*>(&events[i]));
    if (mRtArm)
      mRtArm(1);
    Dispatch(effProcessEvents, 0, 0, &list.header);
    if (mRtArm)
      mRtArm(0);
  }
  float* in[64] = {};
  for (size_t c = 0; c < mInputs.size(); ++c)
  {
    // A block longer than the largest one given to Start grows the silent inputs instead of
    // reading past them.
    if (mInputs[c].size() < static_cast<size_t>(frames))
      mInputs[c].resize(static_cast<size_t>(frames), 0.f);
    in[c] = mInputs[c].data();
  }
  float* out[64] = {};
  for (size_t c = 0; c < outputs.size(); ++c)
  {
    // Each output vector must hold at least frames samples; clearing them lets the accumulating
    // process call give the same result as processReplacing.
    std::fill(outputs[c].begin(), outputs[c].begin() + frames, 0.f);
    out[c] = outputs[c].data();
  }
  if (mRtArm)
    mRtArm(1);
  if (mEffect->processReplacing)
    mEffect->processReplacing(mEffect, in, out, frames);
  else if (mEffect->process)
    mEffect->process(mEffect, in, out, frames);
  if (mRtArm)
    mRtArm(0);
}

} // namespace validate
