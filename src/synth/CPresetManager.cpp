#include "CPresetManager.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <vector>

#include "Orvo.h"

namespace {

// The name field at the start of a state chunk: at most 254 characters and a zero.
constexpr int kNameFieldSize = 255;

// Once the text has run out inside the groups, the missing lines read as 0 only up to
// what a real state can hold: one group per parameter, and four slots per group (the
// editor's limit). So a count of two billion in a short text costs at most
// 146 * (9 + 4 * 41) bytes of zeros rather than gigabytes.
constexpr int kMaxMadeUpGroups = kNumParams;
constexpr int kMaxMadeUpSlots = 4;

// A real preset's chunk is a few kB; positions in a chunk are int.
constexpr int kMaxChunkSize = 16 << 20;

// --- Number texts, in the C conventions whatever the process locale is ---

void AppendLine(std::string& text, std::string_view line)
{
  text.append(line);
  text.push_back('\n');
}

void AppendInt(std::string& text, int64_t value)
{
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
  AppendLine(text, std::string_view(buffer, static_cast<size_t>(result.ptr - buffer)));
}

// "%.15f"
void AppendReal(std::string& text, double value)
{
  // The largest double has 309 integer digits.
  char buffer[352];
  const auto result =
    std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 15);
  AppendLine(text, std::string_view(buffer, static_cast<size_t>(result.ptr - buffer)));
}

bool IsSpace(char c)
{
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

/** atoi: leading blanks, an optional sign, digits; the rest is ignored and no digits
 *  give 0. Saturates at the int range instead of overflowing. */
int ParseInt(std::string_view s)
{
  size_t i = 0;
  while (i < s.size() && IsSpace(s[i]))
    ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-'))
    negative = s[i++] == '-';
  constexpr int64_t kLimit = int64_t{1} << 31;
  int64_t value = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
  {
    value = value * 10 + (s[i] - '0');
    if (value > kLimit)
      value = kLimit;
  }
  if (negative)
    return static_cast<int>(-value);
  return static_cast<int>(value < kLimit ? value : kLimit - 1);
}

/** Makes the calling thread use the "C" locale while it lives, so that strtod reads a
 *  full stop as the decimal separator whatever locale the host has set. */
class CLocaleScope
{
public:
  CLocaleScope()
  {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    if (cLocale)
      mPrevious = uselocale(cLocale);
  }
  ~CLocaleScope()
  {
    if (mPrevious)
      uselocale(mPrevious);
  }
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
  locale_t mPrevious = static_cast<locale_t>(0);
};

/** atof, inside a CLocaleScope. buffer is scratch space for the zero-terminated copy. */
double ParseReal(std::string_view s, std::string& buffer)
{
  buffer.assign(s);
  return std::strtod(buffer.c_str(), nullptr);
}

/** The lines of a text, each ended by a line feed (the last one may lack it). */
class CLineReader
{
public:
  explicit CLineReader(std::string_view text)
  : mRest(text)
  {
  }

  bool AtEnd() const { return mRest.empty(); }

  /** The next line, or an empty one once the text has ended. */
  std::string_view Next()
  {
    const size_t end = mRest.find('\n');
    const std::string_view line = mRest.substr(0, end);
    mRest.remove_prefix(end == std::string_view::npos ? mRest.size() : end + 1);
    return line;
  }

private:
  std::string_view mRest;
};

/** The pieces of s between the separators; a text without one is a single piece.
 *  The empty text has no pieces. */
std::vector<std::string_view> Split(std::string_view s, char separator)
{
  std::vector<std::string_view> pieces;
  if (s.empty())
    return pieces;
  for (;;)
  {
    const size_t end = s.find(separator);
    pieces.push_back(s.substr(0, end));
    if (end == std::string_view::npos)
      return pieces;
    s.remove_prefix(end + 1);
  }
}

std::string_view PieceOrEmpty(const std::vector<std::string_view>& pieces, size_t i)
{
  return i < pieces.size() ? pieces[i] : std::string_view();
}

/** How many of the pieces a count text asks for: none when negative, at most all. */
size_t TakenCount(int count, size_t available)
{
  if (count <= 0)
    return 0;
  return static_cast<size_t>(count) < available ? static_cast<size_t>(count) : available;
}

void PutInt(iplug::IByteChunk& chunk, int value)
{
  const int32_t v = value;
  chunk.Put(&v);
}

void PutFlag(iplug::IByteChunk& chunk, int value)
{
  const uint8_t v = value != 0 ? 1 : 0;
  chunk.Put(&v);
}

void PutReal(iplug::IByteChunk& chunk, double value)
{
  chunk.Put(&value);
}

} // namespace

CPresetManager::CPresetManager(Orvo& owner)
: mOwner(owner)
{
}

