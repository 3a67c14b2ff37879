// orvo-measure: sound measurements of a VST 2.4 instrument through its own process
// calls, for comparing builds. "aliasing" holds single notes and reports how far the
// strongest component that is not a harmonic of the note lies below the strongest
// harmonic; "idle" times the process calls of silent blocks before a note and after
// its release.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "PluginHost.h"
#include "Render.h"

namespace {

using render::HostError;

// Every process call and every buffer uses this many samples, and the idle timings are per block
// of this size.
constexpr int kBlock = 512;

const char* const kUsage =
  "usage:\n"
  "  orvo-measure aliasing PLUGIN [--rate HZ] [--notes A-B|A,B,...] [--set NAME=VALUE]...\n"
  "  orvo-measure idle     PLUGIN [--rate HZ] [--set NAME=VALUE]...\n"
  "\n"
  "aliasing  plays each note alone (default 48-108), held, and prints per note the\n"
  "          strongest component that is no harmonic of the note, in dB below the\n"
  "          strongest harmonic: below 5 kHz, below 20 kHz and over the whole band\n"
  "          (7-term Blackman-Harris window, 32768 samples from 0.4 s into the note).\n"
  "idle      prints the median time of a process call of 512 silent samples before a\n"
  "          note and after its release (from 50 ms after the note has ended).\n"
  "--set     parameters as orvo-render sets them, in order, before anything plays.\n";

struct Options
{
  std::string command;
  std::string plugin;
  int rate = 44100;
  std::vector<int> notes;
  std::vector<std::pair<std::string, std::string>> settings;
};

// Accepts only a whole decimal number from 0 to 10,000,000. Empty text, trailing characters
// ("12x"), negatives and larger values throw a HostError that names what was being read.
int ParseInt(const std::string& text, const char* what)
{
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value < 0 || value > 10000000)
    throw HostError(std::string("bad ") + what + ": \"" + text + "\"");
  return static_cast<int>(value);
}

// "A-B" yields every note from A to B inclusive, and otherwise a comma list is read. For "60,64",
// the first comma is at 2, so 60 is pushed and start becomes 3. No further comma is found, so the
// end (5) is used, 64 is pushed, and start becomes 6, which ends the loop. An empty item, as in
// "60,", throws. ParseInt already refuses negatives, so only the upper bound is checked.
std::vector<int> ParseNotes(const std::string& text)
{
  std::vector<int> notes;
  const size_t dash = text.find('-');
  if (dash != std::string::npos)
  {
    const int first = ParseInt(text.substr(0, dash), "note range");
    const int last = ParseInt(text.substr(dash + 1), "note range");
    for (int n = first; n <= last; ++n)
      notes.push_back(n);
  }
  else
  {
    size_t start = 0;
    while (start <= text.size())
    {
      const size_t comma = std::min(text.find(',', start), text.size());
      notes.push_back(ParseInt(text.substr(start, comma - start), "note"));
      start = comma + 1;
    }
  }
  for (int n : notes)
  {
    if (n > 127)
      throw HostError("notes go from 0 to 127");
  }
  return notes;
}

// After the command and plug-in, arguments come in option/value pairs, and a trailing option with
// no value throws. ParseInt accepts rates up to 10,000,000, and the later check sets the floor at
// 8000 Hz. When no notes are given, the range 48 to 108 is used.
Options Parse(int argc, char** argv)
{
  if (argc < 3)
    throw HostError("missing command or plug-in");
  Options options;
  options.command = argv[1];
  options.plugin = argv[2];
  if (options.command != "aliasing" && options.command != "idle")
    throw HostError("unknown command \"" + options.command + "\"");
  for (int i = 3; i < argc; ++i)
  {
    const std::string arg = argv[i];
    if (i + 1 >= argc)
      throw HostError("missing value after " + arg);
    const std::string value = argv[++i];
    if (arg == "--rate")
      options.rate = ParseInt(value, "rate");
    else if (arg == "--notes")
      options.notes = ParseNotes(value);
    else if (arg == "--set")
    {
      const size_t eq = value.find('=');
      if (eq == std::string::npos || eq == 0)
        throw HostError("--set takes NAME=VALUE, not \"" + value + "\"");
      options.settings.emplace_back(value.substr(0, eq), value.substr(eq + 1));
    }
    else
      throw HostError("unknown option " + arg);
  }
  if (options.rate < 8000)
    throw HostError("the rate must be at least 8000 Hz");
  if (options.notes.empty())
    options.notes = ParseNotes("48-108");
  return options;
}

/** The plug-in, opened at the rate with the settings applied and resumed. */
class Session
{
public:
  // mHost is declared before mPlugin, so it is built first. The plug-in is opened, given the rate
  // and block size, and has the settings applied in order before Resume, so every setting is in
  // place before the first process call.
  Session(const Options& options)
  : mHost(options.rate, kBlock, false)
  , mPlugin(options.plugin)
  , mLeft(kBlock)
  , mRight(kBlock)
  {
    mPlugin.Open();
    mPlugin.SetSampleRate(options.rate);
    mPlugin.SetBlockSize(kBlock);
    for (const auto& [name, value] : options.settings)
      render::ApplySetting(mPlugin, name, value);
    mPlugin.Resume();
  }

