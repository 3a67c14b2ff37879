/*
 * Checks IPlugProcessor, starting from a Config. It checks parsing of the channel I/O text into
 * bus configurations and channel maxima, and legal channel counts. It checks how host arrays are
 * attached and passed to ProcessBlock: float buffers are converted to double and back, double
 * buffers are handed over as they are, and long host blocks are cut into pieces no longer than the
 * block size. Only connected channels take host arrays, and null arrays are skipped. Block size
 * rules and MIDI forwarding are also covered. RampProcessor stamps each sample with its channel
 * and frame, so any misrouting or misalignment shows up in the output values.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "IPlugProcessor.h"

using namespace iplug;

namespace {

// Only the channel I/O text differs between tests. Every processor here is an instrument with MIDI
// in, MIDI out and MPE.
Config MakeConfig(const char* channelIO)
{
  Config config;
  config.channelIOStr = channelIO;
  config.plugType = kInstrument;
  config.plugDoesMidiIn = true;
  config.plugDoesMidiOut = true;
  config.plugDoesMPE = true;
  return config;
}

/** Writes out[c][i] = 2 * in[c][i] (when that input exists) + 1000 * (c + 1) +
 *  the running frame position, so every sample tells where it came from. */
class RampProcessor : public IPlugProcessor
{
public:
  // Connects every input and output channel before setting the block size, so the pieces are
  // processed with all channels active. Tests that need gaps disconnect channels afterwards.
  explicit RampProcessor(const char* channelIO, int blockSize = 64)
  : IPlugProcessor(MakeConfig(channelIO))
  {
    SetChannelConnections(kInput, 0, MaxNChannels(kInput), true);
    SetChannelConnections(kOutput, 0, MaxNChannels(kOutput), true);
    SetBlockSize(blockSize);
  }

  // Records the length of each call. Output pointers are kept from the first call only, so they
  // can be compared with the host's arrays. Position carries over from one call to the next, so a
  // piece that starts at host frame 128 stamps 128, 129, … and stays aligned with Ramp(c, frame).
  void ProcessBlock(double** inputs, double** outputs, int nFrames) override
  {
    blockLengths.push_back(nFrames);
    if (seenOutputs.empty())
      seenOutputs.assign(outputs, outputs + MaxNChannels(kOutput));
    for (int c = 0; c < MaxNChannels(kOutput); ++c)
    {
      for (int i = 0; i < nFrames; ++i)
      {
        // An output channel with no input of the same number gets the ramp alone.
        const double in = c < MaxNChannels(kInput) ? 2.0 * inputs[c][i] : 0.0;
        outputs[c][i] = in + 1000.0 * (c + 1) + position + i;
      }
    }
    position += nFrames;
  }

  std::vector<int> blockLengths;
  std::vector<double*> seenOutputs;
  int position = 0;
};

// The value RampProcessor writes when the input is zero. For example, Ramp(1,7) = 2000 + 7 = 2007.
double Ramp(int channel, int frame)
{
  return 1000.0 * (channel + 1) + frame;
}

} // namespace

// Defaults before any host call: 44100 Hz, tempo 120, 4/4, and every position set to -1. Latency
// comes from the config. No channel counts as connected until SetChannelConnections is called.
TEST(Processor, StartsFromTheConfiguration)
{
  Config config = MakeConfig("0-2");
  config.latency = 7;
  IPlugProcessor processor(config);

  EXPECT_TRUE(processor.IsInstrument());
  EXPECT_TRUE(processor.DoesMIDIIn());
  EXPECT_TRUE(processor.DoesMIDIOut());
  EXPECT_TRUE(processor.DoesMPE());
  EXPECT_EQ(processor.GetLatency(), 7);
  EXPECT_EQ(processor.GetSampleRate(), 44100.0);
  EXPECT_EQ(processor.GetTailSize(), 0);
  EXPECT_FALSE(processor.GetRenderingOffline());
  EXPECT_EQ(processor.MaxNChannels(kInput), 0);
  EXPECT_EQ(processor.MaxNChannels(kOutput), 2);
  EXPECT_EQ(processor.NChannelsConnected(kOutput), 0);

  const HostTimeInfo& time = processor.GetTimeInfo();
  EXPECT_EQ(time.tempo, 120.0);
  EXPECT_EQ(time.samplePos, -1.0);
  EXPECT_EQ(time.ppqPos, -1.0);
  EXPECT_EQ(time.barStart, -1.0);
  EXPECT_EQ(time.cycleStart, -1.0);
  EXPECT_EQ(time.cycleEnd, -1.0);
  EXPECT_EQ(time.numerator, 4);
  EXPECT_EQ(time.denominator, 4);
  EXPECT_FALSE(time.playing);
  EXPECT_FALSE(time.looping);
}

