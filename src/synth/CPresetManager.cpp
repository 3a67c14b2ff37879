#include "CPresetManager.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <cryptopp/aes.h>
#include <cryptopp/gcm.h>
#include <cryptopp/osrng.h>

#include "FactoryPresets.h"
#include "IPlugPaths.h"
#include "Orvo.h"

using iplug::igraphics::IPopupMenu;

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


// --- Library files ---

const char kReadMeText[] =
  "Orvo presets directory.\n"
  "If you want to restore the factory presets,\n"
  "Delete or move this directory.\n";

const char* const kCategoryFolders[] = {"Drum", "Key", "Synth", "String", "Bass", "Pad", "Wind", "FX"};

// The name field of a state chunk and of a preset list entry holds 254 characters.
constexpr size_t kMaxNameLength = CPresetManager::kMaxPresetNameLength;
static_assert(kMaxNameLength == kNameFieldSize - 1);

// What one full load may take, whatever the folder holds: a real library is a few
// hundred files of a few kB each.
constexpr int kMaxListedEntries = 100000;
constexpr int64_t kMaxLoadedChunkBytes = int64_t{128} << 20;

/** The extension rule of the listing: the part from the last "." that comes after the
 *  last "/" or "\\", compared exactly. */
bool HasPresetExtension(std::string_view name)
{
  const size_t dot = name.rfind('.');
  const size_t separator = name.find_last_of("/\\");
  if (dot == std::string_view::npos || (separator != std::string_view::npos && dot < separator))
    return false;
  return name.substr(dot) == CPresetManager::kExtension;
}

/** Folder listings in the order a user reads them: ignoring case, then byte order so
 *  that the order is total. */
bool NameBefore(const std::string& a, const std::string& b)
{
  const int folded = strcasecmp(a.c_str(), b.c_str());
  return folded != 0 ? folded < 0 : a < b;
}

/** The whole regular file at path when it holds at most maxSize bytes. Opened without
 *  waiting, so a pipe put in a file's place is passed over rather than waited on. */
bool ReadSmallFile(const std::string& path, int64_t maxSize, std::string& bytes)
{
  bytes.clear();
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0)
    return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= maxSize;
  if (ok)
  {
    // One byte more than allowed: a file that grew since fstat is still caught.
    bytes.resize(static_cast<size_t>(st.st_size) + 1);
    size_t size = 0;
    while (size < bytes.size())
    {
      const ssize_t n = read(fd, bytes.data() + size, bytes.size() - size);
      if (n < 0 && errno == EINTR)
        continue;
      if (n < 0)
        ok = false;
      if (n <= 0)
        break;
      size += static_cast<size_t>(n);
    }
    ok = ok && static_cast<int64_t>(size) <= maxSize;
    bytes.resize(ok ? size : 0);
  }
  close(fd);
  return ok;
}

/** Where the iv goes in a file whose cipher output is cipherSize bytes long: after the
 *  first k of them, k being key byte 15. A preset text is always longer than 255
 *  bytes, so that is inside the output; a shorter one puts the iv after all of it. */
size_t IVSplit(uint8_t keyByte15, size_t cipherSize)
{
  return std::min<size_t>(keyByte15, cipherSize);
}

/** The part of folder below base with a trailing "/" ("" for base itself); false when
 *  folder is not base or inside it. */
bool FolderBelow(const std::string& folder, const std::string& base, std::string& relative)
{
  if (folder.empty() || base.empty())
    return false;
  if (folder == base)
  {
    relative.clear();
    return true;
  }
  if (folder.size() <= base.size() || folder.compare(0, base.size(), base) != 0 || folder[base.size()] != '/')
    return false;
  relative = folder.substr(base.size() + 1) + "/";
  return true;
}

/** The folder with symbolic links and "." and ".." resolved; empty when it has none. */
std::string ResolvedFolder(const std::string& folder)
{
  char* resolved = realpath(folder.c_str(), nullptr);
  if (!resolved)
    return {};
  std::string result = resolved;
  std::free(resolved);
  return result;
}
} // namespace

CPresetManager::CPresetManager(Orvo& owner)
: presetDir(iplug::JoinPath(iplug::GetUserDataFolder(), {"Glimmerwerk", "Orvo", "Presets"}))
, mOwner(owner)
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

// --- Library ---

struct CPresetManager::SLoadBudget
{
  // The folders being scanned, outermost first: a link back into one of them is not
  // followed, and their number is the depth.
  std::vector<std::pair<dev_t, ino_t>> folders;
  int entries = 0;
  int presets = 0;
  int64_t chunkBytes = 0;

  bool IsBeingScanned(const struct stat& st) const
  {
    return std::find(folders.begin(), folders.end(), std::make_pair(st.st_dev, st.st_ino)) != folders.end();
  }
};