  // Suspends when the session ends. RunAliasing makes one session per note, so each note starts in
  // a freshly opened plug-in.
  ~Session() { mPlugin.Suspend(); }

  void Send(uint8_t status, uint8_t note, uint8_t velocity)
  {
    VstMidiEvent event{};
    event.type = kVstMidiType;
    event.byteSize = sizeof(VstMidiEvent);
    event.midiData[0] = static_cast<char>(status);
    event.midiData[1] = static_cast<char>(note);
    event.midiData[2] = static_cast<char>(velocity);
    // Laid out like the VST SDK's VstEvents (count, reserved word, array of event pointers), so a
    // single event can be passed without allocating.
    struct
    {
      VstInt32 numEvents = 1;
      VstIntPtr reserved = 0;
      VstEvent* events[2] = {};
    } list;
    list.events[0] = reinterpret_cast<VstEvent*>(&event);
    mPlugin.SendEvents(reinterpret_cast<VstEvents*>(&list));
  }

  /** One block; returns the time the process call took, in seconds. */
  double Block()
  {
    // Two output channels with a null end marker and no inputs. Only the process call itself is
    // timed, not the buffer setup.
    float* outputs[3] = {mLeft.data(), mRight.data(), nullptr};
    float* inputs[1] = {nullptr};
    const auto begin = std::chrono::steady_clock::now();
    mPlugin.Process(inputs, outputs, kBlock);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  }

  const std::vector<float>& Left() const { return mLeft; }

private:
  render::Host mHost;
  render::Plugin mPlugin;
  std::vector<float> mLeft, mRight;
};

// An in-place iterative radix-2 FFT, so the size must be a power of two; kWindow is 32768. The
// first loop keeps j as the bit-reversed i by adding one from the top bit down. For n = 8, i = 1
// gives j = 4 and i = 3 gives j = 6, and those pairs are swapped.
void Fft(std::vector<std::complex<double>>& a)
{
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i)
  {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1)
      j ^= bit;
    j |= bit;
    if (i < j)
      std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1)
  {
    // The twiddle step e^(-2πi/len). wk walks through its powers across each butterfly group of
    // size len.
    const std::complex<double> w = std::polar(1.0, -2.0 * std::numbers::pi / static_cast<double>(len));
    for (size_t i = 0; i < n; i += len)
    {
      std::complex<double> wk = 1.0;
      for (size_t k = 0; k < len / 2; ++k)
      {
        const std::complex<double> u = a[i + k];
        const std::complex<double> v = a[i + k + len / 2] * wk;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        wk *= w;
      }
    }
  }
}

struct AliasFigures
{
  double below5k; // dB relative to the strongest harmonic
  double below20k;
  double whole;
};

AliasFigures MeasureAliasing(const std::vector<float>& x, double rate, double f0)
{
  // The seven cosine terms of the Blackman-Harris window named in the usage text; each sample is
  // weighted by their sum at phase i/n.
  constexpr double kTerms[7] = {0.27105140069342, -0.43329793923448, 0.21812299954311, -0.06592544638803,
                                0.01081174209837, -0.00077658482522, 0.00001388721735};
  const size_t n = x.size();
  std::vector<std::complex<double>> spectrum(n);
  for (size_t i = 0; i < n; ++i)
  {
    double w = 0.0;
    for (int k = 0; k < 7; ++k)
      w += kTerms[k] * std::cos(2.0 * std::numbers::pi * k * static_cast<double>(i) / static_cast<double>(n));
    spectrum[i] = w * x[i];
  }
  Fft(spectrum);
  // At 44100 Hz with 32768 samples, a bin is about 1.35 Hz, so the guard is about 16.2 Hz each
  // side of a harmonic.
  const double binHz = rate / static_cast<double>(n);
  // The window's main lobe is 8 bins wide each way; a little more is left to each
  // harmonic for the pitch's rounding to whole cents.
  const double guardHz = 12.0 * binHz;
  double strongest = 0.0, alias5k = 0.0, alias20k = 0.0, aliasAll = 0.0;
  // Bin 0 and the Nyquist bin are left out. Bins under 20 Hz count as harmonic, so the low end is
  // never reported as aliasing.
  for (size_t b = 1; b < n / 2; ++b)
  {
    const double f = static_cast<double>(b) * binHz;
    const double magnitude = std::abs(spectrum[b]);
    // The nearest harmonic is at least the fundamental. For f0 = 440 and f = 1000 it is 2 × 440 =
    // 880; that is 120 Hz away, outside the guard, so the bin counts as aliasing.
    const double nearest = std::max(std::round(f / f0), 1.0) * f0;
    if (std::fabs(f - nearest) <= guardHz || f < 20.0)
    {
      strongest = std::max(strongest, magnitude);
      continue;
    }
    aliasAll = std::max(aliasAll, magnitude);
    if (f < 5000.0)
      alias5k = std::max(alias5k, magnitude);
    if (f < 20000.0)
      alias20k = std::max(alias20k, magnitude);
  }
  // The figures are negative dB below the strongest harmonic bin; -999 stands for no component at
  // all, or no harmonic energy.
  auto db = [strongest](double m) { return m > 0.0 && strongest > 0.0 ? 20.0 * std::log10(m / strongest) : -999.0; };
  return {db(alias5k), db(alias20k), db(aliasAll)};
}

