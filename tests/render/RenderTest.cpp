// orvo-render end to end: the tool runs as its own process and loads the built Orvo.so
// through the VST 2.4 entry point, as a DAW would.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "CPresetManager.h"
#include "IPlugPaths.h"
#include "RenderHarness.h"
#include "TempDataHome.h"

using namespace render_test;

namespace
{


// The rate of every render made without --rate, as the first test asserts, so frames count at
// 48000 a second: 0.5 s is frame 24000 and 1.5 s is frame 72000.
constexpr int kRate = 48000;

/** A temporary home (so that Orvo's preset folder lands there) and helpers to run
 *  the tool in it. */
class OrvoRender : public ToolFixture
{
protected:

  /** Renders a MIDI file through Orvo and returns the audio; fails the test when the
   *  tool fails. */
  Audio Render(const SmfBuilder& midi, std::vector<std::string> extra = {}, const std::string& name = "out.wav")
  {
    // Every render writes the same in.mid in the fixture's folder, so renders must run one after
    // another.
    midi.Write(File("in.mid"));
    // The MIDI file comes before -o and its output path, and any extra options follow them.
    std::vector<std::string> args = {"render", kOrvo, File("in.mid"), "-o", File(name)};
    args.insert(args.end(), extra.begin(), extra.end());
    const RunResult result = Tool(args);
    // EXPECT rather than ASSERT, since this helper returns a value; a failed run returns an empty
    // Audio, so the caller's size checks fail as well.
    EXPECT_EQ(result.exitCode, 0) << result.err;
    if (result.exitCode != 0)
      return {};
    return ReadAudio(File(name));
  }

  /** The index of a parameter as `info` lists it. */
  int IndexFromInfo(const std::string& name)
  {
    // Only lines whose first two whitespace-separated fields are an integer and then the name
    // match; any other line fails the extraction and is skipped.
    const RunResult info = Tool({"info", kOrvo});
    std::istringstream lines(info.out);
    std::string line;
    while (std::getline(lines, line))
    {
      std::istringstream fields(line);
      int index = -1;
      std::string found;
      if (fields >> index >> found && found == name)
        return index;
    }
    // No line matched, or info printed nothing.
    return -1;
  }
};

/** One A4 from 0.5 s to 1.5 s at 120 beats per minute; the file ends at 2 s. */
SmfBuilder SingleA4()
{
  // At 480 ticks a quarter and the default 120 beats per minute, a tick is 1/960 s; the deltas
  // 480, 960 and 480 put the note on at 0.5 s, off at 1.5 s and the end at 2 s.
  return SmfBuilder(480).NoteOn(480, 69).NoteOff(960, 69).End(480);
}

} // namespace

TEST_F(OrvoRender, SingleA4SoundsAt440HzAfterExactSilence)
{
  // A 2 s file plus a 0.5 s tail is 2.5 × 48000 = 120000 frames, the count checked below.
  const Audio audio = Render(SingleA4(), {"--tail", "0.5"});
  ASSERT_EQ(audio.channels, 2);
  ASSERT_EQ(audio.rate, kRate);
  EXPECT_EQ(audio.Frames(), 120000u);
  const size_t onset = FirstSound(audio);
  // The first sound may fall anywhere in the 64 frames from 24000 (0.5 s), never before it.
  EXPECT_GE(onset, 24000u) << "sound before the note";
  EXPECT_LT(onset, 24000u + 64u) << "the note starts late";
  const std::vector<double> mono = audio.Mono();
  // The pitch is read from 0.7 s to 1.2 s (frames 33600 to 57600), well inside the note, searching
  // only 300 to 600 Hz.
  EXPECT_NEAR(Pitch(mono, 24000 + 9600, 24000 + 33600, kRate, 300.0, 600.0), 440.0, 0.5);
}