bool CPresetManager::CreatePresetFolderIfMissing()
{
  if (presetDir.empty())
    return false;
  const std::string productDir = iplug::ParentFolder(presetDir);
  const std::string makerDir = iplug::ParentFolder(productDir);
  // The data folder itself may be missing too (a new account has no ~/.local/share).
  if (!iplug::PathExists(makerDir))
    iplug::CreateFolders(makerDir);
  if (!iplug::PathExists(productDir))
    iplug::CreateFolders(productDir);

  // Whatever is at the preset folder's path, even an empty folder, is the user's.
  if (iplug::PathExists(presetDir) || mkdir(presetDir.c_str(), 0777) != 0)
    return false;
  iplug::WriteFileWhole(presetDir + "/!ReadMe.txt", kReadMeText, false);
  for (const char* category : kCategoryFolders)
    mkdir((presetDir + "/" + category).c_str(), 0777);
  for (const SFactoryPreset& preset : kFactoryPresets)
    MakeFactoryPreset(preset.name, preset.body);
  return true;
}

bool CPresetManager::MakeFactoryPreset(const char* name, const char* body)
{
  if (presetDir.empty() || !name || !*name)
    return false;
  std::string path = presetDir + "/" + name + kExtension;
  std::replace(path.begin(), path.end(), '\\', '/');
  // Not flushed one by one: 65 flushes would make the first start take a third of a
  // second, for files that deleting the folder brings back.
  return WritePresetFile(path, ExpandFactoryBody(body ? body : "", mOwner.GetPluginVersion(true)), false);
}

void CPresetManager::LoadPresets(const std::string& folder, IPopupMenu* targetMenu, const std::string& prefix)
{
  const auto lock = mOwner.LockPresets();
  LoadPresetsLocked(folder, targetMenu, prefix);
}

void CPresetManager::LoadPresetsLocked(const std::string& folder, IPopupMenu* targetMenu, const std::string& prefix)
{
  if (!targetMenu)
  {
    menu.Clear();
    targetMenu = &menu;
  }
  const std::string& dir = folder.empty() ? presetDir : folder;
  if (dir.empty())
    return;
  SLoadBudget budget;
  LoadFolder(dir, *targetMenu, prefix, budget);
}

void CPresetManager::LoadFolder(const std::string& folder, IPopupMenu& folderMenu, const std::string& prefix,
                                SLoadBudget& budget)
{
  struct stat st;
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || budget.IsBeingScanned(st))
    return;
  DIR* dir = opendir(folder.c_str());
  if (!dir)
    return;

  // Listed in name order, not in the order readdir gives: that order is the file
  // system's (hash order on ext4, newest first on tmpfs) and differs from machine to
  // machine, while the first entry is the preset every instance starts with, and the
  // menu should read the same everywhere. "!initial" sorts first.
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir))
  {
    if (entry->d_name[0] == '.')
      continue;
    if (++budget.entries > kMaxListedEntries)
      break;
    names.emplace_back(entry->d_name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end(), NameBefore);

  budget.folders.emplace_back(st.st_dev, st.st_ino);
  std::string text;
  for (const std::string& name : names)
  {
    const std::string path = folder + "/" + name;
    struct stat entrySt;
    if (stat(path.c_str(), &entrySt) != 0)
      continue; // a dangling link, or gone since the listing

    if (S_ISDIR(entrySt.st_mode))
    {
      const std::string subPrefix = prefix + name + "/";
      if (budget.folders.size() >= static_cast<size_t>(kMaxFolderDepth) || budget.IsBeingScanned(entrySt) ||
          subPrefix.size() >= kMaxNameLength)
        continue;
      auto submenu = std::make_unique<IPopupMenu>();
      IPopupMenu& sub = *submenu;
      folderMenu.AddItem(name.c_str(), std::move(submenu));
      LoadFolder(path, sub, subPrefix, budget);
      continue;
    }

    if (!S_ISREG(entrySt.st_mode) || !HasPresetExtension(name))
      continue;
    const std::string presetName = prefix + name.substr(0, name.size() - std::strlen(kExtension));
    if (presetName.size() > kMaxNameLength || budget.presets >= kMaxLoadedPresets ||
        budget.chunkBytes >= kMaxLoadedChunkBytes || !ReadPresetFile(path, text))
      continue;
    iplug::IByteChunk chunk;
    PresetTextToChunk(text, presetName, chunk);
    ++budget.presets;
    budget.chunkBytes += chunk.Size();
    mOwner.AddPreset();
    mOwner.MakePresetFromChunk(presetName.c_str(), chunk);
    folderMenu.AddItem(presetName.c_str());
  }
  budget.folders.pop_back();
}

