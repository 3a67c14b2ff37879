// orvo-render: a command-line VST 2.4 host. It loads an instrument from its shared
// object as a DAW does, and lists it, renders a standard MIDI file through it, or
// times it; and it measures rendered audio files.

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Analysis.h"
#include "AudioWriter.h"
#include "EditorWindow.h"
#include "Equivalence.h"
#include "MidiFile.h"
#include "CModManager.h"
#include "OrvoPreset.h"
#include "PluginHost.h"
#include "Render.h"
#include "Snapshot.h"

using namespace render;

namespace
{

// main prints this text to standard output for -h or --help given as the first argument. It prints
// it to standard error, with exit code 2, when no command is given at all.
const char* const kUsage = R"(usage:
  orvo-render info PLUGIN [--preset NAME]
  orvo-render render PLUGIN MIDIFILE -o OUT [options]
  orvo-render bench PLUGIN --voices N --seconds S [--rate HZ] [--block N] [--offline]
                    [--preset NAME] [--set NAME=VALUE]...
  orvo-render analyze [--note START,END] AUDIOFILE...
  orvo-render compare [--note START,END] [--samples] REFERENCE NEW
  orvo-render measure [--note START,END] AUDIOFILE
  orvo-render shot PLUGIN -o FILE.png [--preset NAME] [--theme light|dark] [--scale 1|2]
                   [--crop] [--notes N,N,...] [--assign PARAM[=SOURCE,...]]
  orvo-render edit PLUGIN [--preset NAME] [--set NAME=VALUE]... [--notes N,N,...]
                   [--screenshot FILE.png [--after SECONDS]] [--seconds S]

PLUGIN is a VST 2.4 instrument (.so). The plug-in is opened, given the sample rate
and block size, resumed, fed MIDI through effProcessEvents and run through
processReplacing (or process), block by block, as a DAW runs it.

info     lists the plug-in's identity, channels, flags, programs and parameters.
render   plays a standard MIDI file (type 0 or 1) into OUT: .wav (32-bit float) or
         .flac (24-bit). The output lasts as long as the MIDI file (up to its last
         event, tempo changes included) plus the tail, to the sample.
bench    holds N notes spread over the keyboard for S seconds of audio and reports
         the real-time factor and the processing time per voice-second, timing
         the process calls alone, in wall time and in the thread's CPU time (which
         leaves out what other programs took on a busy machine).
edit     shows the plug-in's editor in a window of its own on the X display
         (DISPLAY), as a DAW does: the window parents the editor (effEditOpen),
         takes the size effEditGetRect gives and the sizes the plug-in asks for
         later (audioMasterSizeWindow), and the editor gets effEditIdle every
         20 ms. With --notes the notes are held while the editor is open, the
         audio processed block by block in real time on a thread of the tool's,
         as a DAW's audio thread does (the sound is not played). It ends when the
         window is closed, after --seconds, or once the screenshot is written.
         Works for any plug-in with an X11 editor.
analyze  prints a row of measurements per audio file (WAV, FLAC, ...): peak and
         RMS in dBFS (RMS from the first to the last sample above -60 dB of the
         peak); attack in ms (from the note's onset, its first sample above -60 dB
         of its peak, until the 5 ms RMS envelope is within 1 dB of its maximum);
         decay in ms (from that maximum to 20 dB below it, or "held" when the note
         never falls that far); the spectral centroid in Hz and the share of the
         energy above 5 kHz in %; the fundamental in Hz, of the clearest
         pitch among the note's loudest stretches ("-" when none has one); the
         stereo width (RMS of side / RMS of mid); the DC offset; flags "clip" (some
         |sample| >= 1), "nan" (NaN or infinite samples) and "silent". Fields are
         separated by blanks and the file name comes last.
compare  tells whether NEW is the same sound as REFERENCE (two renders of one
         phrase, before and after a change): the fundamental of the measured note
         (as analyze finds it; within 1 cent), the RMS level of all samples (within
         0.1 dB), the spectral centroid of the whole render (within 1 %), a
         spectrogram of third-octave bands (50 Hz to 20 kHz) in 20 ms Hann frames,
         half overlapping (mean absolute difference at most 0.5 dB, over the cells
         within 90 dB of the reference's loudest; quieter values count as that
         floor), the length, and with --samples the RMS of the sample-by-sample
         difference relative to the reference's RMS (below -60 dB). Prints a row
         per measure and "result PASS" or "result FAIL"; exits with 3 on FAIL.
measure  prints the measures a stored reference keeps, on one line: fundamental
         (Hz, "-" for none), level (dBFS), centroid (Hz), the number of bands and
         the long-term level of each third-octave band (dB).
