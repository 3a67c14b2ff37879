#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "IPlugByteChunk.h"
#include "IPopupMenu.h"

class Orvo;

/** The presets of one plug-in instance.
 *
 *  A preset is plain text, one number per line: the plug-in version, a reserved 0,
 *  the number of modulation groups, per group its parameter index, active flag and
 *  slot count, per slot its eight stored fields (source, enabled, scale mode, value,
 *  amount L, amount R, curve, curve type), and finally the plain values of the 146
 *  parameters. Integers are written as "%d", reals as "%.15f". Every number text is
 *  written and read in the C conventions whatever the process locale is (a full
 *  stop as the decimal separator).
 *
 *  The factory presets are carried as one-line bodies (see FactoryPresets.h) that
 *  expand into the same text, and a text turns into a state chunk of the layout that
 *  Orvo::SerializeState writes, ready for the preset list.
 *
 *  The library. The presets live as files below the preset folder `presetDir`
 *  (<data folder>/Glimmerwerk/Orvo/Presets), one per preset, named after the preset
 *  with the extension ".orvopreset": "Bass/Bass1" is Bass/Bass1.orvopreset. A file
 *  holds the preset text enciphered with AES-128-GCM (see SealPresetText). The first
 *  start fills a new preset folder with the factory presets; every full load reads the
 *  whole tree into the owner's preset list and into `menu`.
 *
 *  Untrusted files: a file that cannot be opened, is not a regular file, is larger
 *  than kMaxPresetFileSize, is too short for its layout or whose tag does not verify
 *  is passed over, and the others load. Loading never writes anything.
 *
 *  Threads. Owned by the plug-in object and created in its constructor; used from the
 *  constructor and from the user-interface thread, where the editor runs. The host's
 *  main thread works on the same preset list, current index and state at the same
 *  time (effSetChunk, effGetChunk and the program opcodes), so every public operation
 *  below holds the owner's preset lock (IPluginBase::LockPresets) for its whole work
 *  on them: a reload is never seen half done by effGetProgramName, and a host's state
 *  restore never interleaves with a preset restore. Names come back as copies, since
 *  the host may rename the current entry meanwhile. The lock is let go around what
 *  may wait on the host: the save dialog and the begin and end notifications that
 *  bracket a restore. The audio thread never touches the library; restoring a preset
 *  writes atomic parameter values and replaces the modulation assignments the way a
 *  host's state restore does, while the audio thread may be running. */
class CPresetManager
{
public:
  static constexpr const char* kExtension = ".orvopreset";
  /** Bigger files are not read: a real preset file is a few kB. */
  static constexpr int64_t kMaxPresetFileSize = 1 << 20;
  /** Folders deeper below the preset folder are not scanned. */
  static constexpr int kMaxFolderDepth = 32;
  /** One load reads no more presets than this. */
  static constexpr int kMaxLoadedPresets = 20000;
  static constexpr int kKeySize = 16;
  static constexpr int kIVSize = 16;
  static constexpr int kTagSize = 16;
  using Block = std::array<uint8_t, 16>;

  /** The platform's file dialog, as the graphics context offers it (PromptForFile):
   *  proposes fileName in folder; action 0 opens, 1 saves; extensions lists the
   *  accepted ones without dots, separated by blanks. On confirmation fileName becomes
   *  the chosen file's full path and folder its folder with a trailing "/"; on cancel
   *  fileName comes back empty. */
  using FilePrompt =
    std::function<void(std::string& fileName, std::string& folder, int action, const char* extensions)>;

  /** Sets presetDir from the user's data folder; touches nothing on disk. */
  explicit CPresetManager(Orvo& owner);
  CPresetManager(const CPresetManager&) = delete;
  CPresetManager& operator=(const CPresetManager&) = delete;

  // --- Library (constructor thread or editor thread) ---

  /** First start: makes the maker and product folders when missing and, when nothing
   *  is at presetDir yet, makes the preset folder with its read-me, the eight category
   *  folders and the 65 factory preset files. Folders are made with the permission
   *  bits 0777 less the process's file-creation mask (the mask is process-wide, so it
   *  is left as the host has it). Returns true when it made the preset folder. */
  bool CreatePresetFolderIfMissing();

