// Engine state chunk and the settings file.
//
// The state chunk: a 255-byte preset name field, the version, a reserved word, the
// modulation groups (count, then per group its parameter index, active flag, record
// count and 41-byte records), then the framework's parameter block. Chunks come from
// hosts and preset files and are not trusted: whatever they hold, the reader leaves
// the modulation manager with whole, valid groups only, and finite settings.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "CPresetManager.h"
#include "IPlugPaths.h"
#include "Orvo.h"

namespace {

constexpr int kNameFieldSize = 255;
constexpr int kRecordSize = 41;
constexpr int kMaxSlotsPerParam = 4; // what the editor's 2 x 2 slot grid can show

// One stored slot, as the record holds it.
struct SModRecord
{
  int32_t source = 0;
  uint8_t enabled = 0;
  int32_t scaleMode = 0;
  int32_t value = 0;
  double amountL = 0.5;
  double amountR = 0.5;
  double curve = 0.5;
  int32_t curveType = 0;
};

struct SModGroupRecord
{
  int32_t paramIndex = 0;
  uint8_t active = 0;
  std::vector<SModRecord> records;
};

SModRecord RecordOf(const SMod& mod)
{
  SModRecord r;
  r.source = mod.source.load();
  r.enabled = mod.enabled.load() ? 1 : 0;
  r.scaleMode = mod.scaleMode.load();
  r.value = mod.value;
  r.amountL = mod.amountL;
  r.amountR = mod.amountR;
  r.curve = mod.curve;
  r.curveType = mod.curveType.load();
  return r;
}

void PutRecord(iplug::IByteChunk& chunk, const SModRecord& r)
{
  chunk.Put(&r.source);
  chunk.Put(&r.enabled);
  chunk.Put(&r.scaleMode);
  chunk.Put(&r.value);
  chunk.Put(&r.amountL);
  chunk.Put(&r.amountR);
  chunk.Put(&r.curve);
  chunk.Put(&r.curveType);
}

int GetRecord(const iplug::IByteChunk& chunk, int pos, SModRecord& r)
{
  pos = chunk.Get(&r.source, pos);
  pos = chunk.Get(&r.enabled, pos);
  pos = chunk.Get(&r.scaleMode, pos);
  pos = chunk.Get(&r.value, pos);
  pos = chunk.Get(&r.amountL, pos);
  pos = chunk.Get(&r.amountR, pos);
  pos = chunk.Get(&r.curve, pos);
  pos = chunk.Get(&r.curveType, pos);
  return pos;
}

// A stored normalised setting made safe for the arithmetic: clipped to 0..1, and
// NaN replaced by the neutral middle (no offset, straight curve).
double SafeUnit(double v)
{
  if (std::isnan(v))
    return 0.5;
  return std::clamp(v, 0.0, 1.0);
}

/** Reads groupCount groups at pos into the manager (edit lock held by the caller).
 *  A group is linked only once all its records have been read. Returns the position
 *  after the groups, or -1 when a group is cut short or its record count is
 *  negative or more than the remaining bytes could hold. */
int RestoreModGroups(CModManager& mods, const iplug::IByteChunk& chunk, int pos, int32_t groupCount)
{
  int slots[kNumParams] = {};
  SModGroupRecord group;
  for (int32_t g = 0; g < groupCount && pos >= 0; ++g)
  {
    int32_t count = 0;
    pos = chunk.Get(&group.paramIndex, pos);
    pos = chunk.Get(&group.active, pos);
    pos = chunk.Get(&count, pos);
    if (pos < 0 || count < 0 || count > (chunk.Size() - pos) / kRecordSize)
      return -1;
    // A group without slots (a preset may hold one) has nothing to restore.
    if (count == 0)
      continue;
    group.records.resize(static_cast<size_t>(count));
    for (SModRecord& r : group.records)
    {
      pos = GetRecord(chunk, pos, r);
      if (pos < 0)
        return -1;
    }

    // A parameter this engine does not have: the group is passed over.
    const int p = group.paramIndex;
    if (p < 0 || p >= kNumParams)
      continue;
    for (const SModRecord& r : group.records)
    {
      // An unknown source cannot be shown or applied: the slot is passed over.
      if (r.source < 0 || r.source >= kNumModSources)
        continue;
      if (slots[p] >= kMaxSlotsPerParam)
        break;
      // Enumerations are read the way the manager applies them: only the exact
      // value 1 selects the absolute mode or the sigmoid.
      mods.AssignMod(p, group.active != 0, static_cast<EModSource>(r.source), r.enabled != 0,
                     r.scaleMode == kModScaleAbsolute ? kModScaleAbsolute : kModScaleRelative,
                     std::clamp<int32_t>(r.value, 0, 127), SafeUnit(r.amountL), SafeUnit(r.amountR),
                     SafeUnit(r.curve), r.curveType == kModCurveSigmoid ? kModCurveSigmoid : kModCurvePower,
                     /*informHost*/ false);
      ++slots[p];
    }
  }
  return pos;
}

// --- Settings file ---

constexpr double kSettingDefaults[kNumSettings] = {1.0, 0.0, 1.0};
constexpr size_t kMaxSettingsLine = 98;
constexpr size_t kMaxSettingsRead = 4096; // the three lines are far shorter

/** The number at the start of [first, last), read as atof does in the C locale
 *  (leading blanks, an optional sign, trailing text ignored). False when there is no
 *  number there or it is not finite. */
bool ParseSetting(const char* first, const char* last, double& out)
{
  while (first < last && (*first == ' ' || *first == '\t' || *first == '\r' || *first == '\v' || *first == '\f'))
    ++first;
  if (first < last && *first == '+' && (first + 1 == last || first[1] != '-'))
    ++first;
  double v = 0.0;
  const auto result = std::from_chars(first, last, v, std::chars_format::general);
  if (result.ec != std::errc() || !std::isfinite(v))
    return false;
  out = v;
  return true;
}

/** "%.2f\n" in the C locale whatever the process locale is; the default for values
 *  that are not finite or would not fit in a line. */
std::string FormatSetting(double v, int which)
{
  char text[400];
  std::to_chars_result result{text, std::errc::value_too_large};
  if (std::isfinite(v))
    result = std::to_chars(text, text + sizeof(text), v, std::chars_format::fixed, 2);
  if (result.ec != std::errc() || static_cast<size_t>(result.ptr - text) > kMaxSettingsLine)
    result = std::to_chars(text, text + sizeof(text), kSettingDefaults[which], std::chars_format::fixed, 2);
  return std::string(text, result.ptr) + '\n';
}

/** Up to capacity bytes from the start of the regular file at path; 0 when there is
 *  no such file. Never waits on a pipe or device put in the file's place. */
size_t ReadFilePrefix(const std::string& path, char* buffer, size_t capacity)
{
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return 0;
  size_t size = 0;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
  {
    while (size < capacity)
    {
      const ssize_t n = read(fd, buffer + size, capacity - size);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        break;
      size += static_cast<size_t>(n);
    }
  }
  close(fd);
  return size;
}

} // namespace

