// Every factory preset: a well-formed body within the parameter table, a full
// restore, and a short phrase of its category that plays at a sensible level.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "CModManager.h"
#include "CPresetManager.h"
#include "FactoryPresets.h"
#include "OrvoPlayer.h"

namespace {

std::vector<std::string> SplitText(std::string_view text, char separator)
{
  std::vector<std::string> pieces;
  size_t start = 0;
  while (true)
  {
    const size_t end = text.find(separator, start);
    pieces.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos)
      return pieces;
    start = end + 1;
  }
}

/** The body checked against the grammar and the parameter table; failures name the
 *  preset. */
void CheckBody(const Orvo& plug, const SFactoryPreset& preset)
{
  SCOPED_TRACE(preset.name);
  const std::vector<std::string> parts = SplitText(preset.body, '~');
  ASSERT_EQ(parts.size(), 2u);
  const std::vector<std::string> head = SplitText(parts[0], '!');
  ASSERT_EQ(head.size(), 2u);
  EXPECT_EQ(head[0], "0");

  const std::vector<std::string> groupPart = SplitText(head[1], '@');
  ASSERT_EQ(groupPart.size(), 2u);
  const int nGroups = std::atoi(groupPart[0].c_str());
  EXPECT_GE(nGroups, 4);
  EXPECT_LE(nGroups, 9);
  const std::vector<std::string> groups = SplitText(groupPart[1], '#');
  ASSERT_EQ(groups.size(), static_cast<size_t>(nGroups) + 1); // each group ends with "#"
  EXPECT_EQ(groups.back(), "");

  for (int g = 0; g < nGroups; ++g)
  {
    const std::vector<std::string> group = SplitText(groups[g], '$');
    ASSERT_EQ(group.size(), 2u) << groups[g];
    const std::vector<std::string> fields = SplitText(group[0], ',');
    ASSERT_EQ(fields.size(), 3u) << groups[g];
    const int paramIdx = std::atoi(fields[0].c_str());
    EXPECT_EQ(GetModAssignable(paramIdx), kModModulatable) << "group on parameter " << paramIdx;
    EXPECT_EQ(fields[1], "1");
    const int nSlots = std::atoi(fields[2].c_str());
    EXPECT_GE(nSlots, 1);
    EXPECT_LE(nSlots, 4);
    const std::vector<std::string> slots = SplitText(group[1], '%');
    ASSERT_EQ(slots.size(), static_cast<size_t>(nSlots) + 1) << groups[g];
    for (int s = 0; s < nSlots; ++s)
    {
      const std::vector<std::string> slot = SplitText(slots[s], ',');
      ASSERT_EQ(slot.size(), 8u) << slots[s];
      EXPECT_TRUE(IsModSourceImplemented(static_cast<EModSource>(std::atoi(slot[0].c_str())))) << slots[s];
      for (int f = 4; f < 7; ++f)
      {
        const double v = std::strtod(slot[f].c_str(), nullptr);
        EXPECT_TRUE(v >= 0.0 && v <= 1.0) << slots[s];
      }
    }
  }

  const std::vector<std::string> values = SplitText(parts[1], ',');
  ASSERT_EQ(values.size(), static_cast<size_t>(plug.NParams()));
  for (int i = 0; i < plug.NParams(); ++i)
  {
    const double v = std::strtod(values[i].c_str(), nullptr);
    EXPECT_EQ(plug.GetParam(i)->Constrain(v), v) << plug.GetParam(i)->GetName() << " = " << values[i];
  }
}

struct SPhrase
{
  std::vector<OrvoPlayer::Event> events;
  int64_t frames = 0;
};

/** A short phrase of the preset's category, at 44.1 kHz. */
SPhrase ShortPhrase(const std::string& name, bool legato)
{
  constexpr double kRate = 44100.0;
  SPhrase phrase;
  auto note = [&](double start, double length, int key, int velocity) {
    phrase.events.push_back({int64_t(start * kRate), OrvoPlayer::NoteOn(key, velocity)});
    phrase.events.push_back({int64_t((start + length) * kRate), OrvoPlayer::NoteOff(key)});
  };
  double seconds = 0.0;
  const std::string category = name.substr(0, name.find('/'));
  if (category == "Drum")
  {
    note(0.0, 0.1, 60, 110);
    seconds = 0.4;
  }
  else if (category == "Bass")
  {
    const int riff[] = {28, 40, 31, 48};
    for (int i = 0; i < 4; ++i)
      note(i * 0.25, 0.2, riff[i], 90 + 10 * i);
    seconds = 1.0;
  }
  else if (category == "Pad" || name.rfind("String/String", 0) == 0)
  {
    for (int key : {48, 55, 59, 64})
      note(0.0, 1.2, key, 100);
    seconds = 1.3;
  }
  else if (category == "Key")
  {
    for (int key : {60, 64, 67})
      note(0.0, 0.3, key, 120);
    note(0.35, 0.2, 72, 100);
    note(0.6, 0.2, 67, 100);
    seconds = 0.9;
  }
  else if (category == "FX")
  {
    note(0.0, 1.0, 60, 100);
    seconds = 1.1;
  }
  else // plucked strings, synths, winds, the initial patch: a melody
  {
    const int melody[] = {60, 64, 67, 72, 76};
    for (int i = 0; i < 5; ++i)
      note(i * 0.2, legato ? 0.22 : 0.17, melody[i], 100);
    seconds = 1.1;
  }
  phrase.frames = int64_t(seconds * kRate);
  return phrase;
}

