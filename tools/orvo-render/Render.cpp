/*
 * Drives a loaded plug-in through whole runs: rendering a MIDI song to an audio writer, timing
 * many held notes, holding notes for a fixed time, and playing notes live on a paced thread. Each
 * run resumes the plug-in. Then, for each block, it moves the Host's transport to the block's
 * first sample, hands over the block's MIDI as one VstEvents record built by EventList, and
 * processes into Buffers whose inputs stay silent. RenderSong, Bench and the LivePlayer destructor
 * suspend the plug-in again. Parameter lookup and setting, a progress line on stderr and a level
 * description serve the command line around these runs.
 */
#include "Render.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "AudioWriter.h"
#include "MidiFile.h"
#include "PluginHost.h"
#include "Text.h"

namespace render
{

namespace
{

using Clock = std::chrono::steady_clock;

/** The plug-in's input and output channels for one block, inputs silent. */
class Buffers
{
public:
  // Holds one zeroed vector per channel, sized to the block. The pointer arrays are taken after
  // the vectors are built, and the vectors never grow afterwards, so the pointers stay valid for
  // the object's life.
  Buffers(const AEffect& effect, int frames)
  : mIn(static_cast<size_t>(effect.numInputs), std::vector<float>(static_cast<size_t>(frames), 0.0f))
  , mOut(static_cast<size_t>(effect.numOutputs), std::vector<float>(static_cast<size_t>(frames), 0.0f))
  {
    for (auto& channel : mIn)
      mInPtrs.push_back(channel.data());
    for (auto& channel : mOut)
      mOutPtrs.push_back(channel.data());
    // Never hand the plug-in a null array, even with no channels on a side.
    mInPtrs.push_back(nullptr);
    mOutPtrs.push_back(nullptr);
  }

  float** In() { return mInPtrs.data(); }
  float** Out() { return mOutPtrs.data(); }
  const float* const* OutConst() const { return mOutPtrs.data(); }
  int Outputs() const { return static_cast<int>(mOut.size()); }

  /** Adds the block's samples to the level statistics. */
  void Measure(int frames, float& peak, int64_t& nonFinite) const
  {
    // Only the first frames samples of each channel count, so a short last block does not rescan
    // older samples. NaN and infinite samples are counted and kept out of the peak.
    for (const auto& channel : mOut)
    {
      for (int i = 0; i < frames; ++i)
      {
        const float x = channel[static_cast<size_t>(i)];
        if (!std::isfinite(x))
          ++nonFinite;
        else
          peak = std::max(peak, std::fabs(x));
      }
    }
  }

private:
  std::vector<std::vector<float>> mIn, mOut;
  std::vector<float*> mInPtrs, mOutPtrs;
};

/** The events of one block, laid out as a VstEvents record that points at them. */
class EventList
{
public:
  void Clear()
  {
    mMidi.clear();
    mSysEx.clear();
    mOrder.clear();
  }

  void Add(const MidiEvent& event, int deltaFrames)
  {
    if (event.IsSysEx())
    {
      // A sysex event points into the MidiEvent's own bytes, so that event must outlive the record
      // handed to the plug-in.
      VstMidiSysexEvent sysex{};
      sysex.type = kVstSysExType;
      sysex.byteSize = sizeof(VstMidiSysexEvent);
      sysex.deltaFrames = deltaFrames;
      sysex.dumpBytes = static_cast<VstInt32>(event.bytes.size());
      sysex.sysexDump = reinterpret_cast<char*>(const_cast<uint8_t*>(event.bytes.data()));
      mSysEx.push_back(sysex);
      // mOrder records which vector each event went to, so that Build can interleave the two back
      // in arrival order.
      mOrder.push_back(true);
      return;
    }
    VstMidiEvent midi{};
    midi.type = kVstMidiType;
    midi.byteSize = sizeof(VstMidiEvent);
    midi.deltaFrames = deltaFrames;
    // At most three bytes are copied; a shorter message leaves the rest zero.
    for (size_t i = 0; i < event.bytes.size() && i < 3; ++i)
      midi.midiData[i] = static_cast<char>(event.bytes[i]);
    mMidi.push_back(midi);
    mOrder.push_back(false);
  }

  bool Empty() const { return mMidi.empty() && mSysEx.empty(); }

