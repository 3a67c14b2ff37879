#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "CPresetManager.h"
#include "FactoryPresets.h"
#include "PresetChunk.h"

namespace {

// Numbers that make counts absurd.
const std::vector<std::string> kNastyNumbers = {
  "2000000000", "-2000000000", "2147483647", "-2147483648", "99999999999999999999", "-1", "0",
  "1e308", "-1e999", "nan", "0x7fffffff", "146", "4"};

class Mutator
{
public:
  explicit Mutator(uint32_t seed)
  : mRng(seed)
  {
  }

  int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(mRng); }

  /** A few random edits of characters and lines; newline only when lines is true. */
  std::string Mutate(std::string s, bool lines)
  {
    const std::string alphabet = lines ? "0123456789-+.e \n!@#$%,~x" : "0123456789-+.e !@#$%,~x\r";
    for (int n = Uniform(1, 6); n > 0; --n)
    {
      const size_t pos = s.empty() ? 0 : static_cast<size_t>(Uniform(0, static_cast<int>(s.size()) - 1));
      const std::string& nasty =
        kNastyNumbers[static_cast<size_t>(Uniform(0, static_cast<int>(kNastyNumbers.size()) - 1))];
      switch (Uniform(0, 7))
      {
      case 0: // delete characters
        if (!s.empty())
          s.erase(pos, static_cast<size_t>(Uniform(1, 20)));
        break;
      case 1: // insert a character
        s.insert(pos, 1, alphabet[static_cast<size_t>(Uniform(0, static_cast<int>(alphabet.size()) - 1))]);
        break;
      case 2: // replace a character, any byte but a line feed in a body
        if (!s.empty())
        {
          const char c = static_cast<char>(Uniform(0, 255));
          s[pos] = (c == '\n' && !lines) ? '#' : c;
        }
        break;
      case 3: // insert a nasty number
        s.insert(pos, lines ? nasty + "\n" : nasty);
        break;
      case 4: // replace the field or line at pos by a nasty number
      {
        const char* stops = lines ? "\n" : "!@#$%,~";
        const size_t begin = s.find_last_of(stops, pos);
        const size_t from = begin == std::string::npos ? 0 : begin + 1;
        const size_t end = s.find_first_of(stops, from);
        s.replace(from, (end == std::string::npos ? s.size() : end) - from, nasty);
        break;
      }
      case 5: // cut the text short
        s.resize(pos);
        break;
      case 6: // repeat a stretch
        if (!s.empty())
          s.insert(pos, s.substr(pos, static_cast<size_t>(Uniform(1, 200))));
        break;
      default: // delete a stretch
        s.erase(pos, static_cast<size_t>(Uniform(0, 400)));
        break;
      }
    }
    return s;
  }

private:
  std::mt19937 mRng;
};

size_t CountLines(const std::string& text)
{
  return Lines(text).size();
}

// Mutated preset texts and factory bodies go through the reader and the expander:
// every result is bounded by its input, and an expanded body, however garbled, reads
// back as whole groups. The sanitizer builds check the memory accesses.
TEST(PresetFuzz, MutatedTextsAndBodiesStayBounded)
{
  const std::string initialBody = kFactoryPresets[0].body;
  const std::string initialText = CPresetManager::ExpandFactoryBody(initialBody, kPresetTextVersion);
  const std::vector<std::string> bodies = {initialBody, "0!0@~1,2,3",
                                           "0!1@8,1,2$7,1,0,0,0.1,0.2,0.3,0%0%#~1", ""};
  const std::vector<std::string> texts = {
    initialText, "20004\n0\n1\n8\n1\n2\n7\n1\n0\n0\n0.1\n0.2\n0.3\n0\n", "20004\n0\n0\n0.5\n", ""};
  // Padding past the end of a text: the header, at most 146 made-up groups of four
  // slots, and the rest of the group and slot in progress.
  const int kMaxPadding = 12 + 147 * (9 + 4 * 41) + 41;

  Mutator mutator(20004);
  for (int round = 0; round < 3000; ++round)
  {
    const std::string& bodySeed = bodies[static_cast<size_t>(round) % bodies.size()];
    const std::string body = mutator.Mutate(bodySeed, false);
    const std::string expanded = CPresetManager::ExpandFactoryBody(body, kPresetTextVersion);
    ASSERT_LE(expanded.size(), 64 + 10 * body.size()) << body;

    iplug::IByteChunk fromBody;
    CPresetManager::PresetTextToChunk(expanded, "Fuzz/Body", fromBody);
    const SDecodedChunk state = DecodeChunk(fromBody);
    ASSERT_TRUE(state.complete) << body;
    ASSERT_EQ(state.groups.size(), static_cast<size_t>(state.groupCount)) << body;
    for (const SChunkGroup& group : state.groups)
      ASSERT_EQ(group.slots.size(), static_cast<size_t>(group.slotCount)) << body;

    const std::string& textSeed = texts[static_cast<size_t>(round) % texts.size()];
    const std::string text = mutator.Mutate(textSeed, true);
    iplug::IByteChunk fromText;
    CPresetManager::PresetTextToChunk(text, "Fuzz/Text", fromText);
    ASSERT_LE(fromText.Size(), static_cast<int>(255 + 8 * CountLines(text)) + kMaxPadding) << text;
    DecodeChunk(fromText);
  }
}

} // namespace