  /** Scans folder (empty: presetDir) into the owner's preset list and into menu (null:
   *  `menu`, emptied first), naming each preset prefix + its path below folder without
   *  the extension. Within a folder the entries go in name order (ignoring case; see
   *  the definition for why not in the listing's order); names starting with "." are
   *  skipped; a folder adds a submenu item and then its contents, depth first; a file
   *  counts when its extension is exactly ".orvopreset". Symbolic links are followed,
   *  but never into a folder that is already being scanned, nor deeper than
   *  kMaxFolderDepth, and one load reads at most kMaxLoadedPresets presets.
   *  Reads only. */
  void LoadPresets(const std::string& folder = {}, iplug::igraphics::IPopupMenu* menu = nullptr,
                   const std::string& prefix = {});

  /** Expands a factory body and writes it as presetDir/name.orvopreset (backslashes in
   *  the path become "/"). False when the file could not be written. */
  bool MakeFactoryPreset(const char* name, const char* body);

  /** Saves the current state as a preset file that the user chooses in the save dialog
   *  (see SetFilePrompt) and goes on as SavePresetTo. False when nothing was written:
   *  no dialog, cancelled, or the file could not be written. */
  bool SavePreset();
  /** What the save dialog proposes: the current preset's name after its last "/", in
   *  the folder presetDir + "/" + the current folder. */
  void GetSaveDialogStart(std::string& fileName, std::string& folder) const;
  /** Saves the current state to the file at path (absolute; ".orvopreset" is added when
   *  the name has another or no extension), reloads the library and restores the saved
   *  preset. A file outside presetDir is written, but then nothing is restored. False
   *  when nothing was written: a relative path, or the file could not be written (an
   *  existing file there is left as it was). */
  bool SavePresetTo(const std::string& path);
  /** The file SavePresetTo writes for path. */
  static std::string PresetFilePath(const std::string& path);
  /** The preset name a file at path has in the library (its path below presetDir,
   *  without the extension), also when the path reaches presetDir through a link; false
   *  when the file is outside presetDir. */
  bool NameInLibrary(const std::string& path, std::string& name) const;
  /** Whether the preset folder can be listed now. */
  bool CanReadPresetFolder() const;

  /** What is wrong with a name typed for a new preset file (the file's name without
   *  its folder and extension), given the name it gets in the library. */
  enum class ENameProblem
  {
    kNone,
    kEmpty,         // nothing, or blanks only
    kSlash,         // "/" would make it a path
    kLeadingDot,    // ".", ".." and hidden files, which the library passes over
    kControlChars,  // line feeds, tabs and the like
    kTooLong,       // the file name or the library name would not fit
  };
  static ENameProblem CheckNewPresetName(std::string_view typed, std::string_view libraryName);
  /** The longest name a preset file can have, without the extension (the file system
   *  allows 255 bytes), and the longest preset name (254: the state's name field). */
  static constexpr size_t kMaxFileStemLength = 255 - std::char_traits<char>::length(kExtension);
  static constexpr size_t kMaxPresetNameLength = 254;

  /** The owner's RestorePreset, announced to the host as one edit of all parameters
   *  (begin and end with index -1). */
  bool RestorePreset(int idx);
  /** The same by name; a null or empty name restores entry 0. */
  bool RestorePreset(const char* name);
  /** Restores the next (forward) or previous entry, wrapping round at both ends. */
  bool MovePreset(bool forward);
  /** Empties the preset list, loads the library again and restores entry 0. */
  bool ReloadPresets();

  std::string GetPresetName(int idx) const;
  std::string GetCurrentPresetName() const;
  int GetCurrentPresetIdx() const;
  /** The folder part of the current preset's name (before its last "/"), empty when it
   *  has none. The save dialog starts there. */
  std::string GetCurrentFolder() const;
  /** For the state restore, which runs with the preset lock held. */
  void SetCurrentFolderLocked(std::string folder) { mCurrentFolder = std::move(folder); }