  /** The record to hand over; valid until the next Clear or Add. */
  VstEvents* Build()
  {
    const size_t count = mOrder.size();
    // The size is the header up to the events array plus room for at least two pointers, so even
    // an empty or one-event list yields a full-sized record. Storing whole VstIntPtr words gives
    // the record pointer alignment.
    const size_t bytes = offsetof(VstEvents, events) + std::max<size_t>(count, 2) * sizeof(VstEvent*);
    mStorage.assign((bytes + sizeof(VstIntPtr) - 1) / sizeof(VstIntPtr), 0);
    auto* events = reinterpret_cast<VstEvents*>(mStorage.data());
    events->numEvents = static_cast<VstInt32>(count);
    size_t midi = 0, sysex = 0;
    for (size_t i = 0; i < count; ++i)
    {
      // Pointers are taken only here, after all pushes, because growing mMidi or mSysEx would move
      // their earlier elements.
      events->events[i] = mOrder[i] ? reinterpret_cast<VstEvent*>(&mSysEx[sysex++])
                                    : reinterpret_cast<VstEvent*>(&mMidi[midi++]);
    }
    return events;
  }

private:
  std::vector<VstMidiEvent> mMidi;
  std::vector<VstMidiSysexEvent> mSysEx;
  std::vector<bool> mOrder; // per event in arrival order: true for a sysex
  std::vector<VstIntPtr> mStorage; // the VstEvents record, in words for its alignment
};

// A peak of 0.5 gives about -6.0 dBFS and 1.0 gives 0; a zero peak gives minus infinity.
double Decibels(float peak) { return peak > 0.0f ? 20.0 * std::log10(peak) : -INFINITY; }

} // namespace

int FindParameter(Plugin& plugin, const std::string& nameOrIndex)
{
  const int count = plugin.Effect().numParams;
  // A string of digits alone is an index, so "007" means 7, and from_chars fails on a number too
  // large for int. Anything else, including an empty string, is looked up among the trimmed
  // parameter names.
  if (!nameOrIndex.empty() && std::all_of(nameOrIndex.begin(), nameOrIndex.end(), ::isdigit))
  {
    int index = -1;
    const auto [end, error] = std::from_chars(nameOrIndex.data(), nameOrIndex.data() + nameOrIndex.size(), index);
    if (error != std::errc{} || index >= count)
      throw HostError("no parameter with index " + nameOrIndex + " (the plug-in has " + std::to_string(count) +
                      ", from 0)");
    return index;
  }
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i)
    names.push_back(Trim(plugin.ParamName(i)));
  const int found = FindName(names, nameOrIndex);
  if (found >= 0)
    return found;
  throw HostError("the plug-in has no parameter named \"" + nameOrIndex + "\" (orvo-render info lists them)");
}

std::string ApplySetting(Plugin& plugin, const std::string& nameOrIndex, const std::string& value)
{
  const int index = FindParameter(plugin, nameOrIndex);
  const std::string name = Trim(plugin.ParamName(index));
  std::string how;
  // The plug-in's own text parsing is tried first, so units such as Hz or dB can be given. Only
  // when the plug-in declines must the whole value parse as a number from 0 to 1; "0.5x" and NaN
  // are refused.
  if (plugin.SetParameterText(index, value))
    how = "as text";
  else
  {
    double normalised = NAN;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), normalised);
    if (error != std::errc{} || end != value.data() + value.size() || !(normalised >= 0.0 && normalised <= 1.0))
      throw HostError("the plug-in takes no text for " + name + "; give a normalised value from 0 to 1, not \"" +
                      value + "\"");
    plugin.SetParameter(index, static_cast<float>(normalised));
    how = "normalised";
  }
  // The report reads the display back from the plug-in, so it shows what the plug-in made of the
  // value.
  std::string label = Trim(plugin.ParamLabel(index));
  return name + " (" + std::to_string(index) + ") = " + value + " " + how + ", now " +
         Trim(plugin.ParamDisplay(index)) + (label.empty() ? "" : " " + label);
}

// --- Progress ---

Progress::Progress(std::string what, double totalSeconds)
: mWhat(std::move(what))
, mTotal(totalSeconds)
, mTerminal(isatty(STDERR_FILENO))
{
  // When stderr is not a terminal, a single start line is written and Update writes nothing.
  if (!mTerminal)
    std::fprintf(stderr, "orvo-render: %s (%.1f s of audio)...\n", mWhat.c_str(), mTotal);
}

