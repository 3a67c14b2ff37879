/*
 * Turns Orvo's vendor-specific snapshot request into a PNG file. WriteEditorPicture makes the
 * request twice, each time starting from the same options built by Request. The first call gives
 * no buffer and learns the width, height and stride. The second call passes a buffer of stride ×
 * height bytes that the function owns, and the plug-in fills it. Cairo wraps that buffer as an
 * ARGB32 image and writes it out. Any failure throws HostError, and a failed write also removes
 * the file.
 */
#include "Snapshot.h"

#include <cairo.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "PluginHost.h"

namespace render
{

namespace
{

/** Larger pictures are taken for a plug-in's mistake (the editor is 1748 x 1262 at
 *  scale 2). */
constexpr int kMaxSide = 16384;

// Both calls start from a fresh copy of the same four options, so the second call asks for exactly
// the picture whose size the first call reported.
SOrvoSnapshot Request(const ShotOptions& options)
{
  SOrvoSnapshot request;
  request.scale = options.scale;
  request.light = options.light;
  request.crop = options.crop;
  request.panel = options.panel;
  return request;
}

} // namespace

ShotResult WriteEditorPicture(Plugin& plugin, const ShotOptions& options, const std::string& path)
{
  SOrvoSnapshot size = Request(options);
  // Any answer but 1 counts as a refusal. The panel clause is added only when a modulation panel
  // was asked for, since that is a further condition on the answer.
  if (plugin.VendorSpecific(kOrvoSnapshotOpcode, 0, &size) != 1)
    throw HostError(plugin.Path() + " does not draw its editor for orvo-render: it answered 0 to the 'OrvE' "
                    "request, which only Orvo (with no editor window open) answers" +
                    std::string(options.panel > 0 ? ", and only for a parameter whose control opens a panel" : ""));
  // The stride must be exactly four bytes per pixel with no row padding, because the buffer is
  // sized from it and Cairo reads ARGB32 rows. For example, a 1748-pixel-wide editor needs a
  // stride of 6992.
  if (size.width <= 0 || size.height <= 0 || size.width > kMaxSide || size.height > kMaxSide ||
      size.stride != size.width * 4)
    throw HostError("the plug-in gave an implausible editor size (" + std::to_string(size.width) + " x " +
                    std::to_string(size.height) + ")");

  // Given the checks above, this is at most 65536 × 16384 bytes, which is 1 GiB. capacity tells
  // the plug-in how many bytes it may write.
  std::vector<uint8_t> pixels(static_cast<size_t>(size.stride) * static_cast<size_t>(size.height));
  SOrvoSnapshot picture = Request(options);
  picture.pixels = pixels.data();
  picture.capacity = pixels.size();
  // The second answer must repeat the first size exactly, because the surface below takes its
  // geometry from picture while the buffer was sized from size.
  if (plugin.VendorSpecific(kOrvoSnapshotOpcode, 0, &picture) != 1 || picture.width != size.width ||
      picture.height != size.height || picture.stride != size.stride)
    throw HostError("the plug-in did not draw its editor at the size it gave");

  // Cairo draws on the vector's memory without copying it. The surface is declared after pixels,
  // so the unique_ptr destroys it first on every exit.
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
    cairo_image_surface_create_for_data(pixels.data(), CAIRO_FORMAT_ARGB32, picture.width, picture.height,
                                        picture.stride),
    &cairo_surface_destroy);
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_write_to_png(surface.get(), path.c_str()) != CAIRO_STATUS_SUCCESS)
  {
    // A failed or partial write is removed, so no truncated PNG is left to be taken for a picture.
    std::remove(path.c_str());
    throw HostError("cannot write " + path);
  }
  return {picture.width, picture.height};
}

} // namespace render
