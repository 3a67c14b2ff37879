#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "IPlugConfig.h"
#include "IPlugMidi.h"
#include "IPlugRelaxed.h"

namespace iplug {

enum ERoute
{
  kInput = 0,
  kOutput = 1
};

/** "*" in the channel text: a bus of any width up to 64 channels. */
constexpr int kWildcardChannels = -64;

/** The host's musical time for the current block; the defaults stand when the
 *  host reports nothing. */
struct HostTimeInfo
{
  double tempo = 120.0;     // beats per minute
  double samplePos = -1.0;  // samples since the song start
  double ppqPos = -1.0;     // quarter notes since the song start
  double barStart = -1.0;   // quarter-note position of the last bar start
  double cycleStart = -1.0; // quarter notes
  double cycleEnd = -1.0;   // quarter notes
  int numerator = 4;
  int denominator = 4;
  bool playing = false;
  bool looping = false;
};

struct IBusInfo
{
  ERoute direction = kInput;
  int nChannels = 0; // kWildcardChannels for "*"
  std::string label;
};

/** One channel configuration: its input buses and its output buses. */
struct IOConfig
{
  std::vector<IBusInfo> buses[2]; // indexed by ERoute

  int NBuses(ERoute route) const { return static_cast<int>(buses[route].size()); }

  /** Channels the side can address; a wildcard bus counts 64. */
  int GetTotalNChannels(ERoute route) const;

  bool ContainsWildcard(ERoute route) const;
};

/** One input or output channel. */
struct IChannelData
{
  bool connected = false;
  double* blockData = nullptr;    // what ProcessBlock receives for this channel
  double* hostDouble = nullptr;   // the host's array, 64-bit hosts, current block only
  float* hostFloat = nullptr;     // the host's array, 32-bit hosts, current block only
  std::vector<double> scratch;    // blockSize samples
  std::string label;              // empty unless set
};

/** The audio side of the plug-in object: channel layout, sample rate and block
 *  size, the host's time, and the conversion of every host block into 64-bit
 *  arrays for ProcessBlock.
 *
 *  Threads: ProcessBlock, the MIDI entry points, AttachBuffers, ProcessBuffers
 *  and the time info belong to the host's audio thread. Sample rate, block size
 *  and connections change on the host's main thread while processing is
 *  switched off. */
class IPlugProcessor
{
public:
  /** Main thread. Copies the flags and parses the channel text; every channel
   *  starts disconnected and the block size at 0 until the host adapter sets
   *  them. */
  explicit IPlugProcessor(const Config& config);
  virtual ~IPlugProcessor() = default;

  IPlugProcessor(const IPlugProcessor&) = delete;
  IPlugProcessor& operator=(const IPlugProcessor&) = delete;

  // ---- Audio/MIDI processing (audio thread) ----

  /** One array per channel, MaxNChannels of each (inputs may be null when there
   *  are none); from ProcessBuffers nFrames never exceeds the block size. The base copies each connected input to the output of the same
   *  number and clears every other output. */
  virtual void ProcessBlock(double** inputs, double** outputs, int nFrames);

  /** Called before the block that contains the message. Base: MIDI through. */
  virtual void ProcessMidiMsg(const IMidiMsg& msg);

  /** The data is valid only during the call. Base: nothing. */
  virtual void ProcessSysEx(const ISysEx& msg);

  // ---- Host state (main thread, processing off) ----

  /** After the sample rate or block size changes, and on deactivation. */
  virtual void OnReset() {}

  virtual void OnActivate(bool active) { static_cast<void>(active); }

  // ---- Output to the host (audio thread; the host adapter implements them) ----

  /** Returns true when the host took the message. Base: false. */
  virtual bool SendMidiMsg(const IMidiMsg& msg);

  /** SendMidiMsg for each (all are tried); true only if every one succeeded. */
  virtual bool SendMidiMsgs(const std::vector<IMidiMsg>& msgs);

  /** Base: false. */
  virtual bool SendSysEx(const ISysEx& msg);

  /** Main thread. */
  virtual void SetLatency(int samples) { mLatency = samples; }

  // ---- Queries ----

  double GetSampleRate() const { return mSampleRate; }
  int GetBlockSize() const { return mBlockSize; }
  int GetTailSize() const { return mTailSize; }
  int GetLatency() const { return mLatency; }
  bool GetRenderingOffline() const { return mRenderingOffline; }

  /** Audio thread. */
  const HostTimeInfo& GetTimeInfo() const { return mTimeInfo; }

  /** Any thread (the editor's idle timer reads it); never blocks. */
  double GetTempo() const { return mTempo.load(std::memory_order_relaxed); }

  /** Sample rate x 60 / tempo, or 0 when the tempo is not positive. Any thread. */
  double GetSamplesPerBeat() const;

  bool IsInstrument() const { return mPlugType == kInstrument; }
  bool DoesMIDIIn() const { return mDoesMIDIIn; }
  bool DoesMIDIOut() const { return mDoesMIDIOut; }
  bool DoesMPE() const { return mDoesMPE; }