// Samples per beat is sampleRate * 60 / tempo: 48000 * 60 / 120 = 24000. A tempo of zero or below
// gives 0 instead of dividing.
TEST(Processor, SamplesPerBeat)
{
  struct Case
  {
    double sampleRate, tempo, samplesPerBeat;
  };
  IPlugProcessor processor(MakeConfig("0-2"));
  for (const Case& c : {Case{48000, 120, 24000}, Case{44100, 60, 44100}, Case{48000, 0, 0}, Case{48000, -90, 0}})
  {
    processor.SetSampleRate(c.sampleRate);
    HostTimeInfo time;
    time.tempo = c.tempo;
    processor.SetTimeInfo(time);
    EXPECT_EQ(processor.GetTempo(), c.tempo);
    EXPECT_DOUBLE_EQ(processor.GetSamplesPerBeat(), c.samplesPerBeat) << c.sampleRate << " Hz at " << c.tempo;
  }
}

// The text holds configurations separated by whitespace, each written as inputs-outputs. On each
// side, bus channel counts are joined by dots, and * counts as 64 channels. The maxima add up the
// buses of a side and take the largest over all configurations: "2.*-*" gives 2+64 = 66 inputs. As
// these expectations show, a zero-channel bus is not counted as a bus: "0.2" gives one input bus
// and "2.0.1" gives two output buses. A bus above 256 channels, a side adding up to more than 256,
// or a number that overflows makes that configuration invalid.
TEST(Processor, ParsesChannelText)
{
  struct Case
  {
    const char* text;
    int nConfigs, maxIn, maxOut, maxInBuses, maxOutBuses;
  };
  const std::vector<Case> cases = {
    {"0-2", 1, 0, 2, 0, 1},
    {"2-2", 1, 2, 2, 1, 1},
    {"1-1 2-2", 2, 2, 2, 1, 1},
    {"  1-1\t\t2-4\n", 2, 2, 4, 1, 1},
    {"0.2-2.0.1", 1, 2, 3, 1, 2},
    {"*-2", 1, 64, 2, 1, 1},
    {"2.*-*", 1, 66, 64, 2, 1},
    {"256-1", 1, 256, 1, 1, 1},
    // Malformed configurations are skipped; good ones around them are kept.
    {"", 0, 0, 0, 0, 0},
    {"   ", 0, 0, 0, 0, 0},
    {"-", 0, 0, 0, 0, 0},
    {"2-", 0, 0, 0, 0, 0},
    {"-2", 0, 0, 0, 0, 0},
    {"garbage", 0, 0, 0, 0, 0},
    {"2-2-2", 0, 0, 0, 0, 0},
    {"2.-2", 0, 0, 0, 0, 0},
    {".2-2", 0, 0, 0, 0, 0},
    {"+2-2", 0, 0, 0, 0, 0},
    {"2x-2", 0, 0, 0, 0, 0},
    {"**-2", 0, 0, 0, 0, 0},
    {"257-1", 0, 0, 0, 0, 0},
    {"200.100-1", 0, 0, 0, 0, 0},
    {"99999999999999999999-2", 0, 0, 0, 0, 0},
    {"0-2 junk 4-6 2-", 2, 4, 6, 1, 1},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    // The vector starts with three entries and the maxima start at -1. This shows that parsing
    // replaces the vector and writes all four maxima, even when no configuration is valid.
    std::vector<IOConfig> configs(3); // stale content must go
    int maxIn = -1, maxOut = -1, maxInBuses = -1, maxOutBuses = -1;
    EXPECT_EQ(IPlugProcessor::ParseChannelIOStr(c.text, configs, maxIn, maxOut, maxInBuses, maxOutBuses), c.nConfigs);
    EXPECT_EQ(static_cast<int>(configs.size()), c.nConfigs);
    EXPECT_EQ(maxIn, c.maxIn);
    EXPECT_EQ(maxOut, c.maxOut);
    EXPECT_EQ(maxInBuses, c.maxInBuses);
    EXPECT_EQ(maxOutBuses, c.maxOutBuses);
  }

  std::vector<IOConfig> configs;
  int a, b, c, d;
  // Null text is treated like empty text: zero configurations.
  EXPECT_EQ(IPlugProcessor::ParseChannelIOStr(nullptr, configs, a, b, c, d), 0);
}

