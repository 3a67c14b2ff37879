/*
 * Runs checks on a plug-in loaded through Library and Instance, and records each result with
 * Report::Check or Report::Skip plus a detail text. Each check builds its own library and
 * instances, drives them with notes, parameter changes, state chunks and dispatcher calls, then
 * tests the audio for non-finite samples, pitch, silence, level or cost. Shared helpers pick block
 * sizes, play a held A4 or random notes, build random Orvo states, and run loops on Background
 * threads that touch the same instance by reference. A Background must be destroyed, and so
 * joined, before the instance it uses, which the scopes here guarantee. The real-time check reads
 * counts from the preloaded rtcheck library, taking them before and after each scenario.
 */
#include "Battery.h"

#include <dirent.h>
#include <dlfcn.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#include "Analysis.h"
#include "CheckUtil.h"
#include "CPresetManager.h"
#include "IPlugByteChunk.h"
#include "OrvoPreset.h"
#include "RtCheck.h"
#include "ValidatorHost.h"

namespace validate
{

namespace
{

using Clock = std::chrono::steady_clock;

constexpr double kSilence = 1e-10; // -200 dBFS
// MIDI note 69 is A4, the note the pitch check compares against 440 Hz.
constexpr int kA4 = 69;

// Bytes currently handed out by the C allocator, as mallinfo2 reports them.
size_t HeapInUse() { return mallinfo2().uordblks; }

/** Block sizes for a render: one size, or (0) random sizes up to the largest. */
class BlockPlan
{
public:
  // The seed makes a run of random sizes repeatable.
  BlockPlan(int size, int largest, uint32_t seed)
  : mSize(size)
  , mLargest(largest)
  , mRng(seed)
  {
  }
  // A size of 0 means each call draws uniformly from 1 to mLargest. Largest is then the buffer
  // size the host must announce up front.
  int operator()() { return mSize > 0 ? mSize : std::uniform_int_distribution<int>(1, mLargest)(mRng); }
  int Largest() const { return mSize > 0 ? mSize : mLargest; }
  std::string Name() const { return mSize > 0 ? Format("blocks of %d", mSize) : Format("random blocks up to %d", mLargest); }

private:
  int mSize;
  int mLargest;
  std::mt19937 mRng;
};

bool IsOrvo(const Instance& plug) { return plug.Effect()->uniqueID == render::kOrvoUniqueId; }

std::string ParamName(Instance& plug, int index)
{
  // The name buffer is zeroed, and its last byte is forced to zero after the call, so a name
  // written with no terminator still yields a bounded string.
  char text[512] = {};
  plug.Dispatch(effGetParamName, index, 0, text);
  text[sizeof(text) - 1] = '\0';
  return text;
}

// Returns the first parameter whose name matches, or -1. Each call dispatches effGetParamName for
// every index up to the match.
int FindParam(Instance& plug, const std::string& name)
{
  for (int i = 0; i < plug.NumParams(); ++i)
  {
    if (ParamName(plug, i) == name)
      return i;
  }
  return -1;
}

/** A finite value in [0, 1], now and then one of the ends. */
float RandomNormalised(std::mt19937& rng)
{
  const uint32_t r = rng();
  // One draw in 16 picks an end, using bit 8 of the same draw to choose between 1 and 0. Otherwise
  // a further draw gives a uniform value.
  if (r % 16 == 0)
    return (r >> 8) % 2 ? 1.f : 0.f;
  return std::uniform_real_distribution<float>(0.f, 1.f)(rng);
}

void RandomParameters(Instance& plug, std::mt19937& rng)
{
  for (int i = 0; i < plug.NumParams(); ++i)
  {
    // Each parameter is changed with even odds and otherwise keeps its value.
    if (rng() % 2)
      plug.Effect()->setParameter(plug.Effect(), i, RandomNormalised(rng));
  }
}

// --- Orvo's presets, as a host restoring projects made with them would load them ---

std::vector<std::string> OrvoPresetFiles()
{
  std::vector<std::string> files;
  std::error_code error;
  const std::string folder = render::OrvoPresetFolder();
  // An error from the iterator ends the walk quietly, so a missing folder gives an empty list.
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
  {
    if (it->path().extension() == CPresetManager::kExtension)
      files.push_back(it->path().string());
  }
  // Sorting makes the file picked by a given random draw independent of the order the directory
  // lists its entries.
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> Lines(const std::string& text)
{
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

/** A preset file's state with its modulation assignments replaced by random ones, as
 *  a state chunk with the host header; empty when there is no preset to read. */
std::vector<uint8_t> RandomOrvoState(std::mt19937& rng)
{
  const std::vector<std::string> files = OrvoPresetFiles();
  std::string text;
  // An empty result here tells callers to fall back to other ways of changing the state.
  if (files.empty() || !CPresetManager::ReadPresetFile(files[rng() % files.size()], text))
    return {};

  // Skip the file's own groups: version, reserved, count, then per group three lines
  // and eight per slot.
  const std::vector<std::string> lines = Lines(text);
  size_t pos = 3;
  const long groups = lines.size() > 2 ? std::strtol(lines[2].c_str(), nullptr, 10) : 0;
  for (long g = 0; g < groups && pos + 2 < lines.size(); ++g)
    pos += 3 + 8 * static_cast<size_t>(std::max(0L, std::strtol(lines[pos + 2].c_str(), nullptr, 10)));

  std::ostringstream out;
  // Writes 0 to 11 new groups in the same layout as the skipped ones: three group lines, then
  // eight lines per slot (four whole numbers, three reals with 15 decimals, one more whole
  // number), with 1 to 4 slots a group.
  const int newGroups = static_cast<int>(rng() % 12);
  // The file's first line is kept, with a fixed line used when the file has none, and the next
  // line is written as 0.
  out << (lines.empty() ? "20004" : lines[0]) << "\n0\n" << newGroups << "\n";
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int g = 0; g < newGroups; ++g)
  {
    const int slots = 1 + static_cast<int>(rng() % 4);
    out << rng() % 146 << "\n" << rng() % 2 << "\n" << slots << "\n";
    for (int s = 0; s < slots; ++s)
    {
      out << rng() % 24 << "\n" << rng() % 2 << "\n" << rng() % 2 << "\n" << rng() % 8 << "\n";
      out << Format("%.15f\n%.15f\n%.15f\n", unit(rng), unit(rng), unit(rng)) << rng() % 2 << "\n";
    }
  }
  // Copies the rest of the file after the skipped groups unchanged. min keeps the start at the end
  // when the group counts led past the last line.
  for (size_t i = std::min(pos, lines.size()); i < lines.size(); ++i)
    out << lines[i] << "\n";

  // The header's magic and version come first, then the preset text converted to chunk form under
  // the given name.
  iplug::IByteChunk chunk;
  chunk.Put(&iplug::kHostChunkMagic);
  chunk.Put(&iplug::kHostChunkVersion);
  CPresetManager::PresetTextToChunk(out.str(), "Validator/Random", chunk);
  return std::vector<uint8_t>(chunk.GetData(), chunk.GetData() + chunk.Size());
}

// --- Playing ---

struct HeldNote
{
  Channels audio;
  // The frame at which the note-off takes effect, counted from the start of the render.
  int64_t releaseFrame = 0;
  int64_t silentFrom = -1; // first frame of the silence that lasted, -1 if none came
};

/** Holds A4 for holdSeconds, releases it and plays on until silenceSeconds of
 *  silence (below -200 dBFS) have passed, or maxTailSeconds. */
HeldNote PlayHeldNote(Instance& plug, int rate, BlockPlan& plan, double holdSeconds, double maxTailSeconds,
                      double silenceSeconds)
{
  HeldNote result;
  // Example: hold 0.5 s at 44100 Hz puts the release at frame 22050. A 20 s tail gives maxFrames
  // 904050, and 0.25 s of silence is 11025 frames.
  result.releaseFrame = static_cast<int64_t>(holdSeconds * rate);
  const int64_t maxFrames = result.releaseFrame + static_cast<int64_t>(maxTailSeconds * rate);
  const int64_t silenceFrames = static_cast<int64_t>(silenceSeconds * rate);
  result.audio.assign(static_cast<size_t>(plug.NumOutputs()), {});
  Channels block(static_cast<size_t>(plug.NumOutputs()));
  std::vector<VstMidiEvent> events;
  int64_t quietSince = -1;
  for (int64_t pos = 0; pos < maxFrames;)
  {
    const int n = plan();
    events.clear();
    if (pos == 0)
      events.push_back(MidiEvent(0, 0x90, kA4, 100));
    // The note-off goes in the block that contains releaseFrame, at its offset inside it. With
    // blocks of 512, the block starting at 22016 carries it at offset 34.
    if (pos <= result.releaseFrame && result.releaseFrame < pos + n)
      events.push_back(MidiEvent(static_cast<int>(result.releaseFrame - pos), 0x80, kA4, 0));
    // Block sizes vary under a random plan, so the buffers are resized for every block.
    for (auto& channel : block)
      channel.resize(static_cast<size_t>(n));
    plug.ProcessBlock(events, block, n);
    for (size_t c = 0; c < block.size(); ++c)
      result.audio[c].insert(result.audio[c].end(), block[c].begin(), block[c].end());
    for (int i = 0; i < n; ++i)
    {
      // A frame counts as quiet only after the release and only if every channel is within
      // kSilence. Silence while the note is held never ends the run, and any louder frame restarts
      // the count.
      bool quiet = pos + i > result.releaseFrame;
      for (const auto& channel : block)
        quiet = quiet && std::fabs(channel[static_cast<size_t>(i)]) <= kSilence;
      if (!quiet)
        quietSince = -1;
      else if (quietSince < 0)
        quietSince = pos + i;
    }
    pos += n;
    // Tested once per block, so playing may run a little past silenceFrames. If maxFrames comes
    // first, silentFrom stays -1.
    if (quietSince >= 0 && pos - quietSince >= silenceFrames)
    {
      result.silentFrom = quietSince;
      break;
    }
  }
  return result;
}

// Analyses only the window from from to to seconds. The result is empty when the analysis finds no
// fundamental.
std::optional<double> Fundamental(const Channels& audio, int rate, double from, double to)
{
  render::AudioData data;
  data.rate = rate;
  data.channels = audio;
  render::NoteWindow window;
  window.start = from;
  window.end = to;
  return render::Analyse(data, window).fundamentalHz;
}

/** Random note-ons and note-offs for one block, at most maxEvents. */
std::vector<VstMidiEvent> RandomNotes(std::mt19937& rng, int frames, int maxEvents)
{
  std::vector<VstMidiEvent> events;
  // From 0 to maxEvents events, on notes 24 to 107 at any offset in the block. Note-offs carry
  // velocity 0 and note-ons 1 to 127.
  const int n = static_cast<int>(rng() % static_cast<uint32_t>(maxEvents + 1));
  for (int i = 0; i < n; ++i)
  {
    const auto note = static_cast<uint8_t>(24 + rng() % 84);
    const bool on = rng() % 2;
    events.push_back(MidiEvent(static_cast<int>(rng() % static_cast<uint32_t>(frames)), on ? 0x90 : 0x80, note,
                               on ? static_cast<uint8_t>(1 + rng() % 127) : 0));
  }
  // Sorted by offset so the block's events are in time order. Events at the same frame keep no set
  // order.
  std::sort(events.begin(), events.end(),
            [](const VstMidiEvent& a, const VstMidiEvent& b) { return a.deltaFrames < b.deltaFrames; });
  return events;
}

/** Plays blocks of random notes until stop says so; returns the count of samples
 *  that were not finite. */
template <typename Stop>
int64_t PlayRandomNotes(Instance& plug, std::mt19937& rng, int frames, int maxEvents, Stop&& stop)
{
  // One buffer is reused for every block. stop is asked with the block index before each block, so
  // b >= 50 plays exactly 50 blocks.
  Channels block(static_cast<size_t>(plug.NumOutputs()), std::vector<float>(static_cast<size_t>(frames)));
  int64_t bad = 0;
  for (int b = 0; !stop(b); ++b)
  {
    plug.ProcessBlock(RandomNotes(rng, frames, maxEvents), block, frames);
    bad += NonFinite(block);
  }
  return bad;
}

/** Runs fn on a thread of its own until the object goes. */
class Background
{
public:
  // mStop is declared before mThread, so it is built before the thread starts reading it. The flag
  // is tested only between calls of fn, so stopping waits for the current call to end.
  template <typename Fn>
  explicit Background(Fn fn)
  : mThread([this, fn]() mutable {
    while (!mStop.load())
      fn();
  })
  {
  }
  // Joining in the destructor means a Background declared after the objects it uses stops before
  // they are destroyed.
  ~Background() { Stop(); }
  void Stop()
  {
    // Calling Stop again is harmless: the second join is skipped because the thread is no longer
    // joinable.
    mStop = true;
    if (mThread.joinable())
      mThread.join();
  }

private:
  std::atomic<bool> mStop{false};
  std::thread mThread;
};

void SleepMicros(int us) { std::this_thread::sleep_for(std::chrono::microseconds(us)); }

std::string DescribeSite(const ORtSite& site)
{
  // Indexed by ORtKind, so the order must follow the enum.
  static const char* const kKinds[] = {"allocation", "free", "lock", "file/console call", "try-lock"};
  Dl_info info{};
  std::string where = Format("%p", site.caller);
  // With dladdr's help the site reads as object file plus offset from its load base, and the
  // symbol when one is known. Otherwise it stays a bare address.
  if (dladdr(site.caller, &info) && info.dli_fname)
  {
    const char* file = std::strrchr(info.dli_fname, '/');
    where = Format("%s+0x%lx", file ? file + 1 : info.dli_fname,
                   static_cast<unsigned long>(static_cast<const char*>(site.caller) -
                                              static_cast<const char*>(info.dli_fbase)));
    if (info.dli_sname)
      where += std::string(" (") + info.dli_sname + ")";
  }
  return std::string(kKinds[site.kind]) + " from " + where;
}

} // namespace

// --- Lifecycle ---

void CheckLifecycle(const Options& options, Report& report)
{
  const int cycles = 100;
  const int together = 8;
  std::vector<VstMidiEvent> note = {MidiEvent(0, 0x90, kA4, 100)};

  // A first load, so that what the C library and the plug-in set up once per process
  // (buffers, locale, caches) is not counted as a leak.
  {
    Library library(options.path);
    {
      Instance plug(library);
      plug.Start(44100, 512);
      Channels out(static_cast<size_t>(plug.NumOutputs()), std::vector<float>(512));
      plug.ProcessBlock(note, out, 512);
    }
    library.Close();
  }
  // The pause lets threads from the first load end before the baselines are read.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const int threadsBefore = CountEntries("/proc/self/task");
  const int filesBefore = CountEntries("/proc/self/fd");
  const size_t heapBefore = HeapInUse();

  // One library serves every cycle. Each instance dies at the end of its iteration, so only one
  // lives at a time.
  Library library(options.path);
  int64_t bad = 0;
  for (int i = 0; i < cycles; ++i)
  {
    Instance plug(library);
    plug.Start(44100, 512);
    Channels out(static_cast<size_t>(plug.NumOutputs()), std::vector<float>(512));
    plug.ProcessBlock(note, out, 512);
    bad += NonFinite(out);
  }
  report.Check("lifecycle", bad == 0, Format("%d instances opened, played and closed one after another", cycles));

  {
    // The scope closes before library.Close, so all eight instances are gone before the unload.
    std::vector<std::unique_ptr<Instance>> plugs;
    for (int i = 0; i < together; ++i)
    {
      plugs.push_back(std::make_unique<Instance>(library));
      plugs.back()->Start(48000, 256);
    }
    bad = 0;
    for (int block = 0; block < 50; ++block)
    {
      for (auto& plug : plugs)
      {
        Channels out(static_cast<size_t>(plug->NumOutputs()), std::vector<float>(256));
        // Only the first of the 50 blocks carries the note; the rest have no events.
        plug->ProcessBlock(block == 0 ? note : std::vector<VstMidiEvent>{}, out, 256);
        bad += NonFinite(out);
      }
    }
    report.Check("lifecycle", bad == 0, Format("%d instances at once, each playing a note", together));
  }
  // Whether the object really unloaded is reported but does not decide the result.
  const bool unloaded = library.Close();

  // Threads of the plug-in may take a moment to end after the last close.
  int threadsAfter = CountEntries("/proc/self/task");
  // Waits up to 50 x 20 ms, one second, for the thread count to return to its baseline.
  for (int i = 0; i < 50 && threadsAfter > threadsBefore; ++i)
  {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    threadsAfter = CountEntries("/proc/self/task");
  }
  const int filesAfter = CountEntries("/proc/self/fd");
  const auto heapGrowth = static_cast<long long>(HeapInUse()) - static_cast<long long>(heapBefore);
  // Growth of up to 65536 bytes still passes.
  constexpr long long kHeapSlack = 64 * 1024;
  report.Check("lifecycle", threadsAfter == threadsBefore && filesAfter == filesBefore && heapGrowth <= kHeapSlack,
               Format("after dlclose: threads %d -> %d, open files %d -> %d, heap in use %+lld bytes (up to %lld "
                      "allowed); the object %s",
                      threadsBefore, threadsAfter, filesBefore, filesAfter, heapGrowth, kHeapSlack,
                      unloaded ? "was unloaded" : "stays loaded (unique symbols)"));
}

// --- Rates and block sizes ---

std::vector<int> HostRates(bool full)
{
  if (full)
    return {8000, 11025, 22050, 44100, 48000, 88200, 96000, 176400, 192000, 384000};
  return {8000, 44100, 384000};
}

std::vector<int> BlockSizes(bool full)
{
  // A size of 0 asks BlockPlan for random sizes.
  if (full)
    return {1, 3, 64, 511, 4096, kLargestBlock, 0};
  return {1, 511, kLargestBlock, 0};
}

void CheckRateAndBlocks(const Options& options, Report& report)
{
  const int rate = options.rate;
  // Adding the rate to the seed gives each rate its own random sequence of block sizes.
  BlockPlan plan(options.block, kLargestBlock, options.seed + static_cast<uint32_t>(rate));
  // The host's rate from the start: some plug-ins ask for it while they are built.
  SetHostFormat(rate, plan.Largest());
  Library library(options.path);
  Instance plug(library);
  const std::string name = Format("audio at %d Hz, %s", rate, plan.Name().c_str());
  plug.Start(rate, plan.Largest());
  // An effect plays 0.5 s with the note and no tail, and is judged on finite samples alone.
  if (!plug.IsSynth())
  {
    HeldNote played = PlayHeldNote(plug, rate, plan, 0.5, 0.0, 0.0);
    const int64_t bad = NonFinite(played.audio);
    report.Check(name, bad == 0, Format("not an instrument; %lld samples not finite", static_cast<long long>(bad)));
    return;
  }
  const double hold = 0.5;
  HeldNote played = PlayHeldNote(plug, rate, plan, hold, 20.0, 0.25);
  const int64_t bad = NonFinite(played.audio);
  // The pitch is measured from 0.1 s to the release, leaving out the attack.
  const std::optional<double> pitch = Fundamental(played.audio, rate, 0.1, hold);
  // Deviation in cents is 1200 x log2(f / 440). For example, 442 Hz is 7.85 cents and passes,
  // while 443 Hz is 11.76 cents and fails.
  const bool inTune = pitch && std::fabs(1200.0 * std::log2(*pitch / 440.0)) <= 10.0;
  const bool silent = played.silentFrom >= 0;
  std::string detail = Format("%lld samples not finite; A4 at %s; ", static_cast<long long>(bad),
                              pitch ? Format("%.2f Hz", *pitch).c_str() : "no pitch");
  detail += silent ? Format("silent %.3f s after the release",
                            static_cast<double>(played.silentFrom - played.releaseFrame) / rate)
                   : std::string("not silent 20 s after the release");
  report.Check(name, bad == 0 && inTune && silent, detail);
}

// --- Automation from other threads ---

void CheckAutomation(const Options& options, Report& report)
{
  const double seconds = options.full ? 10.0 : 1.5;
  Library library(options.path);
  Instance plug(library);
  plug.Start(48000, 256);
  AEffect* effect = plug.Effect();
  const int nParams = plug.NumParams();

  // These are atomic because the Background threads bump them while this thread reads them
  // afterwards.
  std::atomic<int64_t> changes{0};
  std::atomic<int64_t> calls{0};
  int64_t bad = 0;
  {
    // About 48 000 changes a second: every parameter in turn gets random values.
    Background automation([&, rng = std::mt19937(options.seed + 1)]() mutable {
      // The nParams > 0 test keeps the modulo from dividing by zero.
      for (int i = 0; i < 48 && nParams > 0; ++i)
        effect->setParameter(effect, static_cast<VstInt32>(rng() % static_cast<uint32_t>(nParams)), RandomNormalised(rng));
      changes += 48;
      SleepMicros(1000);
    });
    // What a host's main thread does meanwhile: programs, names, display texts, chunks.
    std::vector<uint8_t> saved = plug.HasChunks() ? plug.GetChunk() : std::vector<uint8_t>{};
    Background dispatcher([&, rng = std::mt19937(options.seed + 2)]() mutable {
      char text[512] = {};
      switch (rng() % 6)
      {
        case 0:
          if (effect->numPrograms > 1)
            plug.Dispatch(effSetProgram, 0, static_cast<VstIntPtr>(rng() % static_cast<uint32_t>(effect->numPrograms)));
          break;
        case 1: plug.Dispatch(effGetProgramName, 0, 0, text); break;
        case 2:
          // max(1, ...) keeps the modulo away from zero when there are no programs.
          plug.Dispatch(effGetProgramNameIndexed, static_cast<VstInt32>(rng() % std::max(1, effect->numPrograms)), 0, text);
          break;
        case 3:
          if (plug.HasChunks())
            saved = plug.GetChunk();
          break;
        case 4:
          if (!saved.empty())
            plug.SetChunk(saved);
          break;
        default:
          if (nParams > 0)
            plug.ParamDisplay(static_cast<int>(rng() % static_cast<uint32_t>(nParams)));
          break;
      }
      ++calls;
      SleepMicros(500);
    });
    std::mt19937 rng(options.seed + 3);
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    // Notes play on this thread for the whole time. Both Background objects stop and join at the
    // closing brace, before the counts are read.
    bad = PlayRandomNotes(plug, rng, 256, 4, [&](int) { return Clock::now() >= end; });
  }
  report.Check("automation", bad == 0,
               Format("%lld parameter changes and %lld dispatcher calls from two threads during %.1f s of notes; %lld "
                      "samples not finite",
                      static_cast<long long>(changes.load()), static_cast<long long>(calls.load()), seconds,
                      static_cast<long long>(bad)));

  if (!plug.HasChunks())
  {
    report.Skip("automation: final state", "the plug-in keeps no state chunk");
    return;
  }
  // The state chunk must hold what the parameters say: a fresh instance given it
  // reports the same values.
  const std::vector<uint8_t> chunk = plug.GetChunk();
  Instance fresh(library);
  fresh.SetChunk(chunk);
  int differ = 0;
  std::string first;
  for (int i = 0; i < nParams; ++i)
  {
    const float a = effect->getParameter(effect, i);
    const float b = fresh.Effect()->getParameter(fresh.Effect(), i);
    // Written as a negated comparison so that a NaN on either side counts as a difference.
    if (!(std::fabs(a - b) <= 1e-6f))
    {
      if (differ++ == 0)
        first = Format(" (first: parameter %d, %g against %g)", i, a, b);
    }
  }
  report.Check("automation: final state", differ == 0,
               Format("%d of %d parameters differ between the instance and its state chunk%s", differ, nParams,
                      first.c_str()));
}

// --- State round trips ---

void CheckStateRoundTrip(const Options& options, Report& report)
{
  const int rounds = options.full ? 20 : 3;
  Library library(options.path);
  std::mt19937 rng(options.seed + 4);
  for (int round = 1; round <= rounds; ++round)
  {
    const std::string name = Format("state round trip %d", round);
    Instance a(library);
    a.Start(44100, 512);
    // This returns on the first round, so a plug-in without chunks gets a single Skip.
    if (!a.HasChunks())
    {
      report.Skip(name, "the plug-in keeps no state chunk");
      return;
    }
    std::string how;
    // Orvo is given a random preset state. Without a preset only the random parameters apply.
    // Other plug-ins first get a random program when they have more than one.
    if (IsOrvo(a))
    {
      const std::vector<uint8_t> state = RandomOrvoState(rng);
      if (!state.empty())
      {
        a.SetChunk(state);
        how = "a preset with random modulation assignments, ";
      }
    }
    else if (a.Effect()->numPrograms > 1)
    {
      a.Dispatch(effSetProgram, 0, static_cast<VstIntPtr>(rng() % static_cast<uint32_t>(a.Effect()->numPrograms)));
      how = "a random program, ";
    }
    RandomParameters(a, rng);
    how += "random parameters";

    const std::vector<uint8_t> saved = a.GetChunk();
    Instance b(library);
    b.SetChunk(saved);
    const std::vector<uint8_t> again = b.GetChunk();
    // Passes only when the chunk is non-empty and a fresh instance saves back the same bytes.
    report.Check(name, !saved.empty() && saved == again,
                 Format("%s: chunk of %zu bytes, %s after effSetChunk and effGetChunk in a fresh instance",
                        how.c_str(), saved.size(), saved == again ? "byte-identical" : "different"));

    // The same notes on both, each from a fresh start.
    a.Start(44100, 512);
    b.Start(44100, 512);
    std::vector<TimedMidi> midi = {{0, {0x90, 60, 100}}, {0, {0x90, 64, 90}}, {0, {0x90, 67, 80}},
                                   {22050, {0x80, 60, 0}}, {22050, {0x80, 64, 0}}, {22050, {0x80, 67, 0}}};
    const Channels outA = a.Render(44100, midi, [] { return 512; });
    const Channels outB = b.Render(44100, midi, [] { return 512; });
    double maxDiff = 0.0;
    double energyA = 0.0, energyB = 0.0;
    for (size_t c = 0; c < outA.size(); ++c)
    {
      for (size_t i = 0; i < outA[c].size(); ++i)
      {
        maxDiff = std::max(maxDiff, std::fabs(static_cast<double>(outA[c][i]) - outB[c][i]));
        energyA += static_cast<double>(outA[c][i]) * outA[c][i];
        energyB += static_cast<double>(outB[c][i]) * outB[c][i];
      }
    }
    const bool finite = NonFinite(outA) == 0 && NonFinite(outB) == 0;
    // Identical audio passes as long as it is finite.
    if (maxDiff == 0.0)
    {
      report.Check(name, finite, "both instances render identical audio");
      continue;
    }
    // Plug-ins that draw random start phases, drifts or noise cannot repeat a render
    // sample for sample; the level must still agree.
    const double levelDb = 10.0 * std::log10((energyA + 1e-30) / (energyB + 1e-30));
    report.Check(name, finite && std::fabs(levelDb) <= 1.0,
                 Format("audio not sample-identical (largest difference %.3g; random phases, drift or noise); "
                        "levels differ by %.2f dB (up to 1 dB allowed)",
                        maxDiff, levelDb));
  }
}

// --- Odd calls ---

void CheckProcessBeforeResume(const Options& options, Report& report)
{
  Library library(options.path);
  Instance plug(library);
  // The instance is never started here; only the host's format is set before processing.
  SetHostFormat(44100, 512);
  Channels out(static_cast<size_t>(plug.NumOutputs()), std::vector<float>(512));
  plug.ProcessBlock({MidiEvent(0, 0x90, kA4, 100)}, out, 512);
  const int64_t bad = NonFinite(out);
  report.Check("odd calls: process before effMainsChanged", bad == 0,
               Format("%lld samples not finite", static_cast<long long>(bad)));
}

void CheckZeroFrames(const Options& options, Report& report)
{
  Library library(options.path);
  Instance plug(library);
  plug.Start(44100, 512);
  Channels out(static_cast<size_t>(plug.NumOutputs()), std::vector<float>(512));
  // The zero-frame block carries a note-on. Only the following 512-frame block's output is
  // checked.
  plug.ProcessBlock({MidiEvent(0, 0x90, kA4, 100)}, out, 0);
  plug.ProcessBlock({}, out, 512);
  const int64_t bad = NonFinite(out);
  report.Check("odd calls: a block of zero frames", bad == 0,
               Format("then a block of 512: %lld samples not finite", static_cast<long long>(bad)));
}

void CheckOddParameters(const Options& options, Report& report)
{
  Library library(options.path);
  Instance plug(library);
  plug.Start(44100, 512);
  AEffect* effect = plug.Effect();
  // Values outside 0 to 1, including NaN, both infinities and a negative subnormal.
  const float kOdd[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity(), -1.f, 2.f, 1e30f, -1e-45f};
  int outside = 0;
  std::string first;
  for (int i = 0; i < plug.NumParams(); ++i)
  {
    for (const float v : kOdd)
    {
      effect->setParameter(effect, i, v);
      const float got = effect->getParameter(effect, i);
      plug.ParamDisplay(i);
      // Written as a negated test so that a NaN read back counts as outside.
      if (!(got >= 0.f && got <= 1.f))
      {
        if (outside++ == 0)
          first = Format(" (first: parameter %d set to %g reads %g)", i, v, got);
      }
    }
  }
  // The results of the out-of-range calls are not looked at. The render that follows shows whether
  // the plug-in still plays.
  effect->setParameter(effect, -1, 0.5f);
  effect->setParameter(effect, plug.NumParams(), 0.5f);
  effect->setParameter(effect, INT_MAX, 0.5f);
  effect->getParameter(effect, -1);
  effect->getParameter(effect, INT_MIN);
  const Channels out = plug.Render(44100, {{0, {0x90, kA4, 100}}}, [] { return 512; });
  const int64_t bad = NonFinite(out);
  report.Check("odd calls: setParameter with NaN, infinities, -1, 2 and bad indices", outside == 0 && bad == 0,
               Format("%d values read back outside 0..1%s; %lld samples not finite after", outside, first.c_str(),
                      static_cast<long long>(bad)));
}

void CheckUnknownOpcodes(const Options& options, Report& report)
{
  Library library(options.path);
  Instance plug(library);
  plug.Start(44100, 512);
  std::vector<char> buffer(65536, '\0');
  int calls = 0;
  // Each opcode is sent three ways: all zero with a null pointer, -1 arguments with a buffer, and
  // extreme arguments with NaN. The buffer is zeroed before each buffered call so earlier writes
  // do not carry over.
  const VstInt32 kOpcodes[] = {-1, -2, -1000, INT_MIN, 80, 81, 100, 128, 255, 1000, 65536, INT_MAX};
  for (const VstInt32 opcode : kOpcodes)
  {
    plug.Dispatch(opcode, 0, 0, nullptr, 0.f);
    std::fill(buffer.begin(), buffer.end(), '\0');
    plug.Dispatch(opcode, -1, -1, buffer.data(), -1.f);
    std::fill(buffer.begin(), buffer.end(), '\0');
    plug.Dispatch(opcode, INT_MAX, INTPTR_MAX, buffer.data(), std::numeric_limits<float>::quiet_NaN());
    calls += 3;
  }
  const Channels out = plug.Render(22050, {{0, {0x90, kA4, 100}}}, [] { return 512; });
  report.Check("odd calls: unknown opcodes", NonFinite(out) == 0,
               Format("%d calls with opcodes below 0 and above 79 answered; the plug-in still plays", calls));
}

void CheckNullPointers(const Options& options, Report& report)
{
  Library library(options.path);
  // Every opcode a host may send with a null pointer and with indices out of range
  // (closing and the editor's window opcodes are left out: those need a window).
  Instance plug(library);
  plug.Start(44100, 512);
  std::vector<char> buffer(65536, '\0');
  int calls = 0;
  for (VstInt32 opcode = 0; opcode < 80; ++opcode)
  {
    if (opcode == effClose || opcode == effEditOpen || opcode == effEditClose || opcode == effEditIdle ||
        opcode == effMainsChanged || opcode == effSetBlockSize || opcode == effSetSampleRate)
      continue;
    // Indices one below the range, the largest int, and one past the last parameter.
    for (const VstInt32 index : {-1, INT_MAX, plug.NumParams()})
    {
      plug.Dispatch(opcode, index, 0, nullptr, 0.f);
      ++calls;
      // A zeroed buffer where the opcode takes one: an empty event list, an empty
      // text, an empty record. Pointers in value are left to the null case.
      if (opcode == effSetChunk || opcode == effGetSpeakerArrangement || opcode == effSetSpeakerArrangement)
        continue;
      std::fill(buffer.begin(), buffer.end(), '\0');
      plug.Dispatch(opcode, index, -1, buffer.data(), 0.f);
      ++calls;
    }
  }
  // A fresh start before the closing render, whatever the barrage changed.
  plug.Start(44100, 512);
  const Channels out = plug.Render(22050, {{0, {0x90, kA4, 100}}}, [] { return 512; });
  report.Check("odd calls: null pointers and indices out of range", NonFinite(out) == 0,
               Format("%d calls of opcodes 0..79; the plug-in still plays", calls));
}

// --- Idle cost ---

void CheckIdleCost(const Options& options, Report& report)
{
  Library library(options.path);
  // Used only to read the display texts of the rate parameter.
  Instance probe(library);
  // The internal rates a plug-in offers through a parameter of that name (Orvo's
  // "InternalSampleRate"); other plug-ins are measured as they are.
  std::vector<std::pair<std::string, float>> choices;
  const int rateParam = FindParam(probe, "InternalSampleRate");
  if (rateParam >= 0)
  {
    // Sweeps 65 values from 0 to 1 in steps of 1/64 and keeps a value whenever the display text
    // changes. If 0 to 0.25 all show the same text, only 0 is kept.
    for (int step = 0; step <= 64; ++step)
    {
      const float v = step / 64.f;
      probe.Effect()->setParameter(probe.Effect(), rateParam, v);
      const std::string text = probe.ParamDisplay(rateParam);
      if (choices.empty() || choices.back().first != text)
        choices.emplace_back(text, v);
    }
  }
  else
  {
    // -1 tells the loop below to leave the parameter alone.
    choices.emplace_back("as loaded", -1.f);
  }

  constexpr int kRate = 44100;
  constexpr int kBlock = 512;
  for (const auto& [label, value] : choices)
  {
    Instance plug(library);
    if (value >= 0.f)
      plug.Effect()->setParameter(plug.Effect(), rateParam, value);
    plug.Start(kRate, kBlock);
    Channels block(static_cast<size_t>(plug.NumOutputs()), std::vector<float>(kBlock));
    // The cheapest of several runs of 200 blocks: the machine's noise only adds.
    const auto idleMicros = [&]() {
      double best = std::numeric_limits<double>::infinity();
      for (int run = 0; run < 5; ++run)
      {
        const auto start = Clock::now();
        for (int b = 0; b < 200; ++b)
          plug.ProcessBlock({}, block, kBlock);
        best = std::min(best, std::chrono::duration<double, std::micro>(Clock::now() - start).count() / 200.0);
      }
      return best;
    };
    // Twenty blocks are played before measuring, so first-block setup is not timed.
    for (int b = 0; b < 20; ++b)
      plug.ProcessBlock({}, block, kBlock);
    const double before = idleMicros();
    // A loud note sounds for 0.25 s within half a second of rendering, then ten seconds of
    // nothing. Example: 20 us before and 29 us after gives x1.45, which passes.
    plug.Render(kRate / 2, {{0, {0x90, kA4, 127}}, {kRate / 4, {0x80, kA4, 0}}}, [] { return kBlock; });
    plug.Render(kRate * 10, {}, [] { return kBlock; }); // long after the release
    const double after = idleMicros();
    const double ratio = after / before;
    report.Check(Format("idle cost, internal rate %s", label.c_str()), ratio <= 1.5,
                 Format("%.2f us per block of %d before the note, %.2f us 10 s after its release (x%.2f, up to x1.5 "
                        "allowed)",
                        before, kBlock, after, ratio));
  }
}

// --- Real-time safety ---

void CheckRealTimeSafety(const Options& options, Report& report)
{
  // Found through the global scope, so these are present only when the rtcheck library is
  // preloaded.
  const auto arm = reinterpret_cast<ORtArmProc>(dlsym(RTLD_DEFAULT, "orvo_rtcheck_arm"));
  const auto take = reinterpret_cast<ORtTakeProc>(dlsym(RTLD_DEFAULT, "orvo_rtcheck_take"));
  if (!arm || !take)
  {
    report.Skip("real-time safety", "liborvo-rtcheck.so is not preloaded (use --rt)");
    return;
  }
  const double seconds = options.full ? 6.0 : 1.0;
  constexpr int kRate = 48000;
  constexpr int kBlock = 256;
  Library library(options.path);
  Instance plug(library);
  AEffect* effect = plug.Effect();
  const int nParams = plug.NumParams();
  plug.Start(kRate, kBlock);
  std::mt19937 rng(options.seed + 5);
  // The first blocks may set things up; counting starts after them.
  PlayRandomNotes(plug, rng, kBlock, 8, [](int b) { return b >= 50; });

  // States to load from another thread: Orvo's presets, else states after random
  // parameters.
  std::vector<std::vector<uint8_t>> states;
  if (plug.HasChunks())
  {
    if (IsOrvo(plug))
    {
      for (int i = 0; i < 8; ++i)
        states.push_back(RandomOrvoState(rng));
    }
    // After four random-parameter states are taken, the original chunk is put back so every
    // scenario starts from the loaded state.
    const std::vector<uint8_t> original = plug.GetChunk();
    for (int i = 0; i < 4; ++i)
    {
      RandomParameters(plug, rng);
      states.push_back(plug.GetChunk());
    }
    plug.SetChunk(original);
  }
  const int polyphony = FindParam(plug, "Polyphony");

  // arm goes to the instance here and is withdrawn at the end by passing nullptr.
  plug.SetRtArm(arm);
  const auto run = [&](const std::string& name, auto&& body) {
    ORtCounts counts{};
    // The first take throws away anything counted during setup, so the second take holds only the
    // body's calls.
    take(&counts);
    const int64_t bad = body();
    take(&counts);
    // Attempts on a lock that never wait are listed but allowed: a thread that may not
    // block can still take a lock when it happens to be free (Orvo's modulation lists
    // are tidied that way after an edit or a state load).
    const uint64_t total = counts.count[kRtAlloc] + counts.count[kRtFree] + counts.count[kRtLock] + counts.count[kRtFile];
    std::string detail = Format("%llu allocations, %llu frees, %llu locks, %llu file or console calls on the audio "
                                "thread (and %llu try-locks that never wait); %lld samples not finite",
                                static_cast<unsigned long long>(counts.count[kRtAlloc]),
                                static_cast<unsigned long long>(counts.count[kRtFree]),
                                static_cast<unsigned long long>(counts.count[kRtLock]),
                                static_cast<unsigned long long>(counts.count[kRtFile]),
                                static_cast<unsigned long long>(counts.count[kRtTryLock]), static_cast<long long>(bad));
    // At most four sites are described, in the order they were first seen.
    for (int i = 0; i < std::min(counts.nSites, 4); ++i)
      detail += (i == 0 ? "; " : ", ") + DescribeSite(counts.sites[i]);
    report.Check("real-time safety: " + name, total == 0 && bad == 0, detail);
  };
  const auto forSeconds = [&](double s) {
    // Example: 1 s is 48000 / 256 = 187.5, truncated to 187 blocks.
    const int blocks = static_cast<int>(s * kRate / kBlock);
    return [blocks](int b) { return b >= blocks; };
  };

  run("note storm", [&] { return PlayRandomNotes(plug, rng, kBlock, 64, forSeconds(seconds)); });
  if (polyphony >= 0)
  {
    run("polyphony limits", [&] {
      int64_t bad = 0;
      for (const float limit : {0.f, 0.1f, 1.f})
      {
        // Three settings of the normalised parameter, from its lowest to its highest.
        effect->setParameter(effect, polyphony, limit);
        // 64 note-ons a block: far past the limit, and at the highest limit past the
        // voices a 24 ms fast release keeps alive.
        Channels block(static_cast<size_t>(plug.NumOutputs()), std::vector<float>(kBlock));
        for (int b = 0; b < 40; ++b)
        {
          std::vector<VstMidiEvent> events;
          for (int i = 0; i < 64; ++i)
            events.push_back(MidiEvent(i * 4, 0x90, static_cast<uint8_t>((b * 64 + i) % 128), 100));
          plug.ProcessBlock(events, block, kBlock);
          bad += NonFinite(block);
        }
        // Releases all 128 notes, two per block, over 64 blocks, before the next limit is set.
        for (int note = 0; note < 128; note += 2)
          plug.ProcessBlock({MidiEvent(0, 0x80, static_cast<uint8_t>(note), 0), MidiEvent(1, 0x80, static_cast<uint8_t>(note + 1), 0)}, block, kBlock);
      }
      return bad;
    });
  }
  else
  {
    report.Skip("real-time safety: polyphony limits", "no parameter named \"Polyphony\"");
  }
  if (!states.empty())
  {
    run("state loads from another thread", [&] {
      // The loader is destroyed, and joined, only after the return value is computed, so state
      // loads go on for the whole run.
      Background loader([&, r = std::mt19937(options.seed + 6)]() mutable {
        plug.SetChunk(states[r() % states.size()]);
        SleepMicros(2000);
      });
      return PlayRandomNotes(plug, rng, kBlock, 8, forSeconds(seconds));
    });
  }
  else
  {
    report.Skip("real-time safety: state loads from another thread", "the plug-in keeps no state chunk");
  }
  run("parameter flood from another thread", [&] {
    Background flood([&, r = std::mt19937(options.seed + 7)]() mutable {
      // As in the automation check, nParams > 0 guards the modulo.
      for (int i = 0; i < 48 && nParams > 0; ++i)
        effect->setParameter(effect, static_cast<VstInt32>(r() % static_cast<uint32_t>(nParams)), RandomNormalised(r));
      SleepMicros(1000);
    });
    return PlayRandomNotes(plug, rng, kBlock, 8, forSeconds(seconds));
  });
  plug.SetRtArm(nullptr);
}

} // namespace validate
