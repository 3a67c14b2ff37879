#pragma once

// An empty editor opened in the headless host, drawn into directly: for checks of the
// drawing backend's pixels without controls in between.

#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "GraphicsFixture.h"

namespace graphics_test {

inline bool NearColor(const IColor& pixel, const IColor& expected, int tolerance = 2)
{
  return std::abs(pixel.A - expected.A) <= tolerance && std::abs(pixel.R - expected.R) <= tolerance &&
         std::abs(pixel.G - expected.G) <= tolerance && std::abs(pixel.B - expected.B) <= tolerance;
}

inline ::testing::AssertionResult PixelIs(const IColor& pixel, const IColor& expected, int tolerance = 2)
{
  if (NearColor(pixel, expected, tolerance))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel (" << pixel.A << ", " << pixel.R << ", " << pixel.G << ", "
                                       << pixel.B << "), expected (" << expected.A << ", " << expected.R << ", "
                                       << expected.G << ", " << expected.B << ")";
}

/** The editor's surface, cleared to white, with the whole window as the region drawn. */
class Canvas
{
public:
  explicit Canvas(int displayScale = 1) : mPlugin(std::make_unique<TestPlugin>(displayScale)) { mPlugin->Open(); }

  IGraphicsHeadless& UI() { return mPlugin->UI(); }

  /** White everywhere, no transform, clipped to the window. */
  void Clear()
  {
    UI().PrepareRegion(UI().GetBounds());
    UI().FillRect(COLOR_WHITE, UI().GetBounds());
  }

  /** The pixel covering the point (units). */
  IColor At(float x, float y)
  {
    const float scale = UI().GetBackingPixelScale();
    return UI().PixelAt(static_cast<int>(std::floor(x * scale)), static_cast<int>(std::floor(y * scale)));
  }

  bool IsWhite(float x, float y) { return NearColor(At(x, y), COLOR_WHITE); }

  /** Whether the cairo context still draws (an error state would silently stop it). */
  bool ContextHealthy()
  {
    auto* cr = static_cast<cairo_t*>(UI().GetDrawContext());
    return cr && cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  }

private:
  std::unique_ptr<TestPlugin> mPlugin;
};

} // namespace graphics_test