shot     (Orvo only) writes a picture of the plug-in's editor, drawn by the plug-in
         itself without a window, to FILE.png: 874 x 631 units (728 x 531 with
         --crop), one pixel per unit at --scale 1 (default) and two at --scale 2.
         Theme and crop default to Orvo's settings file; the file is not changed.

options:
  -o, --output OUT      the audio file to write (render)
  --rate HZ             sample rate (default 48000)
  --block N             block size in frames (default 512)
  --offline             report the offline process level instead of real time
  --tail SECONDS        audio after the MIDI file's end (default 2)
  --track N|NAME        play only one track of the MIDI file (render), by its number
                        from 1 or its name; tempo, metre and length stay the whole
                        file's, so that renders of several tracks line up
  --set NAME=VALUE      set a parameter, by name (as info lists it) or by index;
                        repeatable. VALUE goes to the plug-in as text through
                        effString2Parameter; when the plug-in does not take text,
                        VALUE must be a normalised value from 0 to 1 and goes
                        through setParameter
  --state FILE          load the plug-in's state from FILE (a raw chunk, given
                        through effSetChunk as a bank chunk) before --set
  --save-state FILE     after --state and --set, write the plug-in's state (its bank
                        chunk from effGetChunk) to FILE; a render with --state FILE
                        starts from the same state
  --preset NAME         Orvo only: load the preset NAME ("!initial", "Bass/Bass1":
                        its path below the preset folder, without ".orvopreset") from
                        $XDG_DATA_HOME/Glimmerwerk/Orvo/Presets (~/.local/share when
                        XDG_DATA_HOME is unset) and give it to the plug-in as a state
                        chunk, as a DAW restoring a project does; before --set. Orvo
                        writes its factory presets there when it first starts
  --note START,END      where the note that attack, decay and the fundamental are
                        measured on sounds, in seconds (analyze, compare, measure);
                        by default from the first onset to the next attack or the
                        end of the file
  --samples             also compare sample by sample (compare)
  --screenshot FILE.png write a PNG of the editor's window and end (edit)
  --after SECONDS       when to take the screenshot, after the editor opened
                        (default 1)
  --voices N            notes to hold (bench)
  --theme light|dark    the editor's theme (shot)
  --scale 1|2           pixels per unit of the editor (shot)
  --crop                the cropped editor window, without the outer margin (shot)
  --notes N,N,...       MIDI notes (0 to 127) to hold for half a second before the
                        picture is taken, so that the plots show them moving (shot);
                        to hold while the editor is open (edit)
  --assign PARAM[=SOURCE,...]
                        the picture shows the modulation panel of PARAM (by name or
                        index) open; with sources ("LFO1", "Velocity", "ModWheel",
                        ...), up to four, the state first gets a slot for each, with
                        example amounts and curves (shot)
  --seconds S           audio to process (bench); how long to show the editor (edit)
  -h, --help            this text
)";

/** A mistake in the command line: reported with a pointer to --help, exit code 2. */
struct UsageError : std::runtime_error
{
  using std::runtime_error::runtime_error;
};

// Our report goes to the real standard output; the plug-ins' own chatter (and some
// print a lot) is sent to standard error, so that `info > file` keeps only ours.
FILE* gOut = stdout;

// Keeps a duplicate of the original standard output as gOut, then points descriptor 1 at standard
// error, so anything a plug-in writes to stdout lands on stderr. stdout is flushed first so that
// nothing buffered before the switch goes astray. If dup fails, gOut stays stdout and nothing is
// redirected.
void SeparateOutput()
{
  std::fflush(stdout);
  const int report = dup(STDOUT_FILENO);
  if (report < 0)
    return;
  if (FILE* file = fdopen(report, "w"))
  {
    gOut = file;
    // Descriptor 1 is redirected only after fdopen succeeded, so the report always keeps a stream
    // of its own; if fdopen fails, the duplicate is closed and both outputs stay as they were.
    dup2(STDERR_FILENO, STDOUT_FILENO);
  }
  else
    close(report);
}

// from_chars must consume the whole text, so "12x", " 12" and "" are refused. So are values
// outside low to high, inclusive, and numbers too large for int, which come back as an error code.
// For example, --scale 3 against the range 1 to 2 throws.
int ParseInt(const std::string& option, const std::string& text, int low, int high)
{
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value < low || value > high)
    throw UsageError(option + " needs a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
                     ", not \"" + text + "\"");
  return value;
}

// lowOpen makes the lower bound exclusive: --seconds 0 is refused while --tail 0 is accepted.
// isfinite also rejects the "inf" and "nan" that from_chars can parse. The bounds are printed as
// whole numbers, which the callers' 0 and 3600 are.
double ParseSeconds(const std::string& option, const std::string& text, double low, double high, bool lowOpen)
{
  double value = NAN;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value) ||
      (lowOpen ? value <= low : value < low) || value > high)
    throw UsageError(option + " needs a number of seconds " + (lowOpen ? "above " : "from ") +
                     std::to_string(static_cast<int>(low)) + " to " + std::to_string(static_cast<int>(high)) +
                     ", not \"" + text + "\"");
  return value;
}

