// Preset files changed at random: a file opens only while it holds exactly what was
// written, the library loads exactly the files that open, and whatever an
// authenticated file holds restores without harm.
#include <gtest/gtest.h>

#include <random>

#include "LibraryHelpers.h"
#include "OrvoPlayer.h"

namespace {

struct SOriginal
{
  std::string name;
  std::string text;
  std::string bytes;
};

CPresetManager::Block RandomBlock(std::mt19937& rng)
{
  CPresetManager::Block block;
  for (uint8_t& b : block)
    b = static_cast<uint8_t>(rng());
  return block;
}

std::string RandomBytes(std::mt19937& rng, size_t n)
{
  std::string bytes(n, '\0');
  for (char& c : bytes)
    c = static_cast<char>(rng());
  return bytes;
}

size_t Below(std::mt19937& rng, size_t n)
{
  return n == 0 ? 0 : std::uniform_int_distribution<size_t>(0, n - 1)(rng);
}

/** One random change of a preset file's bytes (it may happen to change nothing). */
std::string Mutate(std::string bytes, std::mt19937& rng)
{
  switch (rng() % 7)
  {
    case 0: // a few bits
      for (int n = 1 + static_cast<int>(rng() % 4); n > 0 && !bytes.empty(); --n)
      {
        const size_t at = Below(rng, bytes.size());
        bytes[at] = static_cast<char>(bytes[at] ^ (1 << (rng() % 8)));
      }
      break;
    case 1: // cut short
      bytes.resize(Below(rng, bytes.size()));
      break;
    case 2: // bytes appended
      bytes += RandomBytes(rng, 1 + rng() % 64);
      break;
    case 3: // two key bytes swapped
      if (bytes.size() >= 16)
        std::swap(bytes[Below(rng, 16)], bytes[Below(rng, 16)]);
      break;
    case 4: // key byte 15 changed: the iv is looked for elsewhere
      if (bytes.size() >= 16)
        bytes[15] = static_cast<char>(rng());
      break;
    case 5: // a range overwritten
    {
      const size_t at = Below(rng, bytes.size());
      const size_t n = std::min<size_t>(1 + rng() % 32, bytes.size() - at);
      bytes.replace(at, n, RandomBytes(rng, n));
      break;
    }
    default: // a range doubled
    {
      const size_t at = Below(rng, bytes.size());
      const size_t n = std::min<size_t>(1 + rng() % 64, bytes.size() - at);
      bytes.insert(at, bytes.substr(at, n));
      break;
    }
  }
  return bytes;
}

/** A preset text changed at random: anything an authenticated file might hold. */
std::string MutateText(std::string text, std::mt19937& rng)
{
  static const char* const kPieces[] = {"2000000000\n", "-1\n", "145\n", "146\n", "27\n", "nan\n", "1e308\n",
                                        "-inf\n",       "\n",   "x\n",   "0\n",   "4\n",  "128\n"};
  for (int n = 1 + static_cast<int>(rng() % 6); n > 0; --n)
  {
    const size_t at = Below(rng, text.size() + 1);
    switch (rng() % 3)
    {
      case 0: text.insert(at, kPieces[rng() % std::size(kPieces)]); break;
      case 1: text.resize(at); break;
      default: text.replace(at, std::min<size_t>(1 + rng() % 8, text.size() - at), RandomBytes(rng, 1 + rng() % 8)); break;
    }
  }
  return text;
}

TEST(LibraryFuzz, MutatedFilesNeverOpenAndAuthenticatedGarbageRestoresHarmlessly)
{
  TempDataHome home;
  const std::string dir = home.DataFolder() + "/Glimmerwerk/Orvo/Presets/Fuzz";
  fs::create_directories(dir);
  std::mt19937 rng(424242);

  // The preset folder exists, so the library is exactly these files.
  std::vector<SOriginal> originals;
  const auto add = [&](const std::string& name, const std::string& text, uint8_t keyByte15) {
    CPresetManager::Block key = RandomBlock(rng);
    key[15] = keyByte15;
    originals.push_back({name, text, CPresetManager::SealPresetText(text, key, RandomBlock(rng))});
    WriteFile(dir + "/" + name + ".orvopreset", originals.back().bytes);
  };
  add("real", InitialText(), static_cast<uint8_t>(rng()));
  add("iv first", InitialText(), 0);
  add("iv late", InitialText(), 255);
  add("tiny", "20004\n0\n0\n", 200);
  add("empty text", "", 7);
  add("counts", "20004\n0\n2000000000\n8\n1\n2000000000\n", 3);

  OrvoPlayer player(44100.0, 16);
  Orvo& plug = *player.plug;
  ASSERT_EQ(plug.NPresets(), static_cast<int>(originals.size()));

  constexpr int kCases = 4000;
  int opened = 0;
  for (int i = 0; i < kCases; ++i)
  {
    SOriginal& original = originals[Below(rng, originals.size())];
    const std::string bytes = Mutate(original.bytes, rng);
    std::string text;
    const bool ok = CPresetManager::OpenPresetText(bytes, text);
    ASSERT_EQ(ok, bytes == original.bytes) << "case " << i << " of " << original.name;
    if (ok)
    {
      ASSERT_EQ(text, original.text);
    }
    opened += ok;

    // Now and then on disk, through the whole library.
    if (i % 16 == 0)
    {
      const std::string path = dir + "/" + original.name + ".orvopreset";
      WriteFile(path, bytes);
      plug.EmptyPresets();
      plug.PresetManager().LoadPresets();
      ASSERT_EQ(plug.NPresets(), static_cast<int>(originals.size()) - (ok ? 0 : 1)) << "case " << i;
      plug.PresetManager().RestorePreset(static_cast<int>(Below(rng, static_cast<size_t>(plug.NPresets()))));
      player.Render(16);
      WriteFile(path, original.bytes);
    }

    // An authenticated file may hold any text at all.
    if (i % 8 == 0)
    {
      const std::string garbage = MutateText(InitialText(), rng);
      const std::string path = dir + "/garbage.orvopreset";
      WriteFile(path, CPresetManager::SealPresetText(garbage, RandomBlock(rng), RandomBlock(rng)));
      plug.EmptyPresets();
      plug.PresetManager().LoadPresets();
      ASSERT_EQ(plug.NPresets(), static_cast<int>(originals.size()) + 1);
      plug.PresetManager().RestorePreset("Fuzz/garbage");
      player.Render(16, {{0, OrvoPlayer::NoteOn(60)}, {8, OrvoPlayer::NoteOff(60)}});
      fs::remove(path);
    }
  }
  // Most mutations change something; the few that do not must still open.
  EXPECT_LT(opened, kCases / 10);
}

} // namespace
