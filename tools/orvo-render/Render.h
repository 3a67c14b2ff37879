#pragma once

// What the tool does with a loaded plug-in: set parameters, play a MIDI file into an
// audio file, time the plug-in holding a chord, and hold notes while the editor shows.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace render
{

class AudioWriter;
class Host;
class MidiFile;
class Plugin;

/** Finds a parameter by index (all digits) or by name (exact, else ignoring case);
 *  throws HostError naming what was asked for when there is none. */
int FindParameter(Plugin& plugin, const std::string& nameOrIndex);

/** Sets a parameter the way a host's generic editor does: the text goes through
 *  effString2Parameter; when the plug-in does not take it, the text must be a number
 *  from 0 to 1, given to setParameter as the normalised value. Returns a line saying
 *  what was set and how. */
std::string ApplySetting(Plugin& plugin, const std::string& nameOrIndex, const std::string& value);

/** Progress on stderr: a line rewritten in place on a terminal, a line at the start and
 *  one at the end otherwise. */
class Progress
{
public:
  Progress(std::string what, double totalSeconds);
  void Update(double doneSeconds);
  void Finish(const std::string& summary);

private:
  std::string mWhat;
  double mTotal;
  bool mTerminal;
  int64_t mLastPrintMs = -1;
};

struct RenderResult
{
  int64_t frames = 0;
  float peak = 0.0f;
  int64_t nonFinite = 0; // samples that were NaN or infinite
};

/** Plays the whole song into the writer: its length in samples plus the tail. The
 *  plug-in must be open with rate and block size set; it is resumed and suspended
 *  here. */
RenderResult RenderSong(Plugin& plugin, Host& host, const MidiFile& song, double tailSeconds, AudioWriter& out,
                        Progress& progress);

/** Resumes the plug-in, starts the notes (velocity 100, channel 1) and processes
 *  `seconds` of audio with them held; the plug-in stays resumed and the notes held. */
void HoldNotes(Plugin& plugin, Host& host, const std::vector<int>& notes, double seconds);

/** "peak -3.2 dBFS", "silent", with a count of NaN or infinite samples if any. */
std::string DescribeLevel(float peak, int64_t nonFinite);

struct BenchResult
{
  double audioSeconds = 0.0;
  double processSeconds = 0.0; // wall time spent inside the plug-in's process calls
  /** CPU time of this thread inside the process calls: unlike the wall time, it leaves
   *  out the time other programs held the CPU, so it holds on a busy machine. */
  double processCpuSeconds = 0.0;
  int lowestNote = 0;
  int highestNote = 0;
  int channels = 1;
  float peak = 0.0f;
};

/** Holds `voices` notes spread over the keyboard (and over MIDI channels past 85) for
 *  `seconds` and times the process calls alone. */
BenchResult Bench(Plugin& plugin, Host& host, int voices, double seconds, Progress& progress);

/** Holds notes through the plug-in on a thread of its own, processing block after
 *  block at the pace of real time, as a DAW's audio thread does while its user looks
 *  at the editor. It starts with the object; destroying it stops the thread and
 *  suspends the plug-in. */
class LivePlayer
{
public:
  LivePlayer(Plugin& plugin, Host& host, std::vector<int> notes);
  ~LivePlayer();

  LivePlayer(const LivePlayer&) = delete;
  LivePlayer& operator=(const LivePlayer&) = delete;

private:
  void Run(const std::vector<int>& notes);

  Plugin& mPlugin;
  Host& mHost;
  std::atomic<bool> mStop{false};
  std::thread mThread;
};

} // namespace render
