// The engine's sound against stored references: every factory preset that sounds the
// same at each render is played on its audition phrase through the built Orvo.so and
// must keep the pitch, level, centroid and long-term spectrum that
// tools/orvo-sound-references measured on the engine they were taken from; a few
// presets whose pitch is not modulated must also match their stored first half
// second sample by sample (below -60 dB).

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "Equivalence.h"
#include "RenderHarness.h"

using namespace render_test;

namespace
{

const std::string kReferences = ORVO_SOUND_REFERENCES;

// Under a sanitizer a render takes ten times as long, and what the run is for (memory
// and thread faults) shows on a few presets as well as on all: there, only the presets
// with clips are played. The release build checks the sound of them all.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kClipsOnly = true;
#else
constexpr bool kClipsOnly = false;
#endif

struct StoredSound
{
  std::string preset, phrase, tail, clip;
  render::NoteWindow note;
  render::SoundMeasures measures;
};

std::vector<std::string> SplitTabs(const std::string& line)
{
  std::vector<std::string> fields;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, '\t'))
    fields.push_back(field);
  return fields;
}

std::vector<StoredSound> ReadStoredSounds()
{
  std::ifstream file(kReferences + "/measures.txt");
  if (!file)
    throw std::runtime_error("no " + kReferences + "/measures.txt");
  std::vector<StoredSound> sounds;
  std::string line;
  while (std::getline(file, line))
  {
    if (line.empty() || line[0] == '#')
      continue;
    const std::vector<std::string> f = SplitTabs(line);
    if (f.size() != 6 || f[3].find(',') == std::string::npos)
      throw std::runtime_error("bad line in measures.txt: " + line);
    if (kClipsOnly && f[4] == "-")
      continue;
    StoredSound sound{f[0], f[1], f[2], f[4], {}, render::ParseMeasures(f[5])};
    sound.note.start = std::stod(f[3]);
    sound.note.end = std::stod(f[3].substr(f[3].find(',') + 1));
    sounds.push_back(sound);
  }
  return sounds;
}

class SoundReferences : public ToolFixture
{
};

} // namespace

TEST_F(SoundReferences, FactoryPresetsSoundAsStored)
{
  const std::vector<StoredSound> sounds = ReadStoredSounds();
  ASSERT_GE(sounds.size(), kClipsOnly ? 4u : 40u) << "measures.txt lost its presets";
  const RunResult first = Tool({"info", kOrvo}); // writes the factory presets
  ASSERT_EQ(first.exitCode, 0) << first.err;

  // Two renders at a time: one for each core of a small machine.
  std::vector<RunResult> runs(sounds.size());
  std::atomic<size_t> next{0};
  auto worker = [&](int id) {
    const std::string dir = File("worker" + std::to_string(id));
    std::filesystem::create_directories(dir);
    for (size_t i = next++; i < sounds.size(); i = next++)
      runs[i] = RunProgram(dir, {kTool, "render", kOrvo, kReferences + "/phrases/" + sounds[i].phrase + ".mid", "-o",
                                 File("render" + std::to_string(i) + ".wav"), "--tail", sounds[i].tail, "--preset",
                                 sounds[i].preset});
  };
  std::thread helper(worker, 1);
  worker(0);
  helper.join();

  int clips = 0;
  for (size_t i = 0; i < sounds.size(); ++i)
  {
    const StoredSound& sound = sounds[i];
    ASSERT_EQ(runs[i].exitCode, 0) << sound.preset << ": " << runs[i].err;
    const render::AudioData audio = render::ReadAudioFile(File("render" + std::to_string(i) + ".wav"));
    const render::Comparison measures = render::CompareMeasures(sound.measures, render::MeasureSound(audio, sound.note));
    EXPECT_TRUE(measures.Pass()) << sound.preset << " on " << sound.phrase << "\n"
                                 << render::FormatComparison(measures);
    if (sound.clip == "-")
      continue;
    const render::AudioData stored = render::ReadAudioFile(kReferences + "/clips/" + sound.clip);
    render::AudioData start = audio;
    for (auto& channel : start.channels)
      channel.resize(std::min(channel.size(), stored.Frames()));
    const render::Comparison samples = render::CompareRenders(stored, start, {}, true);
    EXPECT_TRUE(samples.Pass()) << sound.preset << ", its first " << stored.Frames() << " samples\n"
                                << render::FormatComparison(samples);
    ++clips;
  }
  EXPECT_GE(clips, 4) << "measures.txt lost its clips";
}