// Splits at every comma and parses each piece as a note from 0 to 127. An empty piece, as in
// "60,,64" or a trailing comma, fails in ParseInt. Duplicates are kept.
std::vector<int> ParseNotes(const std::string& option, const std::string& text)
{
  std::vector<int> notes;
  size_t start = 0;
  while (true)
  {
    const size_t comma = text.find(',', start);
    // When comma is npos, substr takes the rest of the text, so the last piece goes through this
    // same line before the loop returns.
    notes.push_back(ParseInt(option, text.substr(start, comma - start), 0, 127));
    if (comma == std::string::npos)
      return notes;
    start = comma + 1;
  }
}

// Splits at the first comma only, so a second comma stays in END and makes it fail to parse. START
// may be 0, but END must be above 0 and strictly after START; "1.5,1.5" is refused.
NoteWindow ParseNote(const std::string& option, const std::string& text)
{
  const size_t comma = text.find(',');
  if (comma == std::string::npos)
    throw UsageError(option + " needs START,END in seconds, not \"" + text + "\"");
  NoteWindow note;
  note.start = ParseSeconds(option, text.substr(0, comma), 0, 3600, false);
  note.end = ParseSeconds(option, text.substr(comma + 1), 0, 3600, true);
  if (*note.end <= note.start)
    throw UsageError(option + " needs an END after its START, not \"" + text + "\"");
  return note;
}

// Holds everything the command line can set, for all commands. Each Run function reads the fields
// it needs and ignores the rest. The optionals tell "not given" apart from a value: bench requires
// voices and seconds, and edit refuses after without screenshot.
struct Options
{
  std::vector<std::string> positional;
  std::string output, state, saveState;
  std::optional<std::string> preset;
  std::optional<std::string> track;
  std::optional<NoteWindow> note;
  std::vector<std::pair<std::string, std::string>> sets;
  int rate = 48000;
  int block = 512;
  bool offline = false;
  bool samples = false;
  double tail = 2.0;
  std::optional<int> voices;
  std::optional<double> seconds;
  ShotOptions shot;
  std::vector<int> notes;
  std::optional<std::string> assign;
  std::string screenshot;
  std::optional<double> after;
};

// Starts at argv[2], because argv[1] is the command. An option of the form --name=value is split
// at its first '=', so "--rate=44100" and "--rate 44100" mean the same. Flags such as --offline
// ignore any inline value.
Options ParseOptions(int argc, char** argv)
{
  Options options;
  for (int i = 2; i < argc; ++i)
  {
    std::string arg = argv[i];
    std::optional<std::string> inlineValue;
    // Only arguments starting with "--" are split, so "-o=x" stays whole and is then rejected as
    // an unknown option.
    if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos)
    {
      inlineValue = arg.substr(arg.find('=') + 1);
      arg = arg.substr(0, arg.find('='));
    }
    // Takes the inline value when there is one. Otherwise it advances i past the next argument, so
    // the loop never reads that value as an option. A missing value at the end of the line throws.
    auto value = [&]() -> std::string {
      if (inlineValue)
        return *inlineValue;
      if (i + 1 >= argc)
        throw UsageError(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "-o" || arg == "--output")
      options.output = value();
    else if (arg == "--rate")
      options.rate = ParseInt(arg, value(), 8000, 768000);
    else if (arg == "--block")
      options.block = ParseInt(arg, value(), 1, 65536);
    else if (arg == "--offline")
      options.offline = true;
    else if (arg == "--samples")
      options.samples = true;
    else if (arg == "--tail")
      options.tail = ParseSeconds(arg, value(), 0, 3600, false);
    else if (arg == "--state")
      options.state = value();
    else if (arg == "--save-state")
      options.saveState = value();
    else if (arg == "--preset")
      options.preset = value();
    else if (arg == "--track")
      options.track = value();
    else if (arg == "--note")
      options.note = ParseNote(arg, value());
    else if (arg == "--theme")
    {
      const std::string theme = value();
      if (theme != "light" && theme != "dark")
        throw UsageError("--theme needs light or dark, not \"" + theme + "\"");
      // Giving --theme replaces kSnapshotAsSettings, so the plug-in's own theme setting is used
      // only when --theme is absent.
      options.shot.light = theme == "light" ? kSnapshotOn : kSnapshotOff;
    }
    else if (arg == "--scale")
      options.shot.scale = ParseInt(arg, value(), 1, 2);
    else if (arg == "--crop")
      options.shot.crop = kSnapshotOn;
    else if (arg == "--notes")
      options.notes = ParseNotes(arg, value());
    else if (arg == "--assign")
      options.assign = value();
    else if (arg == "--voices")
      options.voices = ParseInt(arg, value(), 1, 85 * 16);
    else if (arg == "--seconds")
      options.seconds = ParseSeconds(arg, value(), 0, 3600, true);
    else if (arg == "--screenshot")
      options.screenshot = value();
    else if (arg == "--after")
      options.after = ParseSeconds(arg, value(), 0, 3600, false);
    else if (arg == "--set")
    {
      const std::string setting = value();
      const size_t equals = setting.find('=');
      // The split is at the first '=', so a VALUE may itself contain '='. An empty NAME is
      // refused, but an empty VALUE is kept. Settings are stored in order for ApplySettings.
      if (equals == std::string::npos || equals == 0)
        throw UsageError("--set needs NAME=VALUE, not \"" + setting + "\"");
      options.sets.emplace_back(setting.substr(0, equals), setting.substr(equals + 1));
    }
    else if (arg.size() > 1 && arg[0] == '-')
      throw UsageError("unknown option " + arg);
    else
      options.positional.push_back(arg);
  }
  return options;
}