std::string CPresetManager::GetPresetText() const
{
  CModManager& mods = *mOwner.modManager;
  std::string text;
  AppendInt(text, mOwner.GetPluginVersion(true));
  AppendInt(text, 0);
  {
    const auto lock = mods.LockEdits();
    AppendInt(text, mods.GetSizeModAssigned());
    mods.ForEachGroup([&](SModAssigned& group) {
      const int paramIdx = group.paramIndex;
      AppendInt(text, paramIdx);
      AppendInt(text, group.active ? 1 : 0);
      AppendInt(text, group.GetSizeModList());
      mods.ForEachMod(paramIdx, [&](SMod& mod) {
        AppendInt(text, mod.source.load());
        AppendInt(text, mod.enabled ? 1 : 0);
        AppendInt(text, mod.scaleMode.load());
        AppendInt(text, mod.value);
        AppendReal(text, mod.amountL);
        AppendReal(text, mod.amountR);
        AppendReal(text, mod.curve);
        AppendInt(text, mod.curveType.load());
      });
    });
  }
  for (int i = 0; i < mOwner.NParams(); ++i)
    AppendReal(text, mOwner.GetParam(i)->Value());
  return text;
}

std::string CPresetManager::ExpandFactoryBody(std::string_view body, int version)
{
  std::string text;
  AppendInt(text, version);
  AppendInt(text, 0);

  const auto bodyParts = Split(body, '~');
  const auto headParts = Split(PieceOrEmpty(bodyParts, 0), '!');
  // The reserved part before "!" is dropped: the version line says what wrote the text.
  const auto groupParts = Split(PieceOrEmpty(headParts, 1), '@');
  const auto groups = Split(PieceOrEmpty(groupParts, 1), '#');
  const size_t nGroups = TakenCount(ParseInt(PieceOrEmpty(groupParts, 0)), groups.size());
  AppendInt(text, static_cast<int64_t>(nGroups));

  for (size_t g = 0; g < nGroups; ++g)
  {
    const auto groupSplit = Split(groups[g], '$');
    const auto head = Split(PieceOrEmpty(groupSplit, 0), ',');
    const auto slots = Split(PieceOrEmpty(groupSplit, 1), '%');
    const std::string_view countText = PieceOrEmpty(head, 2);
    const int count = ParseInt(countText);
    const size_t nSlots = TakenCount(count, slots.size());

    AppendLine(text, PieceOrEmpty(head, 0));
    AppendLine(text, PieceOrEmpty(head, 1));
    if (static_cast<int64_t>(nSlots) == count)
      AppendLine(text, countText);
    else
      AppendInt(text, static_cast<int64_t>(nSlots));

    for (size_t s = 0; s < nSlots; ++s)
    {
      const auto fields = Split(slots[s], ',');
      for (size_t f = 0; f < 8; ++f)
        AppendLine(text, PieceOrEmpty(fields, f));
    }
  }

  for (std::string_view value : Split(PieceOrEmpty(bodyParts, 1), ','))
    AppendLine(text, value);
  return text;
}

void CPresetManager::PresetTextToChunk(std::string_view text, std::string_view name, iplug::IByteChunk& chunk)
{
  char nameField[kNameFieldSize] = {};
  std::memcpy(nameField, name.data(), name.size() < kNameFieldSize ? name.size() : kNameFieldSize - 1);
  chunk.PutBytes(nameField, kNameFieldSize);

  const CLocaleScope cLocale;
  std::string scratch;
  CLineReader lines(text);
  const auto fits = [&] { return chunk.Size() < kMaxChunkSize; };

  PutInt(chunk, ParseInt(lines.Next())); // version
  PutInt(chunk, ParseInt(lines.Next())); // reserved
  const int nGroups = ParseInt(lines.Next());
  PutInt(chunk, nGroups);
  for (int g = 0; g < nGroups && fits(); ++g)
  {
    if (lines.AtEnd() && g >= kMaxMadeUpGroups)
      break;
    PutInt(chunk, ParseInt(lines.Next()));  // parameter index
    PutFlag(chunk, ParseInt(lines.Next())); // active
    const int nSlots = ParseInt(lines.Next());
    PutInt(chunk, nSlots);
    for (int s = 0; s < nSlots && fits(); ++s)
    {
      if (lines.AtEnd() && s >= kMaxMadeUpSlots)
        break;
      PutInt(chunk, ParseInt(lines.Next()));  // source
      PutFlag(chunk, ParseInt(lines.Next())); // enabled
      PutInt(chunk, ParseInt(lines.Next()));  // scale mode
      PutInt(chunk, ParseInt(lines.Next()));  // value
      PutReal(chunk, ParseReal(lines.Next(), scratch)); // amount L
      PutReal(chunk, ParseReal(lines.Next(), scratch)); // amount R
      PutReal(chunk, ParseReal(lines.Next(), scratch)); // curve
      PutInt(chunk, ParseInt(lines.Next()));  // curve type
    }
  }

  while (!lines.AtEnd() && fits())
    PutReal(chunk, ParseReal(lines.Next(), scratch));
}