// The wildcard input bus stores kWildcardChannels but counts as 64 toward the maximum. Buses get
// the default labels "Input" and "Output". Channel labels start empty, and an index out of range
// reads as empty.
TEST(Processor, RecordsBusesWithLabelsAndWildcards)
{
  IPlugProcessor processor(MakeConfig("*-2.0.1"));
  ASSERT_EQ(processor.NIOConfigs(), 1);
  const IOConfig& config = processor.GetIOConfig(0);

  ASSERT_EQ(config.NBuses(kInput), 1);
  EXPECT_EQ(config.buses[kInput][0].nChannels, kWildcardChannels);
  EXPECT_EQ(config.buses[kInput][0].direction, kInput);
  EXPECT_EQ(config.buses[kInput][0].label, "Input");
  EXPECT_TRUE(config.ContainsWildcard(kInput));

  ASSERT_EQ(config.NBuses(kOutput), 2);
  EXPECT_EQ(config.buses[kOutput][0].nChannels, 2);
  EXPECT_EQ(config.buses[kOutput][1].nChannels, 1);
  EXPECT_EQ(config.buses[kOutput][1].label, "Output");
  EXPECT_FALSE(config.ContainsWildcard(kOutput));

  EXPECT_EQ(processor.MaxNChannels(kInput), 64);
  EXPECT_EQ(processor.MaxNChannels(kOutput), 3);
  EXPECT_EQ(processor.GetChannelLabel(kOutput, 0), "");
  processor.SetChannelLabel(kOutput, 0, "Left");
  EXPECT_EQ(processor.GetChannelLabel(kOutput, 0), "Left");
  EXPECT_EQ(processor.GetChannelLabel(kOutput, 9), "");
}

// The cases show that -1 on one side matches any count there: (-1,2) fits 2-2 and (3,-1) fits *-4.
// The wildcard input of *-4 also accepts 7 inputs with 4 outputs, but not with 3. (0,0) matches no
// configuration.
TEST(Processor, LegalIO)
{
  struct Case
  {
    int nIn, nOut;
    bool legal;
  };
  IPlugProcessor processor(MakeConfig("1-1 2-2 *-4"));
  for (const Case& c : {Case{1, 1, true}, Case{2, 2, true}, Case{1, 2, false}, Case{-1, 2, true}, Case{3, -1, true},
                        Case{7, 4, true}, Case{7, 3, false}, Case{0, 0, false}})
    EXPECT_EQ(processor.LegalIO(c.nIn, c.nOut), c.legal) << c.nIn << "-" << c.nOut;
}