/** Restores the preset as the library does and leaves the plug-in silent and settled. */
bool Load(OrvoPlayer& player, const SFactoryPreset& preset)
{
  iplug::IByteChunk chunk;
  CPresetManager::PresetTextToChunk(CPresetManager::ExpandFactoryBody(preset.body, 20004), preset.name, chunk);
  if (player.plug->UnserializeState(chunk, 0) != chunk.Size())
    return false;
  player.plug->OnReset(); // the previous preset's tails end here
  player.Render(441);     // and the module switches settle
  return true;
}

bool StartsWith(const std::string& text, const char* prefix)
{
  return text.rfind(prefix, 0) == 0;
}

} // namespace

TEST(FactoryPresets, BodiesFollowTheGrammarAndStayInRange)
{
  const Orvo plug{iplug::InstanceInfo{}};
  for (const SFactoryPreset& preset : kFactoryPresets)
    CheckBody(plug, preset);
}

// One plug-in plays them all in turn, as a user stepping through the presets would.
TEST(FactoryPresets, EachRestoresAndPlaysItsCategoryAtASensibleLevel)
{
  OrvoPlayer player(44100.0, 512);
  for (const SFactoryPreset& preset : kFactoryPresets)
  {
    SCOPED_TRACE(preset.name);
    ASSERT_TRUE(Load(player, preset));

    const bool legato = player.plug->GetParam(kPolyMode)->Int() != 0;
    const SPhrase phrase = ShortPhrase(preset.name, legato);
    const OrvoPlayer::Audio audio = player.Render(phrase.frames, phrase.events);

    bool finite = true;
    for (size_t i = 0; i < audio.Size(); ++i)
      finite = finite && std::isfinite(audio.left[i]) && std::isfinite(audio.right[i]);
    ASSERT_TRUE(finite);
    const double peak = std::max(OrvoPlayer::Peak(audio.left), OrvoPlayer::Peak(audio.right));
    const double peakDb = 20.0 * std::log10(std::max(peak, 1e-12));
    EXPECT_LT(peak, 1.0);
    EXPECT_GE(peakDb, -18.0);
    EXPECT_LE(peakDb, -1.0);
  }
}

// What some names promise beyond their level: electric pianos and clavinets play a
// hard chord clearly louder (in RMS: the shapes they sharpen move the peaks little)
// than a soft one; pads and the detuned stack are wide.
TEST(FactoryPresets, KeysAnswerVelocityAndPadsAreWide)
{
  constexpr int64_t kHalfSecond = 22050;
  OrvoPlayer player(44100.0, 512);
  auto chord = [&](const SFactoryPreset& preset, int velocity) {
    EXPECT_TRUE(Load(player, preset));
    std::vector<OrvoPlayer::Event> events;
    for (int key : {60, 64, 67})
      events.push_back({0, OrvoPlayer::NoteOn(key, velocity)});
    return player.Render(2 * kHalfSecond, events);
  };
  auto levelDb = [](const OrvoPlayer::Audio& audio) {
    return 10.0 * std::log10(std::max(std::pow(OrvoPlayer::Rms(audio.left), 2) + std::pow(OrvoPlayer::Rms(audio.right), 2), 1e-24));
  };
  int checked = 0;
  for (const SFactoryPreset& preset : kFactoryPresets)
  {
    SCOPED_TRACE(preset.name);
    const std::string name = preset.name;
    if (StartsWith(name, "Key/EPiano") || StartsWith(name, "Key/Clavinet"))
    {
      const double loud = levelDb(chord(preset, 120));
      const double soft = levelDb(chord(preset, 40));
      EXPECT_GE(loud - soft, 3.0);
      ++checked;
    }
    else if (StartsWith(name, "Pad/") || name == "Synth/SuperSaw")
    {
      // Side over mid, once the chord has risen.
      const OrvoPlayer::Audio audio = chord(preset, 100);
      std::vector<double> mid, side;
      for (size_t i = kHalfSecond; i < audio.Size(); ++i)
      {
        mid.push_back(audio.left[i] + audio.right[i]);
        side.push_back(audio.left[i] - audio.right[i]);
      }
      EXPECT_GT(OrvoPlayer::Rms(side) / OrvoPlayer::Rms(mid), 0.3);
      ++checked;
    }
  }
  EXPECT_EQ(checked, 8 + 3 + 1);
}