bool CPresetManager::SavePreset()
{
  if (!mFilePrompt || presetDir.empty())
    return false;
  std::string fileName, folder;
  GetSaveDialogStart(fileName, folder);
  mFilePrompt(fileName, folder, 1, "orvopreset");
  return !fileName.empty() && SavePresetTo(fileName);
}

void CPresetManager::GetSaveDialogStart(std::string& fileName, std::string& folder) const
{
  const std::string current = GetCurrentPresetName();
  fileName = current.substr(current.find_last_of('/') + 1);
  folder = presetDir + "/" + GetCurrentFolder();
}

std::string CPresetManager::PresetFilePath(const std::string& path)
{
  // A dialog that does not add the extension itself would leave a file the library
  // never lists.
  if (HasPresetExtension(path.substr(path.find_last_of('/') + 1)))
    return path;
  return path + kExtension;
}

bool CPresetManager::NameInLibrary(const std::string& path, std::string& name) const
{
  const std::string file = PresetFilePath(path);
  const size_t slash = file.find_last_of('/');
  if (slash == std::string::npos)
    return false;
  const std::string stem = file.substr(slash + 1, file.size() - slash - 1 - std::strlen(kExtension));
  const std::string folder = file.substr(0, slash);
  std::string relative;
  bool inLibrary = FolderBelow(folder, presetDir, relative);
  if (!inLibrary)
  {
    // The dialog may hand back the folder with its links resolved.
    const std::string resolvedBase = ResolvedFolder(presetDir);
    inLibrary = !resolvedBase.empty() && FolderBelow(ResolvedFolder(folder), resolvedBase, relative);
  }
  if (inLibrary)
    name = relative + stem;
  return inLibrary;
}

bool CPresetManager::CanReadPresetFolder() const
{
  DIR* dir = presetDir.empty() ? nullptr : opendir(presetDir.c_str());
  if (!dir)
    return false;
  closedir(dir);
  return true;
}