// The float host input is widened to double for ProcessBlock, and the result is narrowed back into
// the float outputs. So out = 2*in + Ramp.
TEST(Processor, FloatBuffersAreConvertedBothWays)
{
  RampProcessor processor("2-2");
  std::vector<float> in0(16), in1(16), out0(16, -1.0f), out1(16, -1.0f);
  for (int i = 0; i < 16; ++i)
  {
    in0[i] = 0.25f * i;
    in1[i] = -0.5f * i;
  }
  float* inputs[] = {in0.data(), in1.data()};
  float* outputs[] = {out0.data(), out1.data()};

  processor.AttachBuffers(kInput, 0, 2, inputs, 16);
  processor.AttachBuffers(kOutput, 0, 2, outputs, 16);
  processor.ProcessBuffers(0.0f, 16);

  for (int i = 0; i < 16; ++i)
  {
    EXPECT_FLOAT_EQ(out0[i], 2.0f * in0[i] + Ramp(0, i));
    EXPECT_FLOAT_EQ(out1[i], 2.0f * in1[i] + Ramp(1, i));
  }
}

// Accumulating adds the processed block to what the host arrays already hold: 0.5 + Ramp(0,i)
// rather than overwriting.
TEST(Processor, AccumulatingAddsToTheHostOutputs)
{
  RampProcessor processor("0-2");
  std::vector<float> out0(8, 0.5f), out1(8, -0.25f);
  float* outputs[] = {out0.data(), out1.data()};

  processor.AttachBuffers(kOutput, 0, 2, outputs, 8);
  processor.ProcessBuffersAccumulating(8);

  for (int i = 0; i < 8; ++i)
  {
    EXPECT_FLOAT_EQ(out0[i], 0.5f + Ramp(0, i));
    EXPECT_FLOAT_EQ(out1[i], -0.25f + Ramp(1, i));
  }
}

// Double host arrays are not copied. ProcessBlock writes straight into the host's own memory.
TEST(Processor, DoubleBuffersGoToProcessBlockAsTheyAre)
{
  RampProcessor processor("0-2");
  std::vector<double> out0(8), out1(8);
  double* outputs[] = {out0.data(), out1.data()};

  processor.AttachBuffers(kOutput, 0, 2, outputs, 8);
  processor.ProcessBuffers(0.0, 8);

  ASSERT_EQ(processor.seenOutputs.size(), 2u);
  EXPECT_EQ(processor.seenOutputs[0], out0.data());
  EXPECT_EQ(processor.seenOutputs[1], out1.data());
  EXPECT_EQ(out1[7], Ramp(1, 7));
}

// A host block longer than the block size is processed in pieces, and every
// piece reads and writes the right part of the host arrays.
TEST(Processor, MoreFramesThanTheBlockSizeArePiecedTogether)
{
  constexpr int kFrames = 200;
  const std::vector<int> pieces = {64, 64, 64, 8};

  {
    SCOPED_TRACE("32-bit");
    RampProcessor processor("1-2", 64);
    std::vector<float> in(kFrames), out0(kFrames), out1(kFrames);
    for (int i = 0; i < kFrames; ++i)
      in[i] = static_cast<float>(i % 7);
    float* inputs[] = {in.data()};
    float* outputs[] = {out0.data(), out1.data()};
    processor.AttachBuffers(kInput, 0, 1, inputs, kFrames);
    processor.AttachBuffers(kOutput, 0, 2, outputs, kFrames);
    processor.ProcessBuffers(0.0f, kFrames);

    EXPECT_EQ(processor.blockLengths, pieces);
    for (int i = 0; i < kFrames; ++i)
    {
      ASSERT_EQ(out0[i], 2.0f * in[i] + Ramp(0, i)) << "frame " << i;
      ASSERT_EQ(out1[i], Ramp(1, i)) << "frame " << i;
    }
  }
  {
    SCOPED_TRACE("64-bit, one output disconnected");
    RampProcessor processor("0-2", 64);
    // Output 1 is disconnected, so the host passes a single array. Channel 0 still gets its ramp
    // across all 200 frames.
    processor.SetChannelConnections(kOutput, 1, 1, false);
    std::vector<double> out0(kFrames);
    double* outputs[] = {out0.data()};
    processor.AttachBuffers(kOutput, 0, 2, outputs, kFrames);
    processor.ProcessBuffers(0.0, kFrames);

    EXPECT_EQ(processor.blockLengths, pieces);
    for (int i = 0; i < kFrames; ++i)
      ASSERT_EQ(out0[i], Ramp(0, i)) << "frame " << i;
  }
}

