// Draws the editor's pictures from the layout's numbers: the light and the dark
// background ("bg.png", "bgDark.png") and the logo ("logo.png"), each at scale 1 and
// at scale 2 ("name@2x.png"), so that both screen scales get sharp pixels.
//
//   make_artwork OUTPUT_FOLDER LOGO_FONT.ttf
//
// The build runs it and compiles the pictures into the plug-in. The backgrounds carry
// only what the controls do not draw: the case around the panel, the panel's tone and a
// recessed well under each of the seven module groups. The module boxes, captions and
// values are drawn on top by the controls, in white, so both panel tones are chosen to
// carry white text.

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "OrvoLayout.h"

namespace {

using OrvoLayout::SRect;

struct SColor
{
  double r, g, b;
};

constexpr SColor Hex(unsigned rgb)
{
  return {((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0};
}

/** The tones of one theme. The wells darken the panel by a translucent black, so the
 *  module boxes (mid gray at 5 % and 10 %) read the same way on either theme. */
struct SPalette
{
  SColor caseTop, caseBottom;   // the outer margin, hidden when the window is cropped
  SColor panelTop, panelBottom; // the instrument's face
  double wellShade;             // black alpha of a well's floor
  double wellRimShadow;         // black alpha of a well's upper inner edge
  double wellRimLight;          // white alpha of a well's lower outer edge
  double panelEdgeLight;        // white alpha of the panel's top edge
  double panelShadow;           // black alpha of the panel's drop shadow on the case
};

// Light: a calm slate mid-tone; white at alpha 180 keeps about 4:1 contrast on it.
constexpr SPalette kLight = {Hex(0x3b434c), Hex(0x2f363d), Hex(0x5d6a78), Hex(0x4e5a67),
                             0.15, 0.22, 0.10, 0.16, 0.45};
// Dark: a deep blue-black with little glare; the same structure, quieter edges.
constexpr SPalette kDark = {Hex(0x0e1013), Hex(0x0a0b0d), Hex(0x252a31), Hex(0x1b1f24),
                            0.20, 0.40, 0.045, 0.06, 0.60};

/** The panel: the part of the picture that the cropped window shows, plus a few units
 *  of its rim, so that nothing of the rounded corners shows in the cropped window. */
constexpr double kPanelOutset = 5.0;
constexpr double kPanelRadius = 9.0;
/** A well reaches this far around its module boxes (whose corner radius is 5). */
constexpr double kWellPadding = 3.0;
constexpr double kWellRadius = 5.0 + kWellPadding;

/** The seven module groups: each gets one well spanning its areas. */
const std::vector<std::vector<std::string_view>> kGroups = {
  {"Osc1"},  {"Osc2"},    {"Env1", "Env2"},    {"LFO1", "LFO2"}, {"Drift1", "Drift2", "Ctrl"},
  {"Filter1", "Filter2"}, {"Master", "Output"}};

SRect GroupRect(const std::vector<std::string_view>& names)
{
  SRect u = {1e9f, 1e9f, -1e9f, -1e9f};
  for (const OrvoLayout::SArea& area : OrvoLayout::kAreas)
  {
    if (std::find(names.begin(), names.end(), area.name) == names.end())
      continue;
    u = {std::min(u.l, area.rect.l), std::min(u.t, area.rect.t), std::max(u.r, area.rect.r),
         std::max(u.b, area.rect.b)};
  }
  return u;
}

void RoundedRect(cairo_t* cr, double l, double t, double r, double b, double radius)
{
  cairo_new_sub_path(cr);
  cairo_arc(cr, r - radius, t + radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, r - radius, b - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, l + radius, b - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, l + radius, t + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void VerticalGradient(cairo_t* cr, double top, double bottom, const SColor& a, const SColor& b)
{
  cairo_pattern_t* gradient = cairo_pattern_create_linear(0, top, 0, bottom);
  cairo_pattern_add_color_stop_rgb(gradient, 0, a.r, a.g, a.b);
  cairo_pattern_add_color_stop_rgb(gradient, 1, b.r, b.g, b.b);
  cairo_set_source(cr, gradient);
  cairo_pattern_destroy(gradient);
}

/** A hairline of one device pixel, whatever the scale. */
void SetHairline(cairo_t* cr, double scale)
{
  cairo_set_line_width(cr, 1.0 / scale);
}

void DrawCase(cairo_t* cr, const SPalette& p)
{
  VerticalGradient(cr, 0, OrvoLayout::kFullHeight, p.caseTop, p.caseBottom);
  cairo_paint(cr);
}

SRect PanelRect()
{
  const double l = -OrvoLayout::kCropShiftX, t = -OrvoLayout::kCropShiftY;
  return {static_cast<float>(l - kPanelOutset), static_cast<float>(t - kPanelOutset),
          static_cast<float>(l + OrvoLayout::kCroppedWidth + kPanelOutset),
          static_cast<float>(t + OrvoLayout::kCroppedHeight + kPanelOutset)};
}

void DrawPanel(cairo_t* cr, const SPalette& p, double scale)
{
  const SRect panel = PanelRect();

  // A soft shadow on the case: a few widening, fading outlines.
  for (int i = 1; i <= 6; i++)
  {
    RoundedRect(cr, panel.l - i * 0.5, panel.t - i * 0.25, panel.r + i * 0.5, panel.b + i, kPanelRadius + i);
    cairo_set_source_rgba(cr, 0, 0, 0, p.panelShadow / (i * 2.5));
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
  }

  RoundedRect(cr, panel.l, panel.t, panel.r, panel.b, kPanelRadius);
  VerticalGradient(cr, panel.t, panel.b, p.panelTop, p.panelBottom);
  cairo_fill_preserve(cr);

  // Light falls from above: the top edge catches it, fading out towards the sides.
  cairo_pattern_t* rim = cairo_pattern_create_linear(0, panel.t, 0, panel.t + 3 * kPanelRadius);
  cairo_pattern_add_color_stop_rgba(rim, 0, 1, 1, 1, p.panelEdgeLight);
  cairo_pattern_add_color_stop_rgba(rim, 1, 1, 1, 1, 0);
  cairo_set_source(cr, rim);
  cairo_pattern_destroy(rim);
  SetHairline(cr, scale);
  cairo_stroke(cr);
}

/** A shallow recess under a module group: darker floor, shadow along its upper inner
 *  edge, a faint light along its lower outer edge. */
void DrawWell(cairo_t* cr, const SRect& group, const SPalette& p, double scale)
{
  const double l = group.l - kWellPadding, t = group.t - kWellPadding;
  const double r = group.r + kWellPadding, b = group.b + kWellPadding;
  const double px = 1.0 / scale;

  // Lower outer light, one pixel below and outside the floor.
  RoundedRect(cr, l, t + px, r, b + px, kWellRadius);
  cairo_set_source_rgba(cr, 1, 1, 1, p.wellRimLight);
  cairo_fill(cr);

  RoundedRect(cr, l, t, r, b, kWellRadius);
  cairo_set_source_rgba(cr, 0, 0, 0, p.wellShade);
  cairo_fill(cr);

  // Upper inner shadow, strongest at the top edge.
  cairo_save(cr);
  RoundedRect(cr, l, t, r, b, kWellRadius);
  cairo_clip(cr);
  RoundedRect(cr, l, t, r, b, kWellRadius);
  cairo_pattern_t* shade = cairo_pattern_create_linear(0, t, 0, t + 2 * kWellRadius);
  cairo_pattern_add_color_stop_rgba(shade, 0, 0, 0, 0, p.wellRimShadow);
  cairo_pattern_add_color_stop_rgba(shade, 1, 0, 0, 0, 0);
  cairo_set_source(cr, shade);
  cairo_pattern_destroy(shade);
  cairo_set_line_width(cr, 2.0 * px);
  cairo_stroke(cr);
  cairo_restore(cr);
}

void DrawBackground(cairo_t* cr, const SPalette& p, double scale)
{
  DrawCase(cr, p);
  DrawPanel(cr, p, scale);
  for (const auto& group : kGroups)
    DrawWell(cr, GroupRect(group), p, scale);
}

/** The logotype: a small oscillator mark (a ring with one period of a wave) and the
 *  name, centred in the logo's rectangle, in white for both themes. */
void DrawLogo(cairo_t* cr, cairo_font_face_t* font, double scale)
{
  const double w = OrvoLayout::kLogo.r - OrvoLayout::kLogo.l;
  const double h = OrvoLayout::kLogo.b - OrvoLayout::kLogo.t;
  constexpr double kTextSize = 16.0;
  constexpr double kMarkRadius = 6.5;
  constexpr double kGap = 5.0;

  cairo_set_font_face(cr, font);
  cairo_set_font_size(cr, kTextSize);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);

  const char* name = "Orvo";
  cairo_text_extents_t text;
  cairo_text_extents(cr, name, &text);
  const double total = 2 * kMarkRadius + kGap + text.x_advance;
  const double x0 = std::round((w - total) / 2 * scale) / scale;
  const double cy = h / 2;

  // The mark.
  const double cx = x0 + kMarkRadius;
  cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
  cairo_set_line_width(cr, 1.4);
  cairo_arc(cr, cx, cy, kMarkRadius - 0.7, 0, 2 * M_PI);
  cairo_stroke(cr);
  const double span = kMarkRadius - 2.6;
  cairo_move_to(cr, cx - span, cy);
  for (int i = 1; i <= 40; i++)
  {
    const double u = i / 40.0;
    cairo_line_to(cr, cx - span + 2 * span * u, cy - 2.4 * std::sin(2 * M_PI * u));
  }
  cairo_set_line_width(cr, 1.2);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);

  // The name, its letters' visual middle on the mark's centre.
  const double baseline = cy - (text.y_bearing + text.height / 2);
  cairo_move_to(cr, x0 + 2 * kMarkRadius + kGap - text.x_bearing, std::round(baseline * scale) / scale);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.92);
  cairo_show_text(cr, name);
}

/** Draws one picture of w x h units at a scale into a PNG; false on failure. */
template <typename DrawFn>
bool WritePicture(const std::string& path, double w, double h, int scale, DrawFn&& draw)
{
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(std::ceil(w * scale)),
                                                        static_cast<int>(std::ceil(h * scale)));
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, scale, scale);
  draw(cr, static_cast<double>(scale));
  const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  const bool written = drawn && cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  if (!written)
    std::fprintf(stderr, "make_artwork: cannot write %s\n", path.c_str());
  return written;
}

