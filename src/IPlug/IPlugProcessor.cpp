/*
 * Describes the plug-in's audio channels and buses and drives its block processing. The
 * constructor parses the channel-I/O string into IOConfig entries and sizes the per-channel data
 * to the largest configuration. A host adapter calls SetBlockSize to allocate scratch buffers,
 * marks channels connected, attaches its double or float arrays with AttachBuffers and then calls
 * a ProcessBuffers variant. That variant cuts the host block into pieces no longer than the block
 * size, runs the virtual ProcessBlock on each piece and writes float outputs back. Host pointers
 * are dropped after every call, so they must be attached again before each block.
 */
#include "IPlugProcessor.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace iplug {

namespace {

bool IsBlank(char c)
{
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool IsDigit(char c)
{
  return c >= '0' && c <= '9';
}

/** Parses the bus list in [p, end) into buses; false if it is not a non-empty
 *  list of counts separated by '.', or addresses more than maxChannels. */
bool ParseSide(const char* p, const char* end, ERoute route, int maxChannels, std::vector<IBusInfo>& buses)
{
  int total = 0;
  for (;;)
  {
    int count = 0;
    // A "*" marks a wildcard bus, and kWildcardChannels is stored as its count.
    if (p < end && *p == '*')
    {
      count = kWildcardChannels;
      ++p;
    }
    else
    {
      if (p == end || !IsDigit(*p))
        return false;
      for (; p < end && IsDigit(*p); ++p)
      {
        count = count * 10 + (*p - '0');
        // The limit is checked after each digit, so a long digit run is rejected before the int
        // can overflow.
        if (count > maxChannels)
          return false;
      }
    }

    // Counts are added by magnitude, so the whole side stays within maxChannels.
    total += std::abs(count);
    if (total > maxChannels)
      return false;
    // A count of 0 adds no bus, so "0-2" gives a configuration with no input buses.
    if (count != 0)
      buses.push_back({route, count, route == kInput ? "Input" : "Output"});

    if (p == end)
      return true;
    // Buses on one side are separated by '.', so "1.1" is two mono buses.
    if (*p != '.')
      return false;
    ++p;
  }
}

} // namespace

int IOConfig::GetTotalNChannels(ERoute route) const
{
  int total = 0;
  for (const IBusInfo& bus : buses[route])
    total += std::abs(bus.nChannels);
  return total;
}

bool IOConfig::ContainsWildcard(ERoute route) const
{
  return std::any_of(buses[route].begin(), buses[route].end(),
                     [](const IBusInfo& bus) { return bus.nChannels < 0; });
}

IPlugProcessor::IPlugProcessor(const Config& config)
: mPlugType(config.plugType)
, mDoesMIDIIn(config.plugDoesMidiIn)
, mDoesMIDIOut(config.plugDoesMidiOut)
, mDoesMPE(config.plugDoesMPE)
, mLatency(config.latency)
{
  int maxNChans[2] = {0, 0};
  // The maxima over the accepted configurations size the channel arrays. For example, "1-1 2-2"
  // gives two input and two output channels.
  ParseChannelIOStr(config.channelIOStr, mIOConfigs, maxNChans[kInput], maxNChans[kOutput], mMaxNBuses[kInput],
                    mMaxNBuses[kOutput]);
  for (ERoute route : {kInput, kOutput})
  {
    mChannels[route].resize(static_cast<size_t>(maxNChans[route]));
    mBlockArrays[route].resize(static_cast<size_t>(maxNChans[route]), nullptr);
  }
}

int IPlugProcessor::ParseChannelIOStr(const char* text, std::vector<IOConfig>& configs, int& maxNInChans,
                                      int& maxNOutChans, int& maxNInBuses, int& maxNOutBuses)
{
  configs.clear();
  maxNInChans = maxNOutChans = maxNInBuses = maxNOutBuses = 0;
  if (!text)
    return 0;

  const char* p = text;
  while (*p)
  {
    while (IsBlank(*p))
      ++p;
    const char* start = p;
    while (*p && !IsBlank(*p))
      ++p;
    if (p == start)
      break;

    // Each whitespace-separated token is cut at its first '-' into an input side and an output
    // side. A token without '-', or with a side that ParseSide rejects, is skipped and does not
    // end the parse.
    const char* dash = std::find(start, p, '-');
    IOConfig config;
    if (dash == p || !ParseSide(start, dash, kInput, kMaxSideChannels, config.buses[kInput]) ||
        !ParseSide(dash + 1, p, kOutput, kMaxSideChannels, config.buses[kOutput]))
      continue;

    maxNInChans = std::max(maxNInChans, config.GetTotalNChannels(kInput));
    maxNOutChans = std::max(maxNOutChans, config.GetTotalNChannels(kOutput));
    maxNInBuses = std::max(maxNInBuses, config.NBuses(kInput));
    maxNOutBuses = std::max(maxNOutBuses, config.NBuses(kOutput));
    configs.push_back(std::move(config));
  }
  return static_cast<int>(configs.size());
}

void IPlugProcessor::ProcessBlock(double** inputs, double** outputs, int nFrames)
{
  if (!outputs || nFrames <= 0)
    return;
  const size_t bytes = sizeof(double) * static_cast<size_t>(nFrames);
  const int nIn = MaxNChannels(kInput);
  for (int ch = 0; ch < MaxNChannels(kOutput); ++ch)
  {
    double* out = outputs[ch];
    if (!out)
      continue;
    // An output gets input only when its index is below the input count and that input is
    // connected. Otherwise the output is zeroed.
    const double* in = (inputs && ch < nIn && mChannels[kInput][ch].connected) ? inputs[ch] : nullptr;
    if (!in)
      std::memset(out, 0, bytes);
    else if (in != out)
      std::memmove(out, in, bytes); // hosts may process in place
  }
}

void IPlugProcessor::ProcessMidiMsg(const IMidiMsg& msg)
{
  // The default passes each incoming message on to SendMidiMsg, which here returns false unless a
  // derived class overrides it.
  SendMidiMsg(msg);
}

void IPlugProcessor::ProcessSysEx(const ISysEx&)
{
}

bool IPlugProcessor::SendMidiMsg(const IMidiMsg&)
{
  return false;
}

bool IPlugProcessor::SendMidiMsgs(const std::vector<IMidiMsg>& msgs)
{
  bool allSent = true;
  for (const IMidiMsg& msg : msgs)
    allSent = SendMidiMsg(msg) && allSent;
  return allSent;
}

bool IPlugProcessor::SendSysEx(const ISysEx&)
{
  return false;
}

double IPlugProcessor::GetSamplesPerBeat() const
{
  const double tempo = GetTempo();
  // Example: 48000 Hz at 120 bpm gives 48000*60/120 = 24000 samples. A zero or negative tempo
  // gives 0.
  return tempo > 0.0 ? mSampleRate * 60.0 / tempo : 0.0;
}

void IPlugProcessor::SetTimeInfo(const HostTimeInfo& timeInfo)
{
  mTimeInfo = timeInfo;
  // Relaxed ordering publishes only the tempo atomically and orders no other memory with the
  // store.
  mTempo.store(timeInfo.tempo, std::memory_order_relaxed);
}

int IPlugProcessor::NChannelsConnected(ERoute route) const
{
  return static_cast<int>(std::count_if(mChannels[route].begin(), mChannels[route].end(),
                                        [](const IChannelData& ch) { return ch.connected; }));
}

bool IPlugProcessor::IsChannelConnected(ERoute route, int idx) const
{
  return idx >= 0 && idx < MaxNChannels(route) && mChannels[route][idx].connected;
}

const std::string& IPlugProcessor::GetChannelLabel(ERoute route, int idx) const
{
  static const std::string empty;
  return (idx >= 0 && idx < MaxNChannels(route)) ? mChannels[route][idx].label : empty;
}

void IPlugProcessor::SetChannelLabel(ERoute route, int idx, const char* label)
{
  if (idx >= 0 && idx < MaxNChannels(route))
    mChannels[route][idx].label = label ? label : "";
}

bool IPlugProcessor::LegalIO(int nIn, int nOut) const
{
  auto sideMatches = [](const IOConfig& config, ERoute route, int n) {
    // A negative count means any count on that side, and a configuration with a wildcard bus
    // accepts any count.
    return n < 0 || config.ContainsWildcard(route) || config.GetTotalNChannels(route) == n;
  };
  return std::any_of(mIOConfigs.begin(), mIOConfigs.end(), [&](const IOConfig& config) {
    return sideMatches(config, kInput, nIn) && sideMatches(config, kOutput, nOut);
  });
}

void IPlugProcessor::SetBlockSize(int blockSize)
{
  // Sizes above kMaxBlockSize are clamped, while negative sizes and the current size change
  // nothing.
  blockSize = std::min(blockSize, kMaxBlockSize);
  if (blockSize < 0 || blockSize == mBlockSize)
    return;

  // Allocate everything first so that a failure leaves the old buffers intact.
  std::vector<std::vector<double>> fresh[2];
  try
  {
    for (ERoute route : {kInput, kOutput})
    {
      fresh[route].resize(mChannels[route].size());
      for (std::vector<double>& buffer : fresh[route])
        buffer.assign(static_cast<size_t>(blockSize), 0.0);
    }
  }
  catch (const std::bad_alloc&)
  {
    // On allocation failure the old buffers and mBlockSize stay as they were.
    return;
  }

  for (ERoute route : {kInput, kOutput})
  {
    for (size_t i = 0; i < mChannels[route].size(); ++i)
    {
      IChannelData& ch = mChannels[route][i];
      // swap hands the old buffers to fresh, which frees them on return. Host pointers are cleared
      // because blockData now points at the new scratch.
      ch.scratch.swap(fresh[route][i]);
      ch.blockData = ch.scratch.data();
      ch.hostDouble = nullptr;
      ch.hostFloat = nullptr;
    }
  }
  mBlockSize = blockSize;
}

void IPlugProcessor::SetChannelConnections(ERoute route, int idx, int n, bool connected)
{
  const int first = std::max(idx, 0);
  // The sum is taken in long long so that a large n cannot overflow int, and the range is clipped
  // to [0, MaxNChannels).
  const int last = static_cast<int>(std::min<long long>(static_cast<long long>(idx) + n, MaxNChannels(route)));
  for (int i = first; i < last; ++i)
  {
    IChannelData& ch = mChannels[route][i];
    ch.connected = connected;
    if (!connected)
    {
      // A disconnected channel reads as silence from its scratch buffer and forgets any host
      // array.
      std::fill(ch.scratch.begin(), ch.scratch.end(), 0.0);
      ch.blockData = ch.scratch.data();
      ch.hostDouble = nullptr;
      ch.hostFloat = nullptr;
    }
  }
}

void IPlugProcessor::LimitToStereoIO()
{
  SetChannelConnections(kInput, 2, MaxNChannels(kInput) - 2, false);
  SetChannelConnections(kOutput, 2, MaxNChannels(kOutput) - 2, true);
}

void IPlugProcessor::AttachBuffers(ERoute route, int idx, int n, double** hostArrays, int nFrames)
{
  Attach(route, idx, n, hostArrays, nullptr, nFrames);
}

void IPlugProcessor::AttachBuffers(ERoute route, int idx, int n, float** hostArrays, int nFrames)
{
  Attach(route, idx, n, nullptr, hostArrays, nFrames);
}

void IPlugProcessor::Attach(ERoute route, int idx, int n, double** doubleArrays, float** floatArrays, int nFrames)
{
  const int first = std::max(idx, 0);
  const int last = static_cast<int>(std::min<long long>(static_cast<long long>(idx) + n, MaxNChannels(route)));
  int next = 0; // host arrays are taken by connected channels only
  for (int i = first; i < last; ++i)
  {
    IChannelData& ch = mChannels[route][i];
    if (!ch.connected)
      continue;
    // Example: with channels 0 to 3 and channel 1 disconnected, host arrays 0, 1 and 2 go to
    // channels 0, 2 and 3.
    ch.hostDouble = doubleArrays ? doubleArrays[next] : nullptr;
    ch.hostFloat = floatArrays ? floatArrays[next] : nullptr;
    ++next;
  }
  // Only the first piece, at frame 0, is prepared here, and Process prepares the later pieces
  // itself.
  PrepareBlock(route, first, last, 0, std::min(nFrames, mBlockSize));
}

/** Points channels [first, last) at frames [startFrame, startFrame + nFrames)
 *  of their host arrays, converting 32-bit inputs into the scratch buffers.
 *  nFrames is at most the block size. */
void IPlugProcessor::PrepareBlock(ERoute route, int first, int last, int startFrame, int nFrames)
{
  for (int i = first; i < last; ++i)
  {
    IChannelData& ch = mChannels[route][i];
    // A double host array is used in place at the offset, with no copy.
    if (ch.connected && ch.hostDouble)
    {
      ch.blockData = ch.hostDouble + startFrame;
      continue;
    }
    ch.blockData = ch.scratch.data();
    // Only inputs need filling here, since float outputs are rendered into scratch and converted
    // in Process. A connected input without a host array reads zeros.
    if (route == kInput && ch.connected && nFrames > 0)
    {
      const float* in = ch.hostFloat ? ch.hostFloat + startFrame : nullptr;
      for (int s = 0; s < nFrames; ++s)
        ch.scratch[s] = in ? static_cast<double>(in[s]) : 0.0;
    }
  }
}

void IPlugProcessor::ProcessBuffers(float, int nFrames)
{
  Process(nFrames, false);
}

void IPlugProcessor::ProcessBuffers(double, int nFrames)
{
  Process(nFrames, false);
}

void IPlugProcessor::ProcessBuffersAccumulating(int nFrames)
{
  Process(nFrames, true);
}

void IPlugProcessor::Process(int nFrames, bool accumulate)
{
  if (mBlockSize <= 0)
  {
    // No scratch buffers yet: render silence rather than touch them.
    if (!accumulate)
    {
      for (IChannelData& ch : mChannels[kOutput])
      {
        for (int s = 0; s < nFrames; ++s)
        {
          if (ch.hostDouble)
            ch.hostDouble[s] = 0.0;
          if (ch.hostFloat)
            ch.hostFloat[s] = 0.0f;
        }
      }
    }
    Detach();
    return;
  }

  for (int done = 0; done < nFrames;)
  {
    // Example: 1000 frames with a block size of 512 run as 512 and then 488, and the second piece
    // is prepared at offset 512.
    const int n = std::min(nFrames - done, mBlockSize);
    if (done > 0)
    {
      PrepareBlock(kInput, 0, MaxNChannels(kInput), done, n);
      PrepareBlock(kOutput, 0, MaxNChannels(kOutput), done, n);
    }
    for (ERoute route : {kInput, kOutput})
    {
      // The pointer arrays are rebuilt for every piece because PrepareBlock moves blockData.
      for (int i = 0; i < MaxNChannels(route); ++i)
        mBlockArrays[route][i] = mChannels[route][i].blockData;
    }

    ProcessBlock(mBlockArrays[kInput].data(), mBlockArrays[kOutput].data(), n);

    for (const IChannelData& ch : mChannels[kOutput])
    {
      // ProcessBlock wrote double outputs directly, so only float outputs are converted from
      // scratch. When accumulating, they are added to the host's samples.
      if (!ch.hostFloat)
        continue;
      float* out = ch.hostFloat + done;
      if (accumulate)
      {
        for (int s = 0; s < n; ++s)
          out[s] += static_cast<float>(ch.scratch[s]);
      }
      else
      {
        for (int s = 0; s < n; ++s)
          out[s] = static_cast<float>(ch.scratch[s]);
      }
    }
    done += n;
  }
  Detach();
}

/** Host arrays are valid for one block only; forgetting them keeps a later
 *  block from touching them. */
void IPlugProcessor::Detach()
{
  for (ERoute route : {kInput, kOutput})
  {
    for (IChannelData& ch : mChannels[route])
    {
      ch.hostDouble = nullptr;
      ch.hostFloat = nullptr;
      // blockData falls back to scratch, so a later block without attached arrays processes into
      // the scratch buffers.
      ch.blockData = ch.scratch.data();
    }
  }
}

} // namespace iplug