CPresetManager::ENameProblem CPresetManager::CheckNewPresetName(std::string_view typed, std::string_view libraryName)
{
  if (typed.find_first_not_of(" \t") == std::string_view::npos)
    return ENameProblem::kEmpty;
  if (typed.find('/') != std::string_view::npos)
    return ENameProblem::kSlash;
  if (typed.front() == '.')
    return ENameProblem::kLeadingDot;
  if (std::any_of(typed.begin(), typed.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
    return ENameProblem::kControlChars;
  if (typed.size() > kMaxFileStemLength || libraryName.size() > kMaxPresetNameLength)
    return ENameProblem::kTooLong;
  return ENameProblem::kNone;
}

bool CPresetManager::SavePresetTo(const std::string& chosen)
{
  // A relative path would land wherever the host's working folder is.
  if (presetDir.empty() || chosen.empty() || chosen[0] != '/' || chosen.back() == '/')
    return false;
  const std::string path = PresetFilePath(chosen);
  std::string text;
  {
    const auto lock = mOwner.LockPresets();
    text = GetPresetText();
  }
  if (!WritePresetFile(path, text))
    return false;

  // A file saved elsewhere is written but is not part of the library: nothing to restore.
  std::string name;
  const bool inLibrary = NameInLibrary(path, name);
  if (inLibrary)
    mOwner.BeginInformHostOfParamChangeFromUI(-1);
  {
    const auto lock = mOwner.LockPresets();
    mOwner.EmptyPresets();
    LoadPresetsLocked({}, nullptr, {});
    if (inLibrary)
      RestoreByNameLocked(name.c_str());
  }
  if (inLibrary)
    mOwner.EndInformHostOfParamChangeFromUI(-1);
  return true;
}

bool CPresetManager::RestoreByNameLocked(const char* name)
{
  return !name || !*name ? mOwner.IPluginBase::RestorePreset(0) : mOwner.IPluginBase::RestorePreset(name);
}

bool CPresetManager::RestorePreset(int idx)
{
  mOwner.BeginInformHostOfParamChangeFromUI(-1);
  bool restored;
  {
    const auto lock = mOwner.LockPresets();
    restored = mOwner.IPluginBase::RestorePreset(idx);
  }
  mOwner.EndInformHostOfParamChangeFromUI(-1);
  return restored;
}

bool CPresetManager::RestorePreset(const char* name)
{
  mOwner.BeginInformHostOfParamChangeFromUI(-1);
  bool restored;
  {
    const auto lock = mOwner.LockPresets();
    restored = RestoreByNameLocked(name);
  }
  mOwner.EndInformHostOfParamChangeFromUI(-1);
  return restored;
}

bool CPresetManager::MovePreset(bool forward)
{
  mOwner.BeginInformHostOfParamChangeFromUI(-1);
  bool restored;
  {
    const auto lock = mOwner.LockPresets();
    const int last = mOwner.NPresets() - 1;
    const int idx = mOwner.GetCurrentPresetIdx();
    int next;
    if (forward)
      next = idx + 1 > last || idx < 0 ? 0 : idx + 1;
    else
      next = idx <= 0 || idx - 1 > last ? last : idx - 1;
    restored = mOwner.IPluginBase::RestorePreset(next);
  }
  mOwner.EndInformHostOfParamChangeFromUI(-1);
  return restored;
}

bool CPresetManager::ReloadPresets()
{
  mOwner.BeginInformHostOfParamChangeFromUI(-1);
  bool restored;
  {
    const auto lock = mOwner.LockPresets();
    mOwner.EmptyPresets();
    LoadPresetsLocked({}, nullptr, {});
    restored = mOwner.IPluginBase::RestorePreset(0);
  }
  mOwner.EndInformHostOfParamChangeFromUI(-1);
  return restored;
}

std::string CPresetManager::GetPresetName(int idx) const
{
  const auto lock = mOwner.LockPresets();
  return mOwner.GetPresetName(idx);
}

std::string CPresetManager::GetCurrentPresetName() const
{
  const auto lock = mOwner.LockPresets();
  return mOwner.GetPresetName(mOwner.GetCurrentPresetIdx());
}

int CPresetManager::GetCurrentPresetIdx() const
{
  const auto lock = mOwner.LockPresets();
  return mOwner.GetCurrentPresetIdx();
}

std::string CPresetManager::GetCurrentFolder() const
{
  const auto lock = mOwner.LockPresets();
  return mCurrentFolder;
}

// --- Preset files ---

std::string CPresetManager::SealPresetText(std::string_view text, const Block& key, const Block& iv)
{
  std::string cipher(text.size() + kTagSize, '\0');
  auto* out = reinterpret_cast<CryptoPP::byte*>(cipher.data());
  CryptoPP::GCM<CryptoPP::AES>::Encryption encryption;
  encryption.SetKeyWithIV(key.data(), kKeySize, iv.data(), kIVSize);
  encryption.EncryptAndAuthenticate(out, out + text.size(), kTagSize, iv.data(), kIVSize, nullptr, 0,
                                    reinterpret_cast<const CryptoPP::byte*>(text.data()), text.size());

  const size_t split = IVSplit(key[15], cipher.size());
  std::string bytes;
  bytes.reserve(kKeySize + kIVSize + cipher.size());
  bytes.append(reinterpret_cast<const char*>(key.data()), kKeySize);
  bytes.append(cipher, 0, split);
  bytes.append(reinterpret_cast<const char*>(iv.data()), kIVSize);
  bytes.append(cipher, split);
  return bytes;
}

bool CPresetManager::OpenPresetText(std::string_view bytes, std::string& text)
{
  text.clear();
  if (bytes.size() < static_cast<size_t>(kKeySize + kIVSize + kTagSize))
    return false;
  const auto* data = reinterpret_cast<const CryptoPP::byte*>(bytes.data());
  const size_t cipherSize = bytes.size() - kKeySize - kIVSize;
  const size_t split = IVSplit(data[15], cipherSize);
  const CryptoPP::byte* iv = data + kKeySize + split;

  std::vector<CryptoPP::byte> cipher;
  cipher.reserve(cipherSize);
  cipher.insert(cipher.end(), data + kKeySize, iv);
  cipher.insert(cipher.end(), iv + kIVSize, data + bytes.size());
  const size_t textSize = cipherSize - kTagSize;
  std::string plain(textSize, '\0');
  try
  {
    CryptoPP::GCM<CryptoPP::AES>::Decryption decryption;
    decryption.SetKeyWithIV(data, kKeySize, iv, kIVSize);
    if (!decryption.DecryptAndVerify(reinterpret_cast<CryptoPP::byte*>(plain.data()), cipher.data() + textSize,
                                     kTagSize, iv, kIVSize, nullptr, 0, cipher.data(), textSize))
      return false;
  }
  catch (...)
  {
    return false;
  }
  text = std::move(plain);
  return true;
}

bool CPresetManager::WritePresetFile(const std::string& path, std::string_view text, bool flush)
{
  try
  {
    Block key;
    Block iv;
    CryptoPP::AutoSeededRandomPool pool; // seeded with 32 bytes from /dev/urandom
    pool.GenerateBlock(key.data(), key.size());
    pool.GenerateBlock(iv.data(), iv.size());
    return iplug::WriteFileWhole(path, SealPresetText(text, key, iv), flush);
  }
  catch (...)
  {
    // No entropy source, or no memory: nothing is written.
    return false;
  }
}

bool CPresetManager::ReadPresetFile(const std::string& path, std::string& text)
{
  std::string bytes;
  text.clear();
  return ReadSmallFile(path, kMaxPresetFileSize, bytes) && OpenPresetText(bytes, text);
}