void ExpectPositional(const Options& options, size_t count, const char* what)
{
  // Requires exactly count positionals. Too few names what is missing, and too many quotes the
  // first extra one.
  if (options.positional.size() < count)
    throw UsageError(std::string("missing ") + what);
  if (options.positional.size() > count)
    throw UsageError("unexpected argument \"" + options.positional[count] + "\"");
}

// Reads the whole file as raw bytes, then refuses it if it is empty or larger than 256 << 20 bytes
// (256 MiB). A read error shows up as badbit, not as the end of the stream.
std::vector<uint8_t> ReadStateFile(const std::string& path)
{
  constexpr size_t kMaxState = 256u << 20;
  std::ifstream file(path, std::ios::binary);
  if (!file)
    throw HostError("cannot open state file " + path);
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad())
    throw HostError("cannot read state file " + path);
  if (data.empty())
    throw HostError("state file " + path + " is empty");
  if (data.size() > kMaxState)
    throw HostError("state file " + path + " is too large (over 256 MiB)");
  return data;
}

void WriteStateFile(const std::string& path, const std::vector<uint8_t>& data)
{
  // trunc replaces any existing file. Testing the stream after close catches failures to open,
  // write or flush, all in one check.
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  file.close();
  if (!file)
    throw HostError("cannot write state file " + path);
}

// Reads the ID's bytes from the most significant down, so a four-character ID prints in its
// written order between quotes. If any byte falls outside 0x20 to 0x7E, the whole ID is printed as
// eight hex digits instead; an ID of 1 gives "0x00000001".
std::string FourChars(VstInt32 id)
{
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8)
  {
    const char c = static_cast<char>((static_cast<uint32_t>(id) >> shift) & 0xFF);
    // char may be signed, so bytes from 0x80 up come out negative and fail this same test.
    if (c < 0x20 || c > 0x7E)
    {
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%08X", static_cast<uint32_t>(id));
      return hex;
    }
    text += c;
  }
  return "'" + text + "'";
}

// Names each set bit in table order and clears it from rest. Bits left over are appended as one
// hex number: HasEditor plus bit 20 gives "HasEditor 0x100000". No flags at all gives "none".
std::string FlagNames(VstInt32 flags)
{
  // The SDK's flags, the deprecated ones included, since old plug-ins still set them.
  static const std::pair<VstInt32, const char*> kNames[] = {
    {effFlagsHasEditor, "HasEditor"},         {1 << 1, "HasClip"},
    {1 << 2, "HasVu"},                        {effFlagsCanMono, "CanMono"},
    {effFlagsCanReplacing, "CanReplacing"},   {effFlagsProgramChunks, "ProgramChunks"},
    {effFlagsIsSynth, "IsSynth"},             {effFlagsNoSoundInStop, "NoSoundInStop"},
    {1 << 10, "ExtIsAsync"},                  {1 << 11, "ExtHasBuffer"},
    {effFlagsCanDoubleReplacing, "CanDoubleReplacing"}};
  std::string names;
  VstInt32 rest = flags;
  for (const auto& [bit, name] : kNames)
  {
    if (flags & bit)
    {
      names += names.empty() ? "" : " ";
      names += name;
      rest &= ~bit;
    }
  }
  if (rest)
  {
    char hex[32];
    std::snprintf(hex, sizeof hex, "%s0x%X", names.empty() ? "" : " ", static_cast<uint32_t>(rest));
    names += hex;
  }
  return names.empty() ? "none" : names;
}

