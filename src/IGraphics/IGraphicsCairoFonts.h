#pragma once

#include "IGraphicsFontFile.h"

#include <cairo.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <span>
#include <string>

namespace iplug::igraphics {

/** A font ready for cairo: the face and its file's vertical metrics. */
struct CairoFont
{
  cairo_font_face_t* face = nullptr; // owned by the cache
  FontMetrics metrics;
};

/** The process-wide font cache of the cairo backend: font identifier → cairo font face
 *  (made with FreeType from the font file's bytes) and size ratio. Shared by every
 *  graphics context of the process and counted per context: the last context to go
 *  empties it. Every member takes the cache's mutex; Lock() holds it across a run of
 *  calls (text measuring and drawing), the mutex is recursive for that. Editor thread in
 *  practice, but safe from any. */
class CairoFontCache
{
public:
  static CairoFontCache& Get();

  CairoFontCache(const CairoFontCache&) = delete;
  CairoFontCache& operator=(const CairoFontCache&) = delete;

  void AddContext();
  /** The last context going empties the cache. */
  void RemoveContext();

  std::unique_lock<std::recursive_mutex> Lock() { return std::unique_lock(mMutex); }

  bool Contains(const std::string& fontID);

  /** Makes the face from font file bytes (a single font or the face of a collection).
   *  True when the identifier is already cached or the face was made; false for bytes
   *  that are no usable font (see ReadFontMetrics) or a face FreeType or cairo refuses.
   *  With `bytesLiveForever` (bytes compiled into the program) the bytes are used in
   *  place; otherwise they are copied, and the copy lives as long as cairo's face. */
  bool Load(const std::string& fontID, std::span<const uint8_t> bytes, bool bytesLiveForever, int faceIndex = 0);

  /** The cached font, or a null face. The face stays valid while the cache holds it:
   *  hold Lock() while using it. */
  CairoFont Find(const std::string& fontID);

  int NumFonts();

private:
  CairoFontCache() = default;
  void Clear();

  std::recursive_mutex mMutex;
  std::map<std::string, CairoFont> mFonts;
  int mNumContexts = 0;
};

} // namespace iplug::igraphics