  /** Channel records on that side: the widest configuration's channel count. */
  int MaxNChannels(ERoute route) const { return static_cast<int>(mChannels[route].size()); }
  int MaxNBuses(ERoute route) const { return mMaxNBuses[route]; }
  int NChannelsConnected(ERoute route) const;
  bool IsChannelConnected(ERoute route, int idx) const;

  int NIOConfigs() const { return static_cast<int>(mIOConfigs.size()); }
  /** idx must be below NIOConfigs(). */
  const IOConfig& GetIOConfig(int idx) const { return mIOConfigs[idx]; }

  /** Empty unless set. Out-of-range indices give the empty string / are ignored. */
  const std::string& GetChannelLabel(ERoute route, int idx) const;
  void SetChannelLabel(ERoute route, int idx, const char* label);

  /** Whether some configuration has exactly these totals. A negative count
   *  matches anything, and so does a side of a configuration with a wildcard. */
  bool LegalIO(int nIn, int nOut) const;

  // ---- Host adapter: setup (main thread, processing off) ----

  void SetSampleRate(double sampleRate) { mSampleRate = sampleRate; }

  /** Resizes and clears every scratch buffer. Negative sizes are ignored, sizes
   *  above kMaxBlockSize are clamped (larger host blocks are processed in
   *  pieces), and if memory runs out the old size stays. */
  void SetBlockSize(int blockSize);

  /** Marks channels [idx, idx + n) (clipped to the records); a disconnected
   *  channel gets its cleared scratch buffer as its ProcessBlock array. */
  void SetChannelConnections(ERoute route, int idx, int n, bool connected);

  /** Disconnects the inputs above the second and connects the outputs above the
   *  second: hosts that want stereo still pass arrays for those outputs, and
   *  they must be written. */
  void LimitToStereoIO();

  // ---- Host adapter: per block (audio thread) ----

  void SetTimeInfo(const HostTimeInfo& timeInfo);
  void SetRenderingOffline(bool offline) { mRenderingOffline = offline; }

  /** Hands the host's arrays for channels [idx, idx + n) to the coming block,
   *  one array per connected channel, in order. 64-bit arrays go to ProcessBlock
   *  as they are; 32-bit inputs are converted into the scratch buffers and
   *  32-bit outputs are rendered into them and converted back by ProcessBuffers.
   *  A null array list attaches nothing (those channels get their scratch
   *  buffers), and so does a null channel array (a 32-bit input then reads as
   *  silence). The arrays are forgotten when ProcessBuffers returns. */
  void AttachBuffers(ERoute route, int idx, int n, double** hostArrays, int nFrames);
  void AttachBuffers(ERoute route, int idx, int n, float** hostArrays, int nFrames);

  /** Runs ProcessBlock over the attached arrays and writes 32-bit outputs back.
   *  The first argument only selects the host's sample format. A host block
   *  longer than the block size is processed in consecutive pieces of at most
   *  the block size, so nothing overruns the scratch buffers; MIDI offsets stay
   *  right because the engine moves them on by each piece's length. Before a
   *  block size is set nothing is processed and the outputs are cleared. */
  void ProcessBuffers(float, int nFrames);
  void ProcessBuffers(double, int nFrames);

  /** As ProcessBuffers, but adds to what the host's 32-bit outputs hold. */
  void ProcessBuffersAccumulating(int nFrames);

  // ---- Channel text ----

  /** Parses configurations separated by blanks, each "inputs-outputs", each
   *  side bus counts separated by "." ("*" for a wildcard). Buses of 0 channels
   *  are left out. A configuration that does not fit this form (an empty side,
   *  a stray character, a side over kMaxSideChannels) is skipped whole; the
   *  rest are kept. Fills configs and the largest channel and bus counts per
   *  side over the kept configurations; returns how many were kept. A null text
   *  counts as empty. */
  static int ParseChannelIOStr(const char* text, std::vector<IOConfig>& configs, int& maxNInChans,
                               int& maxNOutChans, int& maxNInBuses, int& maxNOutBuses);

  static constexpr int kMaxSideChannels = 256;
  static constexpr int kMaxBlockSize = 65536;

private:
  void Attach(ERoute route, int idx, int n, double** doubleArrays, float** floatArrays, int nFrames);
  void PrepareBlock(ERoute route, int first, int last, int startFrame, int nFrames);
  void Process(int nFrames, bool accumulate);
  void Detach();

  int mPlugType;
  bool mDoesMIDIIn;
  bool mDoesMIDIOut;
  bool mDoesMPE;
  int mLatency;
  Relaxed<double> mSampleRate{44100.0}; // GetSamplesPerBeat reads it on any thread
  int mBlockSize = 0;
  int mTailSize = 0;
  bool mRenderingOffline = false;
  HostTimeInfo mTimeInfo;
  std::atomic<double> mTempo{120.0}; // mirrors mTimeInfo.tempo for other threads
  std::vector<IOConfig> mIOConfigs;
  int mMaxNBuses[2] = {0, 0};
  std::vector<IChannelData> mChannels[2];  // indexed by ERoute
  std::vector<double*> mBlockArrays[2];    // the arrays handed to ProcessBlock
};

} // namespace iplug
