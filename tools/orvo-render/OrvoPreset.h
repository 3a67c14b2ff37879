#pragma once

// Orvo's presets for the command-line host: a preset file from the user's preset
// folder, turned into the state chunk a DAW would hand back to the plug-in.

#include <cstdint>
#include <string>
#include <vector>

namespace render
{

/** Orvo's unique id, 'Orvo'. */
constexpr int32_t kOrvoUniqueId = ('O' << 24) | ('r' << 16) | ('v' << 8) | 'o';

/** The preset folder Orvo reads: $XDG_DATA_HOME (or ~/.local/share) followed by
 *  Glimmerwerk/Orvo/Presets. Throws HostError when there is no home folder. */
std::string OrvoPresetFolder();

/** Reads the preset called name ("!initial", "Bass/Bass1": its path below the preset
 *  folder, without the extension) and returns it as a state chunk of the kind
 *  effGetChunk gives, header included. Throws HostError with one line when the file
 *  is missing, unreadable or no preset. Reads the environment: main thread. */
std::vector<uint8_t> ReadOrvoPresetChunk(const std::string& name);

/** The source number of a modulation source that delivers values, by its slot label or
 *  its menu text ("LFO1", "ModWheel", "ModWheel(CC01)"), ignoring case; -1 for none. */
int FindOrvoModSource(const std::string& name);

/** Orvo's state chunk (as effGetChunk gives it) with one more modulation group: the
 *  parameter's, holding a slot per source. The slots get example amounts and curves,
 *  different from slot to slot, so that a picture shows what they look like. Throws
 *  HostError when the chunk is not one of Orvo's states. */
std::vector<uint8_t> AddOrvoModulation(const std::vector<uint8_t>& chunk, int paramIdx,
                                       const std::vector<int>& sources);

} // namespace render