// Host arrays go to connected channels in order. With channel 1 disconnected, a gets channel 0 and
// b gets channel 2, so b[3] = Ramp(2,3) = 3003.
TEST(Processor, HostArraysAreTakenByConnectedChannelsOnly)
{
  RampProcessor processor("0-3");
  processor.SetChannelConnections(kOutput, 1, 1, false);
  std::vector<float> a(4), b(4);
  float* outputs[] = {a.data(), b.data()};

  processor.AttachBuffers(kOutput, 0, 3, outputs, 4);
  processor.ProcessBuffers(0.0f, 4);

  EXPECT_EQ(a[3], Ramp(0, 3));
  EXPECT_EQ(b[3], Ramp(2, 3));
}

// A null entry in the host list is skipped for that channel, and a null list is skipped entirely.
// ProcessBlock still runs for both calls, which is why two blocks of 8 are recorded.
TEST(Processor, NullHostArraysAreSkippedSafely)
{
  RampProcessor processor("2-2");
  std::vector<float> in1(8, 1.0f), out1(8);
  float* inputs[] = {nullptr, in1.data()};
  float* outputs[] = {nullptr, out1.data()};

  processor.AttachBuffers(kInput, 0, 2, inputs, 8);
  processor.AttachBuffers(kOutput, 0, 2, outputs, 8);
  processor.ProcessBuffers(0.0f, 8);
  EXPECT_EQ(out1[0], 2.0f + Ramp(1, 0));

  processor.AttachBuffers(kInput, 0, 2, static_cast<float**>(nullptr), 8);
  processor.AttachBuffers(kOutput, 0, 2, static_cast<double**>(nullptr), 8);
  processor.ProcessBuffers(0.0, 8);
  EXPECT_EQ(processor.blockLengths, (std::vector<int>{8, 8}));
}

TEST(Processor, WithoutInputsTheHostInputArraysAreNeverRead)
{
  RampProcessor processor("0-2");
  // Any read through this would fault.
  float** poisoned = reinterpret_cast<float**>(static_cast<uintptr_t>(alignof(float*)));
  std::vector<float> out0(8), out1(8);
  float* outputs[] = {out0.data(), out1.data()};

  processor.AttachBuffers(kInput, 0, processor.MaxNChannels(kInput), poisoned, 8);
  processor.AttachBuffers(kOutput, 0, 2, outputs, 8);
  processor.ProcessBuffers(0.0f, 8);
  EXPECT_EQ(out1[7], Ramp(1, 7));
}

// With a block size of 0, ProcessBlock is never called, yet the host outputs are zeroed rather
// than left holding 3.0.
TEST(Processor, BeforeABlockSizeNothingIsProcessedAndOutputsAreCleared)
{
  RampProcessor processor("0-2", 0);
  std::vector<float> out0(8, 3.0f), out1(8, 3.0f);
  float* outputs[] = {out0.data(), out1.data()};

  processor.AttachBuffers(kOutput, 0, 2, outputs, 8);
  processor.ProcessBuffers(0.0f, 8);

  EXPECT_TRUE(processor.blockLengths.empty());
  EXPECT_EQ(out0, std::vector<float>(8, 0.0f));
  EXPECT_EQ(out1, std::vector<float>(8, 0.0f));
}

// A negative size is ignored and 512 stays. An oversized request is clamped to kMaxBlockSize.
TEST(Processor, BlockSizeIsClampedAndNegativeSizesIgnored)
{
  IPlugProcessor processor(MakeConfig("0-2"));
  processor.SetBlockSize(512);
  processor.SetBlockSize(-1);
  EXPECT_EQ(processor.GetBlockSize(), 512);
  processor.SetBlockSize(1 << 30);
  EXPECT_EQ(processor.GetBlockSize(), IPlugProcessor::kMaxBlockSize);
}