// --- State chunk ---

bool Orvo::SerializeState(iplug::IByteChunk& chunk) const
{
  SerializeStateWithoutRegularParams(chunk, nullptr);
  return SerializeParams(chunk);
}

void Orvo::SerializeStateWithoutRegularParams(iplug::IByteChunk& chunk, const char* name) const
{
  if (!name || !*name)
    name = GetPresetName(GetCurrentPresetIdx());
  // At most 254 characters and a terminator; the rest of the field is zero.
  char field[kNameFieldSize] = {};
  std::memcpy(field, name, strnlen(name, kNameFieldSize - 1));
  chunk.PutBytes(field, kNameFieldSize);

  const int32_t version = GetPluginVersion(true);
  const int32_t reserved = 0;
  chunk.Put(&version);
  chunk.Put(&reserved);

  // Gathered under the edit lock so that the count and the records agree; slots
  // marked for deletion are left out.
  std::vector<SModGroupRecord> groups;
  {
    CModManager& mods = *modManager;
    const auto lock = mods.LockEdits();
    mods.ForEachGroup([&](SModAssigned& g) {
      SModGroupRecord group;
      group.paramIndex = g.paramIndex;
      group.active = g.active.load() ? 1 : 0;
      mods.ForEachMod(group.paramIndex, [&](SMod& m) { group.records.push_back(RecordOf(m)); });
      if (!group.records.empty())
        groups.push_back(std::move(group));
    });
  }

  const int32_t groupCount = static_cast<int32_t>(groups.size());
  chunk.Put(&groupCount);
  for (const SModGroupRecord& group : groups)
  {
    const int32_t count = static_cast<int32_t>(group.records.size());
    chunk.Put(&group.paramIndex);
    chunk.Put(&group.active);
    chunk.Put(&count);
    for (const SModRecord& r : group.records)
      PutRecord(chunk, r);
  }
}

