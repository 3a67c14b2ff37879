#pragma once

// The validator's checks. Each runs on the plug-in at `path` and adds its lines to
// the report; a plug-in that crashes ends the run, which is a failure too.

#include <cstdint>
#include <string>
#include <vector>

#include "Report.h"

namespace validate
{

struct Options
{
  std::string path;
  bool full = false;   // every rate and block size, longer runs, the idle cost
  bool rtOnly = false; // only the real-time-safety checks
  uint32_t seed = 17;
  int rate = 44100; // CheckRateAndBlocks
  int block = 512;  // CheckRateAndBlocks; 0 for random sizes up to kLargestBlock
};

constexpr int kLargestBlock = 8192;

/** The host rates and block sizes (0: random sizes) of the full or the short form. */
std::vector<int> HostRates(bool full);
std::vector<int> BlockSizes(bool full);

/** Opened and closed many times, several instances at once, then unloaded: no
 *  thread, file descriptor or memory left behind. */
void CheckLifecycle(const Options& options, Report& report);

/** One host rate with one block size: finite output, a held A4 at its pitch and
 *  silence after its release. */
void CheckRateAndBlocks(const Options& options, Report& report);

/** Parameters set from a second thread while a third calls the dispatcher and the
 *  audio thread plays notes; afterwards the state chunk holds the parameters. */
void CheckAutomation(const Options& options, Report& report);

/** State round trips through a fresh instance: byte-identical chunks, the same audio. */
void CheckStateRoundTrip(const Options& options, Report& report);

// Odd calls a host may make.
/** Processing before effMainsChanged. */
void CheckProcessBeforeResume(const Options& options, Report& report);
/** A block of zero frames. */
void CheckZeroFrames(const Options& options, Report& report);
/** setParameter with NaN, infinities, -1, 2 and indices out of range. */
void CheckOddParameters(const Options& options, Report& report);
/** Opcodes below 0 and above the last one. */
void CheckUnknownOpcodes(const Options& options, Report& report);
/** Every opcode with null pointers and indices out of range. */
void CheckNullPointers(const Options& options, Report& report);

/** The editor in a window of the host's on the X display: its size before it opens,
 *  opened and closed many times while audio plays, parent windows that are no
 *  windows, no thread left after unloading. Skipped without a display. */
void CheckEditor(const Options& options, Report& report);

/** The cost of an idle block long after a note's release against the cost before the
 *  note, at every internal rate the plug-in offers. */
void CheckIdleCost(const Options& options, Report& report);

/** No allocation, lock, file or console call on the audio thread across note storms,
 *  polyphony limits, state loads and parameter floods from other threads. Needs
 *  liborvo-rtcheck.so preloaded. */
void CheckRealTimeSafety(const Options& options, Report& report);

} // namespace validate
