#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace iplug::igraphics {

/** The vertical metrics of one face of a TrueType/OpenType font file, from its 'head'
 *  (units per em) and 'hhea' (ascender, descender, line gap) tables. */
struct FontMetrics
{
  uint16_t unitsPerEm = 0;
  int16_t ascender = 0;
  int16_t descender = 0; // negative below the baseline
  int16_t lineGap = 0;

  /** Units per em over the ascender-to-descender height: a text style's size times this
   *  is the em size that makes the ascender-to-descender box as tall as the style's size. */
  double SizeRatio() const { return static_cast<double>(unitsPerEm) / (ascender - descender); }
};

/** Reads a face of a single font file or of a collection ('ttcf'). The bytes are
 *  untrusted: anything truncated (the table directory included), any offset or length
 *  that leaves the data, a face without 'head', 'name' or 'hhea', zero units per em or
 *  an ascender not above the descender gives no answer. Any thread. */
std::optional<FontMetrics> ReadFontMetrics(std::span<const uint8_t> data, int faceIndex = 0);

} // namespace iplug::igraphics