int RunAliasing(const Options& options)
{
  constexpr size_t kWindow = 32768;
  const double rate = options.rate;
  // At 44100 Hz, 0.4 × 44100 / 512 = 34.45, rounded up to 35 blocks, about 0.406 s. The 64 blocks
  // that follow give exactly the 32768 samples of the window.
  const int skipBlocks = static_cast<int>(std::ceil(0.4 * rate / kBlock));
  const int windowBlocks = static_cast<int>(kWindow / kBlock);
  std::printf("note  f0 Hz      below 5 kHz dB  below 20 kHz dB  whole band dB\n");
  for (int note : options.notes)
  {
    Session session(options);
    // Note-on on MIDI channel 1 at velocity 100, held through every block, since no note-off is
    // sent. Only the left channel is analysed.
    session.Send(0x90, static_cast<uint8_t>(note), 100);
    std::vector<float> held;
    for (int b = 0; b < skipBlocks + windowBlocks; ++b)
    {
      session.Block();
      if (b >= skipBlocks)
        held.insert(held.end(), session.Left().begin(), session.Left().end());
    }
    // Equal temperament with note 69 at 440 Hz; note 48 gives 440 × 2^(-21/12) ≈ 130.81 Hz.
    const double f0 = 440.0 * std::exp2((note - 69) / 12.0);
    const AliasFigures a = MeasureAliasing(held, rate, f0);
    std::printf("%4d  %9.2f  %14.1f  %15.1f  %13.1f\n", note, f0, a.below5k, a.below20k, a.whole);
    std::fflush(stdout);
  }
  return 0;
}

double MedianMicroseconds(std::vector<double> seconds)
{
  std::sort(seconds.begin(), seconds.end());
  // Takes the element at size/2, so for the 400 timings here it is the 201st smallest.
  return seconds[seconds.size() / 2] * 1e6;
}

int RunIdle(const Options& options)
{
  constexpr int kTimedBlocks = 400;
  // At 44100 Hz this is about 86.13 blocks a second, so the note is held for 43 blocks and the
  // release wait is capped at 2583 blocks.
  const double blocksPerSecond = static_cast<double>(options.rate) / kBlock;
  Session session(options);
  std::vector<double> before, after;
  for (int b = 0; b < kTimedBlocks; ++b)
    before.push_back(session.Block());
  session.Send(0x90, 60, 100);
  for (int b = 0; b < static_cast<int>(0.5 * blocksPerSecond); ++b)
    session.Block();
  session.Send(0x80, 60, 0);
  // Until the note has ended: the first silent block, then 50 ms more.
  int silentFor = 0;
  // Stops at the first block whose left samples are all below 1e-4. If the note never falls silent
  // within 30 seconds, the loop gives up and timing goes ahead anyway.
  for (int b = 0; b < static_cast<int>(30.0 * blocksPerSecond) && silentFor < 1; ++b)
  {
    session.Block();
    const auto& left = session.Left();
    silentFor = std::all_of(left.begin(), left.end(), [](float s) { return std::fabs(s) < 1e-4f; }) ? silentFor + 1 : 0;
  }
  // The 50 ms of extra blocks come to 4 at 44100 Hz, about 46 ms.
  for (int b = 0; b < static_cast<int>(0.05 * blocksPerSecond); ++b)
    session.Block();
  for (int b = 0; b < kTimedBlocks; ++b)
    after.push_back(session.Block());
  std::printf("idle block of %d samples: %.1f us before a note, %.1f us after it\n", kBlock, MedianMicroseconds(before),
              MedianMicroseconds(after));
  return 0;
}

} // namespace

int main(int argc, char** argv)
{
  try
  {
    // Help is checked before parsing, so "-h" alone does not fail for lack of a plug-in.
    if (argc >= 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h"))
    {
      std::fputs(kUsage, stdout);
      return 0;
    }
    const Options options = Parse(argc, argv);
    return options.command == "aliasing" ? RunAliasing(options) : RunIdle(options);
  }
  catch (const std::exception& e)
  {
    // Any failure that reaches here as a std::exception prints its message and then the usage
    // text, and the program exits with status 1.
    std::fprintf(stderr, "orvo-measure: %s\n%s", e.what(), kUsage);
    return 1;
  }
}