const char* CategoryName(VstIntPtr category)
{
  static const char* const kNames[] = {"unknown",     "effect",    "synth",         "analysis",
                                       "mastering",   "spatialiser", "room effect", "surround effect",
                                       "restoration", "offline process", "shell",   "generator"};
  // Negative categories and those past the twelve names give "?". RunInfo still prints the raw
  // number beside the name.
  return category >= 0 && category < static_cast<VstIntPtr>(std::size(kNames)) ? kNames[category] : "?";
}

/** Opens the plug-in and gives it the sample rate and block size, as a host does
 *  before it plays. */
void OpenForPlaying(Plugin& plugin, const Options& options)
{
  plugin.Open();
  plugin.SetSampleRate(options.rate);
  plugin.SetBlockSize(options.block);
}

/** --set, in the order given, each reported on standard error. */
void ApplySettings(Plugin& plugin, const Options& options)
{
  // The settings run in command-line order, so a later --set of the same parameter overrides an
  // earlier one.
  for (const auto& [name, value] : options.sets)
    std::fprintf(stderr, "orvo-render: %s\n", ApplySetting(plugin, name, value).c_str());
}

/** --preset: Orvo's preset file, handed over as a state chunk. Only after the plug-in
 *  has been opened, since Orvo makes its preset folder on its first start. */
void LoadPreset(Plugin& plugin, const Options& options)
{
  if (!options.preset)
    return;
  // The unique ID is checked before any preset file is read, so a wrong plug-in is reported
  // without touching the preset folder.
  if (plugin.Effect().uniqueID != kOrvoUniqueId)
    throw HostError("--preset reads Orvo's presets only, and " + plugin.Path() + " is " +
                    FourChars(plugin.Effect().uniqueID) + ", not 'Orvo'");
  if (!plugin.SetChunk(ReadOrvoPresetChunk(*options.preset)))
    throw HostError("the plug-in did not take the preset \"" + *options.preset + "\"");
  std::fprintf(stderr, "orvo-render: preset \"%s\" loaded\n", options.preset->c_str());
}

// Opens the plug-in and loads any --preset before printing, so the parameter values shown are the
// preset's. All program names are fetched first, and the list is printed only if at least one name
// is not empty.
int RunInfo(const Options& options)
{
  ExpectPositional(options, 1, "PLUGIN");
  Host host(options.rate, options.block, options.offline);
  Plugin plugin(options.positional[0]);
  OpenForPlaying(plugin, options);
  LoadPreset(plugin, options);

  const AEffect& effect = plugin.Effect();
  FILE* out = gOut;
  std::fprintf(out, "plug-in         %s\n", plugin.Path().c_str());
  std::fprintf(out, "effect name     %s\n", plugin.EffectName().c_str());
  std::fprintf(out, "vendor          %s\n", plugin.VendorString().c_str());
  std::fprintf(out, "product         %s\n", plugin.ProductString().c_str());
  std::fprintf(out, "vendor version  %ld\n", static_cast<long>(plugin.VendorVersion()));
  std::fprintf(out, "unique id       %s\n", FourChars(effect.uniqueID).c_str());
  std::fprintf(out, "version         %d (effect), VST %ld\n", effect.version, static_cast<long>(plugin.VstVersion()));
  const VstIntPtr category = plugin.Category();
  std::fprintf(out, "category        %s (%ld)\n", CategoryName(category), static_cast<long>(category));
  std::fprintf(out, "inputs          %d\n", effect.numInputs);
  std::fprintf(out, "outputs         %d\n", effect.numOutputs);
  std::fprintf(out, "initial delay   %d samples\n", effect.initialDelay);
  std::fprintf(out, "flags           %s\n", FlagNames(effect.flags).c_str());

  std::fprintf(out, "programs        %d, current %d\n", effect.numPrograms, plugin.CurrentProgram());
  std::vector<std::string> programs;
  bool anyName = false;
  for (int i = 0; i < effect.numPrograms; ++i)
  {
    programs.push_back(plugin.ProgramName(i));
    anyName = anyName || !programs.back().empty();
  }
  if (!anyName && effect.numPrograms > 0)
    std::fprintf(out, "  (the plug-in gives no program names through effGetProgramNameIndexed)\n");
  for (int i = 0; anyName && i < effect.numPrograms; ++i)
    std::fprintf(out, "  %5d  %s\n", i, programs[static_cast<size_t>(i)].c_str());
  std::fprintf(out, "parameters      %d\n", effect.numParams);
  if (effect.numParams > 0)
    std::fprintf(out, "  %5s  %-24s %-10s %-16s %s\n", "index", "name", "label", "display", "normalised");
  for (int i = 0; i < effect.numParams; ++i)
  {
    std::fprintf(out, "  %5d  %-24s %-10s %-16s %.6g\n", i, plugin.ParamName(i).c_str(), plugin.ParamLabel(i).c_str(),
                 plugin.ParamDisplay(i).c_str(), static_cast<double>(plugin.GetParameter(i)));
  }
  return 0;
}