  /** The save dialog. The editor sets it while its window is open and clears it when
   *  the window closes; without one SavePreset saves nothing. */
  void SetFilePrompt(FilePrompt prompt) { mFilePrompt = std::move(prompt); }

  // --- Preset files (any thread) ---

  /** The bytes of a preset file holding text, enciphered with key and iv: the 16 key
   *  bytes, then the cipher output (the AES-128-GCM encryption of text followed by its
   *  16-byte tag, no additional data, the 16-byte iv used as GCM defines for vectors
   *  that are not 96 bits long) with the 16 iv bytes inserted after its first k bytes,
   *  k being key byte 15, or after all of it when it is shorter than k. */
  static std::string SealPresetText(std::string_view text, const Block& key, const Block& iv);
  /** The text of a preset file's bytes; false when they are too short for the layout
   *  or the tag does not verify. */
  static bool OpenPresetText(std::string_view bytes, std::string& text);
  /** Seals text with a fresh key and iv and writes it to path through a temporary file
   *  in the same folder, renamed over path once complete (and, with flush, on the disk). */
  static bool WritePresetFile(const std::string& path, std::string_view text, bool flush = true);
  /** Reads and opens the preset file at path; false for anything that is not a regular
   *  file of at most kMaxPresetFileSize bytes holding a preset. */
  static bool ReadPresetFile(const std::string& path, std::string& text);

  // --- Preset text ---

  /** The preset text of the owner's current state: its modulation groups in the
   *  modulation manager's list order, then its parameters' plain values. Editor
   *  thread, or the host's main thread, with the preset lock held (the name comes
   *  from the preset list); the modulation lists are read under their edit lock, so
   *  the counts agree with the records that follow them. */
  std::string GetPresetText() const;

  /** Expands a factory body into preset text whose first line is `version` (the
   *  running plug-in's, decimal). Numbers are copied from the body character for
   *  character, so the text reads back to exactly the values in the body.
   *
   *  A garbled body still expands to well-formed lines: a group or slot count larger
   *  than the pieces present takes only the pieces present (the count line then says
   *  how many were taken), a negative count takes none, and a missing field becomes
   *  an empty line (read as 0). An empty body gives the version, 0 and 0. Any thread. */
  static std::string ExpandFactoryBody(std::string_view body, int version);

  /** Appends to chunk the state of a preset text: the name in a 255-byte field
   *  (at most 254 characters, zero-filled), then the text's numbers in the layout of
   *  the engine's state chunk, and every line after the groups as a parameter value.
   *
   *  Nothing is checked: a line that is no number reads as 0 (leading blanks, an
   *  optional sign, the rest of the line ignored), and a count below 0 is written as
   *  read but takes no items. When the text ends inside the groups the missing lines
   *  read as 0, so the counted fields are still appended, but only while they fit in
   *  a real state: once the text has ended no group past the 146th and no slot past
   *  the fourth of its group is made up. Reading also stops once the chunk holds
   *  16 MiB, far beyond any real preset. Any thread. */
  static void PresetTextToChunk(std::string_view text, std::string_view name, iplug::IByteChunk& chunk);

  // --- Fields ---

  /** Absolute path of the preset folder, without a trailing "/"; empty when the user
   *  has no data folder (then nothing is written or read). */
  std::string presetDir;
  /** The preset menu tree, rebuilt by every full load. User-interface thread. */
  iplug::igraphics::IPopupMenu menu;

private:
  struct SLoadBudget;
  /** LoadPresets with the preset lock held. */
  void LoadPresetsLocked(const std::string& folder, iplug::igraphics::IPopupMenu* menu, const std::string& prefix);
  /** The owner's RestorePreset by name (entry 0 for an empty name), lock held. */
  bool RestoreByNameLocked(const char* name);
  void LoadFolder(const std::string& folder, iplug::igraphics::IPopupMenu& menu, const std::string& prefix,
                  SLoadBudget& budget);

  Orvo& mOwner;
  FilePrompt mFilePrompt;
  std::string mCurrentFolder; // under the preset lock
};