int Orvo::UnserializeState(const iplug::IByteChunk& chunk, int startPos)
{
  // The field may lack its terminator: one extra zero byte bounds the text.
  char name[kNameFieldSize + 1] = {};
  int pos = chunk.GetBytes(name, kNameFieldSize, startPos);
  if (pos >= 0)
    SetCurrentPresetIdx(GetPresetIdx(name));

  CModManager& mods = *modManager;
  {
    // The old assignments are only marked: the audio thread may be walking them.
    const auto lock = mods.LockEdits();
    mods.DelFlagModAll();
    int32_t version = 0;
    int32_t reserved = 0;
    int32_t groupCount = 0;
    pos = chunk.Get(&version, pos);
    pos = chunk.Get(&reserved, pos);
    pos = chunk.Get(&groupCount, pos);
    if (pos >= 0)
      pos = RestoreModGroups(mods, chunk, pos, groupCount);
    mods.usingFlagDirty = true;
  }

  pos = UnserializeParams(chunk, pos);
  mods.amountDirty = true;

  if (mPresetManager)
  {
    const std::string current = GetPresetName(GetCurrentPresetIdx());
    const size_t slash = current.find_last_of('/');
    mPresetManager->SetCurrentFolderLocked(slash == std::string::npos ? std::string() : current.substr(0, slash));
  }
  return pos;
}

// --- Settings file ---

double Orvo::GetSettings(ESettings which) const
{
  const int idx = std::clamp(static_cast<int>(which), 0, kNumSettings - 1);
  if (!std::isnan(mSettingsOverride[idx]))
    return mSettingsOverride[idx];
  double values[kNumSettings];
  ReadSettingsFile(values);
  return values[idx];
}

void Orvo::SetSettings(ESettings which, double value)
{
  if (which < 0 || which >= kNumSettings || mSettingsPath.empty())
    return;
  double values[kNumSettings];
  ReadSettingsFile(values);
  values[which] = value;
  std::string text;
  for (int i = 0; i < kNumSettings; ++i)
    text += FormatSetting(values[i], i);
  iplug::CreateFolders(iplug::ParentFolder(mSettingsPath));
  iplug::WriteFileWhole(mSettingsPath, text, true);
}

void Orvo::CreateSettingsFileIfMissing()
{
  mSettingsPath = iplug::JoinPath(iplug::GetUserDataFolder(), {"Glimmerwerk", "Orvo", ".settings"});
  if (mSettingsPath.empty() || !iplug::CreateFolders(iplug::ParentFolder(mSettingsPath)) ||
      iplug::PathExists(mSettingsPath))
    return;
  // O_EXCL: another instance starting at the same moment keeps its file. A file cut
  // short here reads as the defaults line by line.
  const int fd = open(mSettingsPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0)
    return;
  std::string text;
  for (int i = 0; i < kNumSettings; ++i)
    text += FormatSetting(kSettingDefaults[i], i);
  iplug::WriteAll(fd, text);
  close(fd);
}

void Orvo::ReadSettingsFile(double values[kNumSettings]) const
{
  if (mSettingsPath.empty())
  {
    std::copy(std::begin(kSettingDefaults), std::end(kSettingDefaults), values);
    return;
  }
  char text[kMaxSettingsRead];
  const size_t size = ReadFilePrefix(mSettingsPath, text, sizeof(text));
  ParseSettingsText(std::string_view(text, size), values);
}

void Orvo::ParseSettingsText(std::string_view text, double values[kNumSettings])
{
  std::copy(std::begin(kSettingDefaults), std::end(kSettingDefaults), values);
  // Missing lines, lines longer than kMaxSettingsLine and lines without a number
  // keep their defaults.
  const char* const end = text.data() + text.size();
  const char* line = text.data();
  for (int i = 0; i < kNumSettings && line < end; ++i)
  {
    const char* lineEnd = std::find(line, end, '\n');
    if (static_cast<size_t>(lineEnd - line) <= kMaxSettingsLine)
      ParseSetting(line, lineEnd, values[i]);
    line = lineEnd < end ? lineEnd + 1 : end;
  }
}
