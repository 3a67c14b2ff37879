#pragma once

/** The editor snapshot request: a host asks Orvo to draw its editor into the host's own
 *  buffer, through effVendorSpecific with index kOrvoSnapshotOpcode and ptr pointing at
 *  an SOrvoSnapshot that the host owns (value and opt are 0). Tools use it to show the
 *  editor without a window system (orvo-render shot). Plain C layout, no dependencies:
 *  the host includes this header alone. */

#include <cstddef>
#include <cstdint>

/** 'OrvE'. */
constexpr int32_t kOrvoSnapshotOpcode = ('O' << 24) | ('r' << 16) | ('v' << 8) | 'E';
constexpr uint32_t kOrvoSnapshotVersion = 1;

/** Settings that the picture may take from the settings file or fix for itself. */
enum EOrvoSnapshotChoice : int32_t
{
  kSnapshotAsSettings = -1,
  kSnapshotOff = 0,
  kSnapshotOn = 1
};

struct SOrvoSnapshot
{
  // In.
  uint32_t size = sizeof(SOrvoSnapshot);
  uint32_t version = kOrvoSnapshotVersion;
  int32_t scale = 1;                    // pixels per user-interface unit: 1 or 2
  int32_t light = kSnapshotAsSettings;  // kSnapshotOn: light theme, kSnapshotOff: dark
  int32_t crop = kSnapshotAsSettings;   // kSnapshotOn: the cropped window
  int32_t panel = 0;                    // p + 1: the modulation panel of parameter p open; 0: none
  uint8_t* pixels = nullptr;            // the host's buffer; null asks for the size only
  uint64_t capacity = 0;                // bytes at pixels
  // Out, on success.
  int32_t width = 0;                    // pixels
  int32_t height = 0;
  int32_t stride = 0;                   // bytes per row, width x 4
  int32_t reserved2 = 0;
};

static_assert(sizeof(SOrvoSnapshot) == 56);
static_assert(offsetof(SOrvoSnapshot, pixels) == 24);
static_assert(offsetof(SOrvoSnapshot, width) == 40);

/* The call answers 1 when it has filled the out fields, and with a buffer, the pixels:
 * premultiplied ARGB32 in native byte order (cairo's CAIRO_FORMAT_ARGB32), rows of
 * `stride` bytes from the top. It answers 0 and writes nothing for a null ptr, a size
 * or version it does not know, a scale or choice out of range, a buffer too small for
 * the picture, or when no picture can be drawn (an editor window of this instance is
 * open). */