// The base ProcessBlock copies each connected input to the output with the same number and zeroes
// every other output. Input 1 is disconnected after the block size is set, and its output still
// comes out zero.
TEST(Processor, BaseBlockCopiesConnectedInputsAndClearsTheRest)
{
  IPlugProcessor processor(MakeConfig("2-3"));
  processor.SetChannelConnections(kInput, 0, 2, true);
  processor.SetChannelConnections(kOutput, 0, 3, true);
  processor.SetBlockSize(16);
  processor.SetChannelConnections(kInput, 1, 1, false);

  std::vector<double> in0(4, 0.5), in1(4, 0.75), out0(4, 9), out1(4, 9), out2(4, 9);
  double* inputs[] = {in0.data(), in1.data()};
  double* outputs[] = {out0.data(), out1.data(), out2.data()};
  processor.AttachBuffers(kInput, 0, 2, inputs, 4);
  processor.AttachBuffers(kOutput, 0, 3, outputs, 4);
  processor.ProcessBuffers(0.0, 4);

  EXPECT_EQ(out0, in0);
  EXPECT_EQ(out1, std::vector<double>(4, 0.0)) << "its input is disconnected";
  EXPECT_EQ(out2, std::vector<double>(4, 0.0)) << "no input of that number";
}

// Starting from four connected inputs, only the first two stay connected afterwards; channel 2 is
// no longer connected.
TEST(Processor, LimitToStereoIO)
{
  IPlugProcessor processor(MakeConfig("4-4"));
  processor.SetChannelConnections(kInput, 0, 4, true);
  processor.SetChannelConnections(kOutput, 0, 2, true);

  processor.LimitToStereoIO();
  EXPECT_EQ(processor.NChannelsConnected(kInput), 2);
  EXPECT_FALSE(processor.IsChannelConnected(kInput, 2));
  EXPECT_EQ(processor.NChannelsConnected(kOutput), 4);
}

// ProcessMidiMsg hands the message on to SendMidiMsg unchanged. SendMidiMsgs sends every message
// in the batch even after a failure, and returns false if any send failed and true for an empty
// batch. The base class reports failure for both MIDI and SysEx.
TEST(Processor, MidiGoesThroughAndBatchesReportAnyFailure)
{
  class Recorder : public IPlugProcessor
  {
  public:
    Recorder()
    : IPlugProcessor(MakeConfig("0-2"))
    {
    }
    // Records every message and fails only on control change, so the batch of three has exactly
    // one failure, in the middle.
    bool SendMidiMsg(const IMidiMsg& msg) override
    {
      sent.push_back(msg);
      return msg.Kind() != IMidiMsg::kControlChange;
    }
    std::vector<IMidiMsg> sent;
  };

  Recorder recorder;
  recorder.ProcessMidiMsg(IMidiMsg::MakeNoteOn(60, 100, 3));
  ASSERT_EQ(recorder.sent.size(), 1u);
  EXPECT_EQ(recorder.sent[0], IMidiMsg::MakeNoteOn(60, 100, 3));

  recorder.sent.clear();
  const std::vector<IMidiMsg> batch = {IMidiMsg::MakeNoteOn(60, 1), IMidiMsg::MakeControlChange(1, 2),
                                       IMidiMsg::MakeNoteOff(60, 0)};
  EXPECT_FALSE(recorder.SendMidiMsgs(batch));
  EXPECT_EQ(recorder.sent, batch) << "a failure does not stop the rest";
  EXPECT_TRUE(recorder.SendMidiMsgs({}));

  IPlugProcessor base(MakeConfig("0-2"));
  EXPECT_FALSE(base.SendMidiMsg(IMidiMsg::MakeNoteOn(60, 1)));
  const uint8_t bytes[] = {0xF0, 0x7E, 0xF7};
  EXPECT_FALSE(base.SendSysEx(iplug::ISysEx(0, bytes, 3)));
}