TEST_F(OrvoRender, LengthIsTheMidiLengthPlusTheTailToTheSample)
{
  // Options stay text because they go onto the command line as they are.
  struct Case
  {
    const char* rate;
    const char* block;
    const char* tail;
    int64_t frames;
  };
  // 100 ticks at 0.6 s a quarter then 77 at 0.4375 s, 96 ticks a quarter: 0.9759114583 s.
  // The end-of-track mark at tick 177 outlasts the note, which ends at tick 150.
  const SmfBuilder midi =
    SmfBuilder(96).Tempo(0, 600000).NoteOn(0, 60).Tempo(100, 437500).NoteOff(50, 60).End(27);
  // 60 + 77 × 0.4375 = 93.6875 quarter-seconds over 96 ticks is 0.9759114583 s; at 44100 that is
  // 43037.7, rounded to 43038.
  const double seconds = (100 * 0.6 + 77 * 0.4375) / 96;
  // The MIDI part and the tail are rounded each on its own: 44100 gives 43038 + 11025 = 54063,
  // 48000 gives 46844, and 22050 gives 21519 + 22050 = 43569. Block sizes of 100, 512 and 7 divide
  // none of these, so the count must not depend on the block size.
  const Case cases[] = {
    {"44100", "100", "0.25", std::llround(seconds * 44100) + 11025},
    {"48000", "512", "0", std::llround(seconds * 48000)},
    {"22050", "7", "1.00002", std::llround(seconds * 22050) + std::llround(1.00002 * 22050)},
  };
  for (const Case& c : cases)
  {
    // Every case writes out.wav again, so each check reads only its own render.
    const Audio audio = Render(midi, {"--rate", c.rate, "--block", c.block, "--tail", c.tail});
    EXPECT_EQ(static_cast<int64_t>(audio.Frames()), c.frames) << c.rate << " Hz, tail " << c.tail;
  }
}

TEST_F(OrvoRender, TempoChangeMovesTheNoteToItsSample)
{
  // The same note at beat 2: at a steady 120 it falls at 1 s; with 240 from beat 1 on,
  // at 0.75 s.
  const Audio steady = Render(SmfBuilder(480).NoteOn(960, 69).NoteOff(480, 69), {"--tail", "0.2"}, "steady.wav");
  // Ticks 0 to 480 take 0.5 s at 120 and ticks 480 to 960 take 0.25 s at 240, so the note-on (raw
  // status 0x90, velocity 100) falls at 0.75 s, frame 36000, against frame 48000 for the steady
  // file.
  const Audio faster = Render(
    SmfBuilder(480).Tempo(0, 500000).Tempo(480, 250000).Event(480, {0x90, 69, 100}).NoteOff(480, 69),
    {"--tail", "0.2"}, "faster.wav");
  const size_t steadyOnset = FirstSound(steady), fasterOnset = FirstSound(faster);
  EXPECT_GE(steadyOnset, 48000u);
  EXPECT_LT(steadyOnset, 48000u + 64u);
  // 48000 - 36000 = 12000 frames; the difference holds only if both onsets sit the same number of
  // frames after their notes.
  EXPECT_EQ(steadyOnset - fasterOnset, 12000u) << "the note moved by other than 0.25 s";
}

TEST_F(OrvoRender, SetByNameOrIndexActs)
{
  // The index is taken from info, so the test holds however the parameters are ordered.
  const int index = IndexFromInfo("MasterVol");
  ASSERT_GE(index, 0) << "info lists no MasterVol";
  const Audio plain = Render(SingleA4(), {}, "plain.wav");
  const Audio byName = Render(SingleA4(), {"--set", "MasterVol=0.2"}, "name.wav");
  const Audio byIndex = Render(SingleA4(), {"--set", std::to_string(index) + "=0.2"}, "index.wav");
  // Frames past 72000 make sure the window of the held note, 0.5 s to 1.5 s, lies wholly inside
  // every render.
  ASSERT_GT(plain.Frames(), 72000u);
  const double plainLevel = Rms(plain.Mono(), 24000, 72000);
  const double quieter = Rms(byName.Mono(), 24000, 72000);
  EXPECT_GT(plainLevel, 0.0);
  // Setting MasterVol to 0.2 must cut the note's RMS to below 70 % of the default.
  EXPECT_LT(quieter, 0.7 * plainLevel);
  // The two renders must match sample for sample, not only in level.
  EXPECT_EQ(byName.data, byIndex.data) << "by index and by name set different things";
}

