#pragma once

// Orvo's editor as a picture: the plug-in draws it through its vendor-specific snapshot
// request (OrvoSnapshot.h) and the tool writes it to a PNG.

#include <cstdint>
#include <string>

#include "OrvoSnapshot.h"

namespace render
{

class Plugin;

struct ShotOptions
{
  int32_t scale = 1;                  // pixels per unit: 1 or 2
  int32_t light = kSnapshotAsSettings; // theme: kSnapshotOn light, kSnapshotOff dark
  int32_t crop = kSnapshotAsSettings;
  int32_t panel = 0; // p + 1: with the modulation panel of parameter p open
};

struct ShotResult
{
  int width = 0;
  int height = 0;
};

/** Asks the plug-in for its editor and writes it to path as a PNG. Throws HostError
 *  with one line when the plug-in does not draw its editor this way (it answers 0: any
 *  plug-in but Orvo, or Orvo with its editor window open), answers something
 *  implausible, or the file cannot be written. Main thread. */
ShotResult WriteEditorPicture(Plugin& plugin, const ShotOptions& options, const std::string& path);

} // namespace render