// Everything that needs no plug-in is checked first: the arguments, the output path, the MIDI
// file, the track and the state file. Then, in order, the state chunk, the preset and the --set
// values are applied, and the resulting state is optionally saved. Only after all that is the
// output file created.
int RunRender(const Options& options)
{
  ExpectPositional(options, 2, "PLUGIN or MIDIFILE");
  if (options.output.empty())
    throw UsageError("missing -o OUT");
  if (!options.state.empty() && options.preset)
    throw UsageError("give --state or --preset, not both");
  AudioWriter::CheckPath(options.output);
  const std::string& pluginPath = options.positional[0];
  const std::string& midiPath = options.positional[1];

  // Everything that can be checked without the plug-in is checked first.
  MidiFile song = MidiFile::Load(midiPath);
  if (options.track)
    song.KeepOnlyTrack(*options.track);
  std::vector<uint8_t> state;
  if (!options.state.empty())
    state = ReadStateFile(options.state);

  Host host(options.rate, options.block, options.offline);
  Plugin plugin(pluginPath);
  // This is refused before Open, since the writer takes its channel count from numOutputs.
  if (plugin.Effect().numOutputs == 0)
    throw HostError(pluginPath + " has no audio outputs");
  OpenForPlaying(plugin, options);
  // A state answered with 0 only warns, because plug-ins differ in what they return from
  // effSetChunk.
  if (!state.empty() && !plugin.SetChunk(state))
    std::fprintf(stderr, "orvo-render: warning: the plug-in answered 0 to the state from %s (some plug-ins "
                         "always do; others did not take it)\n", options.state.c_str());
  LoadPreset(plugin, options);
  ApplySettings(plugin, options);
  // The state is saved after every --set and before rendering, so a later render with --state
  // starts exactly where this one did.
  if (!options.saveState.empty())
    WriteStateFile(options.saveState, plugin.GetChunk());

  // Used only for the progress total. A song of 96000 samples at 48000 Hz with the default 2 s
  // tail gives 96000 + 96000 = 192000 frames, or 4 s of progress.
  const int64_t lengthFrames = song.LengthSamples(options.rate) + std::llround(options.tail * options.rate);
  // The writer is an optional created inside the try, so the catch also covers a failing
  // constructor and can close the writer's file before removing it.
  std::optional<AudioWriter> writer;
  try
  {
    writer.emplace(options.output, plugin.Effect().numOutputs, options.rate);
    Progress progress("rendering " + midiPath, static_cast<double>(lengthFrames) / options.rate);
    const RenderResult result = RenderSong(plugin, host, song, options.tail, *writer, progress);
    writer->Close();
    char summary[512];
    std::snprintf(summary, sizeof summary, "wrote %s: %d channel(s), %d Hz, %lld frames (%.3f s), %s",
                  options.output.c_str(), plugin.Effect().numOutputs, options.rate,
                  static_cast<long long>(result.frames), static_cast<double>(result.frames) / options.rate,
                  DescribeLevel(result.peak, result.nonFinite).c_str());
    progress.Finish(summary);
  }
  catch (...)
  {
    // No half-written file is left behind to be taken for a result.
    writer.reset();
    std::remove(options.output.c_str());
    throw;
  }
  return 0;
}

// factor is wall time in process calls divided by audio time: 0.5 s for 10 s of audio gives 0.05,
// printed as 20.0x faster than real time. The per-voice figure divides by voices as well: with 8
// voices, 0.5 / (8 × 10) s gives 6.25 ms per voice-second.
int RunBench(const Options& options)
{
  ExpectPositional(options, 1, "PLUGIN");
  if (!options.voices)
    throw UsageError("missing --voices N");
  if (!options.seconds)
    throw UsageError("missing --seconds S");
  Host host(options.rate, options.block, options.offline);
  Plugin plugin(options.positional[0]);
  OpenForPlaying(plugin, options);
  LoadPreset(plugin, options);
  ApplySettings(plugin, options);

  Progress progress("timing " + std::to_string(*options.voices) + " voices", *options.seconds);
  const BenchResult result = Bench(plugin, host, *options.voices, *options.seconds, progress);
  progress.Finish("done");
  const double factor = result.processSeconds / result.audioSeconds;
  const double perVoiceSecond = result.processSeconds / (*options.voices * result.audioSeconds);
  FILE* out = gOut;
  std::fprintf(out, "plug-in         %s (%s)\n", plugin.Path().c_str(), plugin.EffectName().c_str());
  std::fprintf(out, "notes held      %d, MIDI notes %d to %d on %d channel%s, velocity 100\n", *options.voices,
               result.lowestNote, result.highestNote, result.channels, result.channels > 1 ? "s" : "");
  std::fprintf(out, "audio           %.3f s at %d Hz, blocks of %d, %s\n", result.audioSeconds, options.rate,
               options.block, options.offline ? "offline" : "real time");
  std::fprintf(out, "processing      %.4f s in the process calls\n", result.processSeconds);
  std::fprintf(out, "real-time factor %.4f (processing / audio time; %.1fx faster than real time)\n", factor,
               factor > 0 ? 1.0 / factor : INFINITY);
  std::fprintf(out, "per voice       %.3f ms of processing per voice-second\n", perVoiceSecond * 1000.0);
  std::fprintf(out, "cpu per voice   %.3f ms of CPU time per voice-second\n",
               1000.0 * result.processCpuSeconds / (*options.voices * result.audioSeconds));
  // Passes 0 as the non-finite count because BenchResult keeps no count of NaN or infinite
  // samples.
  std::fprintf(out, "output          %s\n", DescribeLevel(result.peak, 0).c_str());
  return 0;
}