std::string PictureName(const std::string& folder, const char* stem, int scale)
{
  char suffix[16] = "";
  if (scale != 1)
    std::snprintf(suffix, sizeof suffix, "@%dx", scale);
  return folder + "/" + stem + suffix + ".png";
}

} // namespace

int main(int argc, char** argv)
{
  if (argc != 3)
  {
    std::fprintf(stderr, "usage: make_artwork OUTPUT_FOLDER LOGO_FONT.ttf\n");
    return 2;
  }
  const std::string folder = argv[1];

  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, argv[2], 0, &face) != 0)
  {
    std::fprintf(stderr, "make_artwork: cannot read the font %s\n", argv[2]);
    if (library)
      FT_Done_FreeType(library);
    return 1;
  }
  cairo_font_face_t* font = cairo_ft_font_face_create_for_ft_face(face, 0);

  bool ok = true;
  for (int scale : {1, 2})
  {
    ok = ok && WritePicture(PictureName(folder, "bg", scale), OrvoLayout::kFullWidth, OrvoLayout::kFullHeight,
                            scale, [](cairo_t* cr, double s) { DrawBackground(cr, kLight, s); });
    ok = ok && WritePicture(PictureName(folder, "bgDark", scale), OrvoLayout::kFullWidth, OrvoLayout::kFullHeight,
                            scale, [](cairo_t* cr, double s) { DrawBackground(cr, kDark, s); });
    ok = ok && WritePicture(PictureName(folder, "logo", scale), OrvoLayout::kLogo.r - OrvoLayout::kLogo.l,
                            OrvoLayout::kLogo.b - OrvoLayout::kLogo.t, scale,
                            [font](cairo_t* cr, double s) { DrawLogo(cr, font, s); });
  }

  // The font face holds the FreeType face until cairo lets go of it.
  cairo_font_face_destroy(font);
  cairo_debug_reset_static_data();
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return ok ? 0 : 1;
}
