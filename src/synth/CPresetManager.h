#pragma once

#include <string>
#include <string_view>

#include "IPlugByteChunk.h"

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
 *  Owned by the plug-in object and created in its constructor; used from the
 *  constructor and from the editor thread. */
class CPresetManager
{
public:
  explicit CPresetManager(Orvo& owner);
  CPresetManager(const CPresetManager&) = delete;
  CPresetManager& operator=(const CPresetManager&) = delete;

  // --- Preset text ---

  /** The preset text of the owner's current state: its modulation groups in the
   *  modulation manager's list order, then its parameters' plain values. Editor
   *  thread, or the host's main thread; the modulation lists are read under their
   *  edit lock, so the counts agree with the records that follow them. */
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

private:
  Orvo& mOwner;
};