/** --assign PARAM[=SOURCE,...]: the sources (checked before the plug-in is opened). */
std::vector<int> AssignedSources(const std::string& assign)
{
  // Only the sources after '=' are parsed here; the parameter before it is looked up in
  // ApplyAssign. With no '=', the list is empty, which means showing the panel without adding
  // slots. Every piece, even an empty one, must name a known source, and all names are checked
  // before the limit of four is.
  std::vector<int> sources;
  const size_t equals = assign.find('=');
  if (equals == 0 || assign.empty())
    throw UsageError("--assign needs PARAM[=SOURCE,...], not \"" + assign + "\"");
  if (equals == std::string::npos)
    return sources;
  size_t start = equals + 1;
  while (true)
  {
    const size_t comma = assign.find(',', start);
    const std::string name = assign.substr(start, comma - start);
    const int source = FindOrvoModSource(name);
    if (source < 0)
      throw UsageError("--assign: no modulation source \"" + name + "\" (LFO1, Velocity, ModWheel, ...)");
    sources.push_back(source);
    if (comma == std::string::npos)
      break;
    start = comma + 1;
  }
  if (sources.size() > 4)
    throw UsageError("--assign takes four sources at most");
  return sources;
}

/** --assign: adds the slots to the plug-in's state and asks for the parameter's panel. */
void ApplyAssign(Plugin& plugin, const std::string& assign, ShotOptions& shot)
{
  // Parameters that are not assignable are refused. Those with a panel but not modulatable accept
  // only the bare panel request. The slots are added by rewriting the chunk from GetChunk and
  // setting it back, so the preset and --set values applied earlier carry over. panel stores index
  // + 1 because 0 means no panel.
  const std::vector<int> sources = AssignedSources(assign);
  const int paramIdx = FindParameter(plugin, assign.substr(0, assign.find('=')));
  const EModAssignable kind = GetModAssignable(paramIdx);
  if (kind == kModNotAssignable || (!sources.empty() && kind != kModModulatable))
    throw HostError("--assign: " + plugin.ParamName(paramIdx) +
                    (kind == kModNotAssignable ? " has no modulation panel" : " takes no modulation slots"));
  if (!sources.empty() && !plugin.SetChunk(AddOrvoModulation(plugin.GetChunk(), paramIdx, sources)))
    throw HostError("the plug-in did not take the state with the modulation added");
  shot.panel = paramIdx + 1;
}

// The order sets the picture's content: first the preset, then the --set values, then the --assign
// slots, then the held notes. HoldNotes leaves the notes sounding and the plug-in resumed, so the
// drawn editor shows them moving.
int RunShot(const Options& options)
{
  ExpectPositional(options, 1, "PLUGIN");
  if (options.output.empty())
    throw UsageError("missing -o FILE.png");
  Host host(options.rate, options.block, options.offline);
  Plugin plugin(options.positional[0]);
  OpenForPlaying(plugin, options);
  LoadPreset(plugin, options);
  ApplySettings(plugin, options);
  ShotOptions shot = options.shot;
  if (options.assign)
    ApplyAssign(plugin, *options.assign, shot);
  if (!options.notes.empty())
  {
    std::fprintf(stderr, "orvo-render: holding %zu note(s) for half a second\n", options.notes.size());
    HoldNotes(plugin, host, options.notes, 0.5);
  }
  const ShotResult picture = WriteEditorPicture(plugin, shot, options.output);
  std::fprintf(gOut, "wrote %s: %d x %d pixels\n", options.output.c_str(), picture.width, picture.height);
  return 0;
}