TEST_F(OrvoRender, SavedStateReproducesTheRenderBitForBit)
{
  // --save-state stores the plug-in's state as it is after --set has applied MasterVol=0.3.
  const Audio first = Render(SingleA4(), {"--set", "MasterVol=0.3", "--save-state", File("state.bin")}, "a.wav");
  ASSERT_TRUE(std::filesystem::exists(File("state.bin")));
  const Audio again = Render(SingleA4(), {"--state", File("state.bin")}, "b.wav");
  const Audio plain = Render(SingleA4(), {}, "c.wav");
  ASSERT_GT(first.Frames(), 0u);
  EXPECT_TRUE(first.data == again.data) << "the restored state renders differently";
  // Without this check, a state file that carried nothing would pass the check above whenever 0.3
  // rendered like the default.
  EXPECT_FALSE(first.data == plain.data) << "the state did not carry the setting";
}

TEST_F(OrvoRender, PresetIsRestoredAsADawRestoresAProject)
{
  // Orvo starts on "!initial": loading it changes nothing.
  const Audio plain = Render(SingleA4(), {}, "plain.wav");
  // Loading "!initial" must leave every sample as the plug-in starts.
  const Audio initial = Render(SingleA4(), {"--preset", "!initial"}, "initial.wav");
  ASSERT_GT(plain.Frames(), 0u);
  EXPECT_TRUE(plain.data == initial.data) << "\"!initial\" renders unlike the plug-in's start";

  // A preset of our own in a folder of its own: "!initial" with the master volume
  // (parameter 8, the ninth of the 146 value lines that end the text) turned down.
  const std::string folder = iplug::JoinPath(home.DataFolder(), {"Glimmerwerk", "Orvo", "Presets"});
  std::string text;
  ASSERT_TRUE(CPresetManager::ReadPresetFile(folder + "/!initial.orvopreset", text));
  std::vector<std::string> lines;
  // The text is split at each '\n'; a text ending in '\n' gives one entry per line and no empty
  // last entry.
  for (size_t start = 0; start < text.size();)
  {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  ASSERT_GT(lines.size(), 146u);
  // lines.size() - 146 is the first value line, and adding 8 picks parameter 8; with 200 lines
  // that is entry 62.
  lines[lines.size() - 146 + 8] = "0.100000000000000";
  std::string quietText;
  // Rejoined with a '\n' after every line, so the file keeps the layout it was read with.
  for (const auto& line : lines)
    quietText += line + "\n";
  ASSERT_TRUE(iplug::CreateFolders(folder + "/Mine"));
  ASSERT_TRUE(CPresetManager::WritePresetFile(folder + "/Mine/Quiet.orvopreset", quietText, false));

  // A preset is named by its path under the presets folder, without the extension.
  const Audio quiet = Render(SingleA4(), {"--preset", "Mine/Quiet", "--save-state", File("quiet.bin")}, "quiet.wav");
  ASSERT_GT(quiet.Frames(), 72000u);
  EXPECT_LT(Rms(quiet.Mono(), 24000, 72000), 0.5 * Rms(plain.Mono(), 24000, 72000));
  // The plug-in took the name with the state.
  EXPECT_NE(ReadText(File("quiet.bin")).find(std::string("Mine/Quiet\0", 11)), std::string::npos);
  // --set comes after the preset.
  const Audio reset = Render(SingleA4(), {"--preset", "Mine/Quiet", "--set", "MasterVol=0.5"}, "reset.wav");
  // Equality with the plain render holds only if 0.5 is the MasterVol that "!initial" carries, so
  // the later --set replaced the preset's 0.1.
  EXPECT_TRUE(reset.data == plain.data) << "--set did not override the preset";
}

TEST_F(OrvoRender, AnalyzeMeasuresARender)
{
  // The space in the file name checks that analyze's last column keeps the whole path.
  Render(SingleA4(), {"--tail", "0.5"}, "a4 note.wav");
  // --note gives the note's start and end in seconds, the same 0.5 s and 1.5 s as SingleA4.
  const RunResult result = Tool({"analyze", "--note", "0.5,1.5", File("a4 note.wav")});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  std::istringstream lines(result.out);
  std::string header, row, extra;
  ASSERT_TRUE(std::getline(lines, header) && std::getline(lines, row)) << result.out;
  EXPECT_FALSE(std::getline(lines, extra)) << "one row per file";
  std::istringstream fields(row);
  // A row is ten whitespace-separated values and then the file name, which is read last because it
  // may hold spaces.
  std::vector<std::string> values(10);
  for (auto& value : values)
    fields >> value;
  std::string file;
  // std::ws drops the separator, so the name starts at its first character and keeps its inner
  // spaces.
  std::getline(fields >> std::ws, file);
  EXPECT_EQ(file, File("a4 note.wav"));
  EXPECT_NEAR(std::stod(values[6]), 440.0, 1.0) << row;
  EXPECT_LT(std::stod(values[0]), 0.0) << row;
  // Column 9 is "-" when analyze raises no flag.
  EXPECT_EQ(values[9], "-") << "flags on a clean render: " << row;
}

TEST_F(OrvoRender, InfoAndBenchReport)
{
  const RunResult info = Tool({"info", kOrvo});
  ASSERT_EQ(info.exitCode, 0) << info.err;
  // Padding and '\n' are part of the expected text, so the whole value must match, not just a
  // prefix of it.
  for (const char* expected : {"effect name     Orvo\n", "vendor          Glimmerwerk\n", "inputs          0\n",
                               "outputs         2\n", "parameters      146\n", "IsSynth", "MasterVol"})
    EXPECT_NE(info.out.find(expected), std::string::npos) << "info lacks " << expected << "\n" << info.out;

  const RunResult bench = Tool({"bench", kOrvo, "--voices", "4", "--seconds", "0.5"});
  ASSERT_EQ(bench.exitCode, 0) << bench.err;
  EXPECT_NE(bench.out.find("real-time factor"), std::string::npos) << bench.out;
  EXPECT_NE(bench.out.find("per voice-second"), std::string::npos) << bench.out;
  // "silent" in the bench report would mean the held voices produced no output.
  EXPECT_EQ(bench.out.find("silent"), std::string::npos) << "the held notes made no sound";
}

// A plain test with a home of its own: cases whose errors do not need Orvo.so still run when it is
// absent.
TEST(RenderErrors, EachGivesOneLineAndAFailingExit)
{
  TempDataHome home;
  const std::string dir = home.Root();
  const bool haveOrvo = std::filesystem::exists(kOrvo);
  const std::string midi = dir + "/ok.mid", out = dir + "/out.wav";
  SingleA4().Write(midi);
  // Fourteen bytes that do not open with a MIDI header.
  SmfBuilder::WriteFile(dir + "/garbage.mid", {'n', 'o', 't', ' ', 'M', 'I', 'D', 'I', '.', '.', '.', '.', '.', '.'});
  const std::vector<uint8_t> good = SingleA4().Bytes();
  // A valid file with its last 5 bytes cut off, so the track ends before its data does.
  SmfBuilder::WriteFile(dir + "/cut.mid", std::vector<uint8_t>(good.begin(), good.end() - 5));
  SmfBuilder::WriteFile(dir + "/text.so", {'h', 'i', '\n'});
  // The fake plug-ins built from FakePlugin.cpp: no entry point, a null effect, a bad magic
  // number, and a silent instrument whose unique id is 'Fake'.
  const std::string noEntry = kFakeDir + "/fake_no_entry.so";
  const std::string nullEntry = kFakeDir + "/fake_null_effect.so";
  const std::string badMagic = kFakeDir + "/fake_bad_magic.so";
  const std::string otherSynth = kFakeDir + "/fake_other_synth.so";
  // A preset folder made by hand (so Orvo writes no factory presets) with a damaged
  // preset file in it.
  const std::string presets = iplug::JoinPath(home.DataFolder(), {"Glimmerwerk", "Orvo", "Presets"});
  ASSERT_TRUE(iplug::CreateFolders(presets));
  // 300 bytes of 'x' are the damaged preset that the "Bad" case loads.
  SmfBuilder::WriteFile(presets + "/Bad.orvopreset", std::vector<uint8_t>(300, 'x'));

  struct Case
  {
    std::vector<std::string> args;
    const char* message;
    bool needsOrvo;
  };
  // Each case gives the arguments, a piece of the one expected error line, and whether it needs
  // the built Orvo.so.
  const Case cases[] = {
    {{"play", kOrvo}, "unknown command", false},
    {{"info", dir + "/missing.so"}, "no such plug-in file", false},
    {{"info", dir + "/text.so"}, "cannot load", false},
    {{"info", noEntry}, "neither VSTPluginMain nor main", false},
    {{"info", nullEntry}, "returned no effect", false},
    {{"info", badMagic}, "bad magic", false},
    {{"render", badMagic, midi, "-o", out}, "bad magic", false},
    {{"render", kOrvo, dir + "/missing.mid", "-o", out}, "cannot open MIDI file", false},
    {{"render", kOrvo, dir + "/garbage.mid", "-o", out}, "not a standard MIDI file", false},
    {{"render", kOrvo, dir + "/cut.mid", "-o", out}, "cut short", false},
    {{"render", kOrvo, midi}, "missing -o", false},
    {{"render", kOrvo, midi, "-o", dir + "/out.mp3"}, "must end in .wav or .flac", false},
    {{"render", kOrvo, midi, "-o", out, "--rate", "fast"}, "--rate needs a whole number", false},
    {{"render", kOrvo, midi, "-o", out, "--block", "0"}, "--block needs a whole number", false},
    {{"render", kOrvo, midi, "-o", out, "--tail", "-1"}, "--tail needs a number of seconds", false},
    {{"render", kOrvo, midi, "-o", out, "--set", "MasterVol"}, "--set needs NAME=VALUE", false},
    {{"render", kOrvo, midi, "-o", out, "--frobnicate"}, "unknown option --frobnicate", false},
    {{"render", kOrvo, midi, "-o", out, "--state", dir + "/none.bin"}, "cannot open state file", false},
    {{"bench", kOrvo, "--voices", "0", "--seconds", "1"}, "--voices needs a whole number", false},
    {{"bench", kOrvo, "--voices", "4"}, "missing --seconds", false},
    {{"render", kOrvo, midi, "-o", out, "--set", "NoSuchKnob=1"}, "no parameter named \"NoSuchKnob\"", true},
    {{"render", kOrvo, midi, "-o", out, "--set", "4000=1"}, "no parameter with index 4000", true},
    {{"render", kOrvo, midi, "-o", out, "--preset", "NoSuchPreset"}, "no preset \"NoSuchPreset\"", true},
    {{"render", kOrvo, midi, "-o", out, "--preset", "Bad"}, "cannot read the preset \"Bad\"", true},
    {{"render", kOrvo, midi, "-o", out, "--preset", ""}, "--preset needs a preset name", true},
    {{"render", otherSynth, midi, "-o", out, "--preset", "!initial"}, "is 'Fake', not 'Orvo'", false},
    {{"bench", otherSynth, "--voices", "1", "--seconds", "1", "--preset", "!initial"}, "Orvo's presets only", false},
    {{"render", kOrvo, midi, "-o", out, "--preset", "!initial", "--state", midi}, "--state or --preset", false},
    {{"analyze"}, "missing AUDIOFILE", false},
    {{"analyze", dir + "/missing.wav"}, "cannot read audio file", false},
    {{"analyze", dir + "/garbage.mid"}, "cannot read audio file", false},
    {{"analyze", "--note", "2,1", midi}, "END after its START", false},
    {{"analyze", "--note", "2", midi}, "--note needs START,END", false},
  };
  for (const Case& c : cases)
  {
    // The command is built before the skip so that every failure message can name it.
    std::string command;
    for (const auto& arg : c.args)
      command += arg + " ";
    if (c.needsOrvo && !haveOrvo)
      continue;
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), kTool);
    // The tool runs in dir, so relative paths and anything it writes land in the temporary home.
    const RunResult result = RunProgram(dir, args);
    EXPECT_NE(result.exitCode, 0) << command;
    // A code of 128 or above is read as death by a signal, not as an error exit.
    EXPECT_LT(result.exitCode, 128) << command << ": crashed";
    const auto lines = result.ErrLines();
    ASSERT_EQ(lines.size(), 1u) << command << ":\n" << result.err;
    // rfind from position 0 is a starts-with test on the prefix.
    EXPECT_EQ(lines[0].rfind("orvo-render: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(c.message), std::string::npos) << command << ": " << lines[0];
    // Every case shares out, so a file left behind by one case would also fail all the cases after
    // it.
    EXPECT_FALSE(std::filesystem::exists(out)) << command << ": left an output file";
  }
}
