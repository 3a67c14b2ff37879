#pragma once

// The host side of orvo-validate: the plug-in library, a host callback that answers
// from any thread without locking or allocating, and one plug-in instance driven
// through the VST 2.4 ABI as a DAW drives it.

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "VST2Interface.h"

namespace validate
{

/** A failure that ends the run: the plug-in cannot be loaded or opened. */
class ValidatorError : public std::runtime_error
{
public:
  using std::runtime_error::runtime_error;
};

/** The plug-in's shared object, loaded for the object's life or until Close. */
class Library
{
public:
  explicit Library(const std::string& path);
  ~Library() { Close(); }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  VSTPluginMainProc Entry() const { return mEntry; }
  const std::string& Path() const { return mPath; }
  /** dlclose; true when the object is gone from the process afterwards (an object
   *  with unique symbols stays loaded however often it is closed). */
  bool Close();

private:
  std::string mPath;
  void* mHandle = nullptr;
  VSTPluginMainProc mEntry = nullptr;
};

/** The sample rate and block size the host callback reports. */
void SetHostFormat(int sampleRate, int blockSize);

/** A timed MIDI message for Render. */
struct TimedMidi
{
  int64_t frame;
  uint8_t bytes[3];
};

/** One plug-in instance: made and opened by the constructor, suspended and closed by
 *  the destructor. */
class Instance
{
public:
  explicit Instance(const Library& library);
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  AEffect* Effect() const { return mEffect; }
  VstIntPtr Dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.f);
  bool IsSynth() const { return mEffect->flags & effFlagsIsSynth; }
  bool HasChunks() const { return mEffect->flags & effFlagsProgramChunks; }
  int NumParams() const { return mEffect->numParams; }
  int NumOutputs() const { return mEffect->numOutputs; }

  /** Suspends if needed, sets rate and largest block, resumes. */
  void Start(int sampleRate, int maxBlock);
  /** effStopProcess and effMainsChanged 0, when started. */
  void Stop();

  /** The state chunk (effGetChunk), copied; empty when the plug-in gives none. */
  std::vector<uint8_t> GetChunk();
  /** effSetChunk of a copy of chunk; returns the plug-in's answer. */
  VstIntPtr SetChunk(const std::vector<uint8_t>& chunk);
  std::string ParamDisplay(int index);

  /** Audio thread: while set, each ProcessBlock arms the real-time checker (see
   *  RtCheck.h) around its calls into the plug-in. */
  void SetRtArm(void (*arm)(int)) { mRtArm = arm; }

  /** Audio thread: delivers events (offsets within the block), then one
   *  processReplacing of frames into outputs (cleared first; numOutputs channels of at
   *  least frames samples). */
  void ProcessBlock(const std::vector<VstMidiEvent>& events, std::vector<std::vector<float>>& outputs, int frames);

  /** Renders frames samples in blocks of the sizes nextBlock gives, delivering each
   *  message in the block that contains its frame. Returns one vector per output. */
  template <typename NextBlock>
  std::vector<std::vector<float>> Render(int64_t frames, const std::vector<TimedMidi>& midi, NextBlock&& nextBlock);

private:
  const Library& mLibrary;
  AEffect* mEffect = nullptr;
  bool mStarted = false;
  int mMaxBlock = 0;
  std::vector<std::vector<float>> mInputs;
  void (*mRtArm)(int) = nullptr;
};

/** A VstMidiEvent of three bytes at an offset. */
VstMidiEvent MidiEvent(int offset, uint8_t status, uint8_t data1, uint8_t data2);

template <typename NextBlock>
std::vector<std::vector<float>> Instance::Render(int64_t frames, const std::vector<TimedMidi>& midi,
                                                 NextBlock&& nextBlock)
{
  std::vector<std::vector<float>> out(static_cast<size_t>(NumOutputs()));
  for (auto& channel : out)
    channel.reserve(static_cast<size_t>(frames));
  std::vector<std::vector<float>> block(static_cast<size_t>(NumOutputs()));
  std::vector<VstMidiEvent> events;
  size_t next = 0;
  for (int64_t pos = 0; pos < frames;)
  {
    const int n = static_cast<int>(std::min<int64_t>(nextBlock(), frames - pos));
    events.clear();
    for (; next < midi.size() && midi[next].frame < pos + n; ++next)
    {
      const int offset = static_cast<int>(std::max<int64_t>(midi[next].frame - pos, 0));
      events.push_back(MidiEvent(offset, midi[next].bytes[0], midi[next].bytes[1], midi[next].bytes[2]));
    }
    for (auto& channel : block)
      channel.resize(static_cast<size_t>(n));
    ProcessBlock(events, block, n);
    for (size_t c = 0; c < out.size(); ++c)
      out[c].insert(out[c].end(), block[c].begin(), block[c].end());
    pos += n;
  }
  return out;
}

} // namespace validate