void Progress::Update(double doneSeconds)
{
  if (!mTerminal)
    return;
  const int64_t now =
    std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
  // Prints at most every 200 ms, and at once while mLastPrintMs is still negative; the carriage
  // return rewrites the line in place.
  if (mLastPrintMs >= 0 && now - mLastPrintMs < 200)
    return;
  mLastPrintMs = now;
  std::fprintf(stderr, "\rorvo-render: %s: %.1f of %.1f s (%3.0f%%)", mWhat.c_str(), doneSeconds, mTotal,
               mTotal > 0 ? 100.0 * doneSeconds / mTotal : 100.0);
  std::fflush(stderr);
}

void Progress::Finish(const std::string& summary)
{
  // The escape sequence erases the progress line before the summary is printed.
  if (mTerminal)
    std::fprintf(stderr, "\r\033[K");
  std::fprintf(stderr, "orvo-render: %s\n", summary.c_str());
}

// --- Rendering ---

RenderResult RenderSong(Plugin& plugin, Host& host, const MidiFile& song, double tailSeconds, AudioWriter& out,
                        Progress& progress)
{
  const int rate = host.SampleRate();
  const int block = host.BlockSize();
  // The run lasts the song plus the tail, in whole samples. A 10 s song with a 2 s tail at 44100
  // Hz gives 529200 samples: 1033 full blocks of 512 and a last block of 304.
  const int64_t total = song.LengthSamples(rate) + static_cast<int64_t>(std::llround(tailSeconds * rate));
  const std::vector<MidiEvent>& events = song.Events();
  std::vector<int64_t> eventSample(events.size());
  for (size_t i = 0; i < events.size(); ++i)
    eventSample[i] = song.TickToSample(events[i].tick, rate);

  Buffers buffers(plugin.Effect(), block);
  EventList list;
  RenderResult result;
  host.SetSong(&song);
  host.SetPosition(0);
  plugin.Resume();
  size_t next = 0;
  for (int64_t start = 0; start < total; start += block)
  {
    const int frames = static_cast<int>(std::min<int64_t>(block, total - start));
    list.Clear();
    // Each event goes into the block that holds its sample, and its offset from the block start
    // becomes deltaFrames. The scan stops at the first later event, so events are taken in the
    // song's stored order.
    while (next < events.size() && eventSample[next] < start + frames)
    {
      list.Add(events[next], static_cast<int>(eventSample[next] - start));
      ++next;
    }
    // The position is set before events and processing, so a time query during this block sees the
    // block's first sample.
    host.SetPosition(start);
    if (!list.Empty())
      plugin.SendEvents(list.Build());
    plugin.Process(buffers.In(), buffers.Out(), frames);
    buffers.Measure(frames, result.peak, result.nonFinite);
    // Only the frames just processed are written, so the output holds exactly total frames.
    out.Write(buffers.OutConst(), frames);
    result.frames += frames;
    progress.Update(static_cast<double>(start + frames) / rate);
  }
  plugin.Suspend();
  return result;
}