// The LivePlayer is declared after plugin and host, so its destructor, which stops the thread and
// suspends the plug-in, runs before they are destroyed. That holds both when RunEdit returns and
// when it throws. The notes sound for the whole of RunEditor, and --after defaults to 1 second.
int RunEdit(const Options& options)
{
  ExpectPositional(options, 1, "PLUGIN");
  if (options.after && options.screenshot.empty())
    throw UsageError("--after needs --screenshot FILE.png");
  Host host(options.rate, options.block, options.offline);
  Plugin plugin(options.positional[0]);
  OpenForPlaying(plugin, options);
  LoadPreset(plugin, options);
  ApplySettings(plugin, options);
  EditorOptions editor;
  editor.screenshot = options.screenshot;
  editor.after = options.after.value_or(1.0);
  editor.seconds = options.seconds;
  std::optional<LivePlayer> player;
  if (!options.notes.empty())
  {
    std::fprintf(stderr, "orvo-render: holding %zu note(s) while the editor is open\n", options.notes.size());
    player.emplace(plugin, host, options.notes);
  }
  RunEditor(plugin, host, editor);
  return 0;
}

// Each file is read, analysed and printed in turn, and every row is flushed. A failure in a later
// file throws only after the rows of the earlier files have been written.
int RunAnalyze(const Options& options)
{
  if (options.positional.empty())
    throw UsageError("missing AUDIOFILE");
  FILE* out = gOut;
  for (size_t i = 0; i < options.positional.size(); ++i)
  {
    const std::string& path = options.positional[i];
    const AudioData audio = ReadAudioFile(path);
    const double seconds = static_cast<double>(audio.Frames()) / audio.rate;
    if (seconds > 60.0)
      std::fprintf(stderr, "orvo-render: analysing %s (%.1f s of audio)...\n", path.c_str(), seconds);
    const std::string row = FeatureRow(Analyse(audio, options.note.value_or(NoteWindow{})), path);
    // The heading waits for the first file, so that a bad first file prints nothing.
    if (i == 0)
      std::fprintf(out, "%s\n", FeatureHeader().c_str());
    std::fprintf(out, "%s\n", row.c_str());
    std::fflush(out);
  }
  return 0;
}

int RunCompare(const Options& options)
{
  // This check gives one message when both files are missing. ExpectPositional then refuses a
  // third file.
  if (options.positional.size() < 2)
    throw UsageError("missing REFERENCE and NEW audio files");
  ExpectPositional(options, 2, "REFERENCE NEW");
  const AudioData reference = ReadAudioFile(options.positional[0]);
  const AudioData candidate = ReadAudioFile(options.positional[1]);
  const Comparison comparison =
    CompareRenders(reference, candidate, options.note.value_or(NoteWindow{}), options.samples);
  std::fputs(FormatComparison(comparison).c_str(), gOut);
  // Exit code 3 tells a failed comparison apart from usage errors (2) and other errors (1).
  return comparison.Pass() ? 0 : 3;
}

int RunMeasure(const Options& options)
{
  ExpectPositional(options, 1, "AUDIOFILE");
  const AudioData audio = ReadAudioFile(options.positional[0]);
  std::fprintf(gOut, "%s\n", FormatMeasures(MeasureSound(audio, options.note.value_or(NoteWindow{}))).c_str());
  return 0;
}

} // namespace

// Help is recognised only as the first argument; "--help" after a command is rejected as an
// unknown option. Exit codes are 0 for success, 2 for usage errors, 1 for any other exception and
// 3 for a failed compare.
int main(int argc, char** argv)
{
  if (argc < 2 || std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)
  {
    std::fputs(kUsage, argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  // Done before any plug-in is loaded, so all of a plug-in's output goes to standard error.
  SeparateOutput();
  const std::string command = argv[1];
  try
  {
    // All options are parsed before the command is matched, so a bad option is reported even when
    // the command is unknown.
    const Options options = ParseOptions(argc, argv);
    int result = 0;
    if (command == "info")
      result = RunInfo(options);
    else if (command == "render")
      result = RunRender(options);
    else if (command == "bench")
      result = RunBench(options);
    else if (command == "shot")
      result = RunShot(options);
    else if (command == "edit")
      result = RunEdit(options);
    else if (command == "analyze" || command == "analyse")
      result = RunAnalyze(options);
    else if (command == "compare")
      result = RunCompare(options);
    else if (command == "measure")
      result = RunMeasure(options);
    else
      throw UsageError("unknown command \"" + command + "\"");
    // gOut is a stream of its own once SeparateOutput succeeded, so it is flushed here to push the
    // whole report out before returning.
    std::fflush(gOut);
    return result;
  }
  catch (const UsageError& error)
  {
    std::fprintf(stderr, "orvo-render: %s (see orvo-render --help)\n", error.what());
    return 2;
  }
  catch (const std::exception& error)
  {
    std::fprintf(stderr, "orvo-render: %s\n", error.what());
    return 1;
  }
}
