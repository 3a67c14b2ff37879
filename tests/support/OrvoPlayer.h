#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Orvo.h"

/** A headless Orvo that plays timed MIDI and returns what it rendered, for tests that
 *  read as "play this, expect that". */
class OrvoPlayer
{
public:
  struct Event
  {
    int64_t frame; // host sample at which the message arrives
    iplug::IMidiMsg msg;
  };

  struct Audio
  {
    std::vector<double> left, right;
    size_t Size() const { return left.size(); }
  };

  explicit OrvoPlayer(double sampleRate = 44100.0, int blockSize = 512)
  : plug(std::make_unique<Orvo>(iplug::InstanceInfo{}))
  {
    Reset(sampleRate, blockSize);
  }

  void Reset(double sampleRate, int blockSize)
  {
    plug->SetSampleRate(sampleRate);
    plug->SetBlockSize(blockSize);
    plug->OnReset();
    mBlockSize = blockSize;
  }

  /** Sets a parameter by its index, as the host does (normalised in, dispatched). */
  void Set(int paramIdx, double plainValue)
  {
    iplug::IParam* param = plug->GetParam(paramIdx);
    param->Set(plainValue);
    plug->OnParamChange(paramIdx, iplug::kHost, -1);
  }

  /** The index of the first parameter with that name; throws when there is none. */
  int Index(const std::string& name) const
  {
    for (int i = 0; i < plug->NParams(); ++i)
    {
      if (name == plug->GetParam(i)->GetName())
        return i;
    }
    throw std::invalid_argument("no parameter " + name);
  }
  void Set(const std::string& name, double plainValue) { Set(Index(name), plainValue); }

  /** A new plug-in starts on its first preset ("!initial": the parameter defaults and
   *  four modulation assignments). This takes the preset list and the assignments away,
   *  for tests that start from the bare defaults. */
  void RemoveStartPreset()
  {
    plug->EmptyPresets();
    plug->SetCurrentPresetIdx(0);
    plug->modManager->DelFlagModAll();
    plug->modManager->ProcessModDelete();
  }

  static iplug::IMidiMsg NoteOn(int note, int velocity = 100) { return {0, 0x90, uint8_t(note), uint8_t(velocity)}; }
  static iplug::IMidiMsg NoteOff(int note) { return {0, 0x80, uint8_t(note), 0}; }
  static iplug::IMidiMsg CC(int controller, int value) { return {0, 0xB0, uint8_t(controller), uint8_t(value)}; }

  /** Renders nFrames host samples in blocks of the block size (or of the sizes the
   *  callback gives), delivering each event in the block that contains it. */
  Audio Render(int64_t nFrames, std::vector<Event> events = {}, const std::vector<int>& blockSizes = {})
  {
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.frame < b.frame; });
    Audio audio;
    audio.left.resize(static_cast<size_t>(nFrames));
    audio.right.resize(static_cast<size_t>(nFrames));
    size_t next = 0;
    size_t sizeIdx = 0;
    for (int64_t pos = 0; pos < nFrames;)
    {
      int block = blockSizes.empty() ? mBlockSize : blockSizes[sizeIdx++ % blockSizes.size()];
      block = static_cast<int>(std::min<int64_t>(block, nFrames - pos));
      for (; next < events.size() && events[next].frame < pos + block; ++next)
      {
        iplug::IMidiMsg msg = events[next].msg;
        msg.offset = static_cast<int>(std::max<int64_t>(events[next].frame - pos, 0));
        plug->ProcessMidiMsg(msg);
      }
      double* outputs[2] = {audio.left.data() + pos, audio.right.data() + pos};
      plug->ProcessBlock(nullptr, outputs, block);
      mRendered += block;
      pos += block;
    }
    return audio;
  }

  // --- Measurements ---

  static double Peak(const std::vector<double>& x, size_t from = 0, size_t to = SIZE_MAX)
  {
    double peak = 0.0;
    for (size_t i = from; i < std::min(to, x.size()); ++i)
      peak = std::max(peak, std::fabs(x[i]));
    return peak;
  }

  static double Rms(const std::vector<double>& x, size_t from = 0, size_t to = SIZE_MAX)
  {
    double sum = 0.0;
    size_t n = 0;
    for (size_t i = from; i < std::min(to, x.size()); ++i, ++n)
      sum += x[i] * x[i];
    return n ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
  }

  /** Frequency from rising zero crossings, interpolated, over [from, to). */
  static double Frequency(const std::vector<double>& x, double sampleRate, size_t from = 0, size_t to = SIZE_MAX)
  {
    to = std::min(to, x.size());
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = std::max<size_t>(from, 1); i < to; ++i)
    {
      if (x[i - 1] < 0.0 && x[i] >= 0.0)
      {
        const double t = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
        if (first < 0.0)
          first = t;
        last = t;
        ++crossings;
      }
    }
    return crossings > 1 ? (crossings - 1) * sampleRate / (last - first) : 0.0;
  }

  /** The largest step between neighbouring samples: clicks show up as jumps. */
  static double MaxStep(const std::vector<double>& x, size_t from = 0, size_t to = SIZE_MAX)
  {
    double step = 0.0;
    for (size_t i = std::max<size_t>(from, 1); i < std::min(to, x.size()); ++i)
      step = std::max(step, std::fabs(x[i] - x[i - 1]));
    return step;
  }

  static bool IsSilent(const std::vector<double>& x, size_t from = 0, size_t to = SIZE_MAX)
  {
    for (size_t i = from; i < std::min(to, x.size()); ++i)
    {
      if (x[i] != 0.0)
        return false;
    }
    return true;
  }

  std::unique_ptr<Orvo> plug;

private:
  int mBlockSize = 512;
  int64_t mRendered = 0;
};