namespace
{

double ThreadCpuSeconds()
{
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

} // namespace

BenchResult Bench(Plugin& plugin, Host& host, int voices, double seconds, Progress& progress)
{
  constexpr int kLowest = 24, kKeys = 85; // C1 to C8
  const int rate = host.SampleRate();
  const int block = host.BlockSize();
  const int64_t total = std::llround(seconds * rate);

  BenchResult result;
  result.audioSeconds = static_cast<double>(total) / rate;
  result.lowestNote = 127;
  // The number of channels is voices divided by 85, rounded up: 90 voices need two channels, 85
  // notes on the first and 5 on the second.
  result.channels = (voices + kKeys - 1) / kKeys;
  std::vector<MidiEvent> notes;
  for (int i = 0; i < voices; ++i)
  {
    // Each channel takes up to 85 notes, spread evenly from C1 to C8.
    const int channel = i / kKeys;
    const int onChannel = std::min(kKeys, voices - channel * kKeys);
    const int slot = i % kKeys;
    // Notes on a channel are spaced over the 84 semitones from 24 to 108, with rounding: three
    // voices give 24, 66 and 108, and a single voice plays 60.
    const int note = onChannel > 1 ? kLowest + (slot * (kKeys - 1) + (onChannel - 1) / 2) / (onChannel - 1)
                                   : 60;
    result.lowestNote = std::min(result.lowestNote, note);
    result.highestNote = std::max(result.highestNote, note);
    MidiEvent on;
    on.bytes = {static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(note), 100};
    notes.push_back(on);
  }

  Buffers buffers(plugin.Effect(), block);
  EventList list;
  int64_t nonFinite = 0;
  Clock::duration busy{};
  host.SetSong(nullptr);
  host.SetPosition(0);
  plugin.Resume();
  for (int64_t start = 0; start < total; start += block)
  {
    const int frames = static_cast<int>(std::min<int64_t>(block, total - start));
    host.SetPosition(start);
    // All notes start together in the first block and are never released, so every later block
    // runs the full voice count.
    if (start == 0)
    {
      for (const MidiEvent& note : notes)
        list.Add(note, 0);
      plugin.SendEvents(list.Build());
    }
    const auto begin = Clock::now();
    // Thread CPU time counts only the work done on this thread, while busy measures wall-clock
    // time around the same call, waiting included.
    const double cpuBegin = ThreadCpuSeconds();
    plugin.Process(buffers.In(), buffers.Out(), frames);
    result.processCpuSeconds += ThreadCpuSeconds() - cpuBegin;
    busy += Clock::now() - begin;
    buffers.Measure(frames, result.peak, nonFinite);
    progress.Update(static_cast<double>(start + frames) / rate);
  }
  plugin.Suspend();
  result.processSeconds = std::chrono::duration<double>(busy).count();
  return result;
}

void HoldNotes(Plugin& plugin, Host& host, const std::vector<int>& notes, double seconds)
{
  const int block = host.BlockSize();
  const int64_t total = std::llround(seconds * host.SampleRate());
  Buffers buffers(plugin.Effect(), block);
  EventList list;
  for (int note : notes)
  {
    MidiEvent on;
    on.bytes = {0x90, static_cast<uint8_t>(note), 100};
    list.Add(on, 0);
  }
  host.SetSong(nullptr);
  plugin.Resume();
  for (int64_t start = 0; start < total; start += block)
  {
    host.SetPosition(start);
    // The chord is built once and sent only with the first block; the notes stay held for the
    // whole run.
    if (start == 0 && !list.Empty())
      plugin.SendEvents(list.Build());
    plugin.Process(buffers.In(), buffers.Out(), static_cast<int>(std::min<int64_t>(block, total - start)));
  }
}

LivePlayer::LivePlayer(Plugin& plugin, Host& host, std::vector<int> notes)
: mPlugin(plugin)
, mHost(host)
{
  host.SetSong(nullptr);
  plugin.Resume();
  // The plug-in is resumed before the thread starts, so the first Process meets a running plug-in;
  // the note list is moved into the thread's lambda.
  mThread = std::thread([this, notes = std::move(notes)] { Run(notes); });
}

LivePlayer::~LivePlayer()
{
  mStop = true;
  // join waits for the block in progress to finish, so Suspend never overlaps Process.
  mThread.join();
  mPlugin.Suspend();
}

void LivePlayer::Run(const std::vector<int>& notes)
{
  pthread_setname_np(pthread_self(), "orvo-audio");
  const int block = mHost.BlockSize();
  // One block's worth of time: 512 frames at 48000 Hz is about 10.7 ms.
  const auto period = std::chrono::duration_cast<Clock::duration>(
    std::chrono::duration<double>(static_cast<double>(block) / mHost.SampleRate()));
  Buffers buffers(mPlugin.Effect(), block);
  EventList list;
  for (int note : notes)
  {
    MidiEvent on;
    on.bytes = {0x90, static_cast<uint8_t>(note), 100};
    list.Add(on, 0);
  }
  int64_t position = 0;
  Clock::time_point deadline = Clock::now();
  while (!mStop)
  {
    mHost.SetPosition(position);
    if (position == 0 && !list.Empty())
      mPlugin.SendEvents(list.Build());
    // Always a full block; the loop runs until the destructor raises mStop.
    mPlugin.Process(buffers.In(), buffers.Out(), block);
    position += block;
    // The next block is due one block's time later; a thread that fell behind starts
    // afresh rather than catching up in a burst.
    deadline += period;
    const Clock::time_point now = Clock::now();
    if (deadline < now)
      deadline = now;
    std::this_thread::sleep_until(deadline);
  }
}

std::string DescribeLevel(float peak, int64_t nonFinite)
{
  char text[96];
  // A zero peak reads as silent; any non-finite count is still appended after it.
  if (peak <= 0.0f)
    std::snprintf(text, sizeof text, "silent");
  else
    std::snprintf(text, sizeof text, "peak %.1f dBFS", Decibels(peak));
  std::string description = text;
  if (nonFinite > 0)
    description += ", " + std::to_string(nonFinite) + " samples NaN or infinite";
  return description;
}

} // namespace render
