#include "IGraphicsCairoFonts.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>
#include <cstring>

namespace iplug::igraphics {

namespace {

// Keys of the cairo face's user data; only their addresses matter.
const cairo_user_data_key_t kFreeTypeFaceKey{};
const cairo_user_data_key_t kFontBytesKey{};

/** One FreeType library for the process, never freed: cairo may keep a face after the
 *  cache let go of it (its cache of recently used fonts), and that face's FT_Face needs
 *  the library until cairo destroys it. Call with the cache's mutex held, which also
 *  keeps FreeType's face creation on one thread at a time. */
FT_Library FreeTypeLibrary()
{
  static FT_Library library = [] {
    FT_Library lib = nullptr;
    return FT_Init_FreeType(&lib) == 0 ? lib : nullptr;
  }();
  return library;
}

/** Cairo reports some broken faces only when a size is made from them. */
bool CairoAcceptsFace(cairo_font_face_t* face)
{
  if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS)
    return false;
  cairo_matrix_t fontMatrix, ctm;
  cairo_matrix_init_scale(&fontMatrix, 12.0, 12.0);
  cairo_matrix_init_identity(&ctm);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_scaled_font_t* scaled = cairo_scaled_font_create(face, &fontMatrix, &ctm, options);
  const bool ok = cairo_scaled_font_status(scaled) == CAIRO_STATUS_SUCCESS;
  cairo_scaled_font_destroy(scaled);
  cairo_font_options_destroy(options);
  return ok;
}

/** FT_Done_Face as cairo's destroy function: it returns an error code cairo ignores,
 *  which is harmless with this ABI. */
cairo_destroy_func_t DestroyWith(FT_Error (*done)(FT_Face))
{
  return reinterpret_cast<cairo_destroy_func_t>(reinterpret_cast<void (*)()>(done));
}

} // namespace

CairoFontCache& CairoFontCache::Get()
{
  static CairoFontCache cache;
  return cache;
}

void CairoFontCache::AddContext()
{
  std::lock_guard lock(mMutex);
  ++mNumContexts;
}

void CairoFontCache::RemoveContext()
{
  std::lock_guard lock(mMutex);
  if (mNumContexts > 0 && --mNumContexts == 0)
    Clear();
}

bool CairoFontCache::Contains(const std::string& fontID)
{
  std::lock_guard lock(mMutex);
  return mFonts.count(fontID) != 0;
}

int CairoFontCache::NumFonts()
{
  std::lock_guard lock(mMutex);
  return static_cast<int>(mFonts.size());
}

bool CairoFontCache::Load(const std::string& fontID, std::span<const uint8_t> bytes, bool bytesLiveForever, int faceIndex)
{
  std::lock_guard lock(mMutex);
  if (mFonts.count(fontID))
    return true;

  const auto metrics = ReadFontMetrics(bytes, faceIndex);
  FT_Library library = FreeTypeLibrary();
  if (!metrics || !library || bytes.size() > static_cast<std::size_t>(FT_LONG_MAX))
    return false;

  void* ownedBytes = nullptr;
  const uint8_t* faceBytes = bytes.data();
  if (!bytesLiveForever)
  {
    ownedBytes = std::malloc(bytes.size());
    if (!ownedBytes)
      return false;
    std::memcpy(ownedBytes, bytes.data(), bytes.size());
    faceBytes = static_cast<const uint8_t*>(ownedBytes);
  }

  FT_Face ftFace = nullptr;
  if (FT_New_Memory_Face(library, faceBytes, static_cast<FT_Long>(bytes.size()), faceIndex, &ftFace) != 0)
  {
    std::free(ownedBytes);
    return false;
  }

  // The cairo face frees the FT_Face (and the copied bytes) when cairo destroys it,
  // through FreeType's and the C library's functions, never ours: cairo may keep the
  // face after the cache let go of it, even after this library has been unloaded.
  cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(ftFace, 0);
  if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS ||
      cairo_font_face_set_user_data(face, &kFreeTypeFaceKey, ftFace,
                                    DestroyWith(&FT_Done_Face)) != CAIRO_STATUS_SUCCESS)
  {
    cairo_font_face_destroy(face);
    FT_Done_Face(ftFace);
    std::free(ownedBytes);
    return false;
  }
  if (ownedBytes &&
      cairo_font_face_set_user_data(face, &kFontBytesKey, ownedBytes, &std::free) != CAIRO_STATUS_SUCCESS)
  {
    cairo_font_face_destroy(face); // frees the FT_Face
    std::free(ownedBytes);
    return false;
  }
  if (!CairoAcceptsFace(face))
  {
    cairo_font_face_destroy(face); // frees the FT_Face and any copied bytes
    return false;
  }

  mFonts.emplace(fontID, CairoFont{face, *metrics});
  return true;
}

CairoFont CairoFontCache::Find(const std::string& fontID)
{
  std::lock_guard lock(mMutex);
  auto it = mFonts.find(fontID);
  return it == mFonts.end() ? CairoFont{} : it->second;
}

void CairoFontCache::Clear()
{
  for (auto& [id, font] : mFonts)
    cairo_font_face_destroy(font.face);
  mFonts.clear();
}

} // namespace iplug::igraphics
