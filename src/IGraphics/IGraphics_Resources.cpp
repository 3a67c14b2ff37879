// The graphics context's pictures, vector pictures, fonts and layers: resource lookup by
// name, the process-wide caches shared by every editor, and conversion between scales.

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <unordered_map>

#include "IControl.h"
#include "IGraphics.h"
#include "IGraphicsResources.h"

namespace iplug::igraphics {

namespace {

/** Font files above this size are not read (a font is a few hundred kilobytes). */
constexpr std::streamsize kMaxFontFileBytes = 32 << 20;
/** Vector pictures above this size are not read. */
constexpr std::streamsize kMaxSVGFileBytes = 8 << 20;

/** Decoded pictures keyed by (resource name, scale), shared by every context of the
 *  process and emptied when the last context goes. The mutex is recursive: LoadBitmap
 *  holds it for its whole run and calls functions that take it again. */
struct BitmapCache
{
  // One cached picture: the name it was loaded under, the scale it was decoded or rendered at, and
  // the owning pointer. The same name can have entries at several scales.
  struct Entry
  {
    std::string name;
    int scale;
    std::unique_ptr<APIBitmap> bitmap;
  };

  // Guards entries and nContexts; every function in this file that reads or changes them takes it
  // first.
  std::recursive_mutex mutex;
  std::vector<Entry> entries;
  // Counts RetainResourceCaches calls not yet matched by ReleaseResourceCaches; when it drops to
  // zero, every entry is deleted.
  int nContexts = 0;

  // Linear search for the first entry with exactly this name and scale. It does not lock: every
  // caller in this file already holds mutex.
  APIBitmap* Find(const char* name, int scale)
  {
    for (auto& entry : entries)
      if (entry.scale == scale && entry.name == name)
        return entry.bitmap.get();
    return nullptr;
  }
};

// Parsed vector pictures keyed by resource name alone, with no scale, shared and counted the same
// way as BitmapCache and emptied with it.
struct SVGCache
{
  std::recursive_mutex mutex;
  std::unordered_map<std::string, std::shared_ptr<SVGHolder>> entries;
  int nContexts = 0;
};

// Function-local static: one instance per process, initialised once on the first call, even when
// several threads call at once.
BitmapCache& GetBitmapCache()
{
  static BitmapCache cache;
  return cache;
}

SVGCache& GetSVGCache()
{
  static SVGCache cache;
  return cache;
}

// Text after the last dot, or empty when there is no dot or the last dot is in a folder name;
// "img/knob.png" gives "png", "v1.2/knob" gives "", and "knob." gives "".
std::string Extension(const std::string& name)
{
  const size_t dot = name.find_last_of('.');
  const size_t slash = name.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return "";
  return name.substr(dot + 1);
}

// Drops the dot and the extension; "knob.png" gives "knob", while "knob." is returned unchanged
// because its extension is empty.
std::string WithoutExtension(const std::string& name)
{
  const std::string ext = Extension(name);
  return ext.empty() ? name : name.substr(0, name.size() - ext.size() - 1);
}

// Only '/' counts as a separator, so a path with backslashes is returned whole.
std::string FileNameOf(const std::string& path)
{
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Length is compared first, then each character through tolower; characters pass through unsigned
// char because tolower of a negative value other than EOF is undefined.
bool EqualIgnoringCase(const std::string& a, const char* b)
{
  const size_t n = std::strlen(b);
  if (a.size() != n)
    return false;
  for (size_t i = 0; i < n; i++)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// False for an empty path, a missing entry, or a folder or other non-regular file; stat follows
// symbolic links.
bool IsRegularFile(const std::string& path)
{
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

/** A whole file, or nothing when it cannot be read or is larger than maxBytes. */
std::vector<uint8_t> ReadFile(const std::string& path, std::streamsize maxBytes)
{
  // Opened at the end (ate), so tellg gives the size without a separate seek.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in)
    return {};
  const std::streamsize size = in.tellg();
  // An empty file and a failed tellg (-1) both return empty, so callers treat an empty vector as
  // failure.
  if (size <= 0 || size > maxBytes)
    return {};
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), size))
    return {};
  return bytes;
}

/** Where a resource of a type is found: compiled into the plug-in, then the shared
 *  folder "Resources" inside the sub-folder of the user's Music folder, then the name
 *  itself as a path. An empty name is not found. */
EResourceLocation LocateResource(const char* name, const char* type, std::string& result, const char* subFolder)
{
  // Cleared first so result is empty on every NotFound return.
  result.clear();
  if (!name || !*name)
    return EResourceLocation::NotFound;
  // The embedded and shared lookups use only the last path part, so "a/b/knob.png" is searched as
  // "knob.png"; only the final fallback uses the full name.
  const std::string fileName = FileNameOf(name);
  // Both earlier lookups need the name's extension to equal type, ignoring case: "Knob.PNG" with
  // "png" matches, while "knob.jpg" with "png" goes straight to the path check.
  const bool typeMatches = type && EqualIgnoringCase(Extension(fileName), type);
  if (typeMatches && !FindEmbeddedResource(fileName).empty())
  {
    result = fileName;
    return EResourceLocation::Embedded;
  }
  const char* home = std::getenv("HOME");
  if (typeMatches && home && *home && subFolder && *subFolder)
  {
    // The shared path uses type as given, not the file's own extension: "Knob.PNG" with type "png"
    // and HOME "/h" gives "/h/Music/<sub>/Resources/Knob.png".
    const std::string shared =
      std::string(home) + "/Music/" + subFolder + "/Resources/" + WithoutExtension(fileName) + "." + type;
    if (IsRegularFile(shared))
    {
      result = shared;
      return EResourceLocation::AbsolutePath;
    }
  }
  // Tried even when the type did not match, so any existing regular file at that exact path is
  // accepted.
  if (IsRegularFile(name))
  {
    result = name;
    return EResourceLocation::AbsolutePath;
  }
  return EResourceLocation::NotFound;
}

/** The scales to try for a target: the target, then 3, then downwards from 3. */
std::vector<int> ScaleSearchOrder(int targetScale)
{
  // Target 2 gives {2,3,1}, target 1 gives {1,3,2} and target 3 gives {3,2,1}; a target outside
  // 1..3 stays first, followed by 3, 2 and 1.
  std::vector<int> order{targetScale};
  for (int s = 3; s >= 1; s--)
    if (s != targetScale)
      order.push_back(s);
  return order;
}

/** The sub-folder of the shared resource location. */
constexpr const char* kSharedResourcesSubFolder = "Orvo";

} // namespace

// Pairs with ReleaseResourceCaches. The bitmap lock is released before the SVG lock is taken, so
// the two mutexes are never held together.
void IGraphics::RetainResourceCaches()
{
  {
    BitmapCache& cache = GetBitmapCache();
    std::lock_guard lock(cache.mutex);
    cache.nContexts++;
  }
  SVGCache& svgs = GetSVGCache();
  std::lock_guard lock(svgs.mutex);
  svgs.nContexts++;
}

void IGraphics::ReleaseResourceCaches()
{
  {
    BitmapCache& cache = GetBitmapCache();
    std::lock_guard lock(cache.mutex);
    // Entries, and the pictures they own, are deleted only when the count reaches zero.
    if (--cache.nContexts == 0)
      cache.entries.clear();
  }
  SVGCache& svgs = GetSVGCache();
  std::lock_guard lock(svgs.mutex);
  if (--svgs.nContexts == 0)
    svgs.entries.clear();
}

// =======================================================================================
// Pictures

EResourceLocation IGraphics::SearchImageResource(const char* name, const char* type, std::string& result,
                                                 int targetScale, int& sourceScale)
{
  const std::string base = WithoutExtension(name);
  const std::string ext = Extension(name);
  for (int scale : ScaleSearchOrder(targetScale))
  {
    const std::string candidate = scale == 1 ? std::string(name) : base + "@" + std::to_string(scale) + "x." + ext;
    const EResourceLocation found = LocateResource(candidate.c_str(), type, result, kSharedResourcesSubFolder);
    if (found != EResourceLocation::NotFound)
    {
      sourceScale = scale;
      return found;
    }
  }
  return EResourceLocation::NotFound;
}

APIBitmap* IGraphics::SearchBitmapInCache(const char* name, int targetScale, int& sourceScale)
{
  // Uses the same order as the file search. The returned pointer stays owned by the cache.
  BitmapCache& cache = GetBitmapCache();
  std::lock_guard lock(cache.mutex);
  for (int scale : ScaleSearchOrder(targetScale))
  {
    if (APIBitmap* pBitmap = cache.Find(name, scale))
    {
      sourceScale = scale;
      return pBitmap;
    }
  }
  return nullptr;
}

IBitmap IGraphics::LoadBitmap(const char* name, int nStates, bool framesAreHorizontal, int targetScale)
{
  if (!name || !*name)
    return IBitmap();
  // 0 means the context's current screen scale. The result is then clamped to 1..3, and nStates is
  // raised to at least 1.
  if (targetScale == 0)
    targetScale = mScreenScale;
  targetScale = std::clamp(targetScale, 1, 3);
  nStates = std::max(nStates, 1);

  BitmapCache& cache = GetBitmapCache();
  // The recursive lock is held for the whole call, so the cache cannot change between the lookup
  // and the inserts made by RetainBitmap and ScaleBitmap.
  std::lock_guard lock(cache.mutex);
  if (APIBitmap* pCached = cache.Find(name, targetScale))
    return IBitmap(pCached, nStates, framesAreHorizontal, name);

  const std::string ext = Extension(name);
  if (!BitmapExtSupported(ext.c_str()))
    return IBitmap();

  std::string path;
  int sourceScale = 0;
  const EResourceLocation location = SearchImageResource(name, ext.c_str(), path, targetScale, sourceScale);
  APIBitmap* pSource = nullptr;
  std::unique_ptr<APIBitmap> decoded;
  if (location != EResourceLocation::NotFound)
  {
    // When the file was found at another scale and that scale is already cached, the cached
    // picture is rescaled instead of decoding the file again.
    pSource = sourceScale != targetScale ? cache.Find(name, sourceScale) : nullptr;
    if (!pSource)
    {
      decoded.reset(LoadAPIBitmap(path.c_str(), sourceScale, location, ext.c_str()));
      if (!decoded)
        return IBitmap();
      // When the decoded picture already has the target scale, it goes into the cache as it is,
      // with no rescale.
      if (decoded->GetScale() == targetScale)
      {
        IBitmap bitmap(decoded.release(), nStates, framesAreHorizontal, name);
        RetainBitmap(bitmap, name);
        return bitmap;
      }
      // Otherwise the decoded picture only serves as the source for ScaleBitmap; decoded frees it
      // on return, and only the rescaled copy is cached.
      pSource = decoded.get();
    }
  }
  else
  {
    // No file at any scale, so fall back to a cached copy under this name at any scale and rescale
    // it.
    pSource = SearchBitmapInCache(name, targetScale, sourceScale);
  }
  if (!pSource)
    return IBitmap();
  return ScaleBitmap(IBitmap(pSource, nStates, framesAreHorizontal, name), name, targetScale);
}

IBitmap IGraphics::GetScaledBitmap(const IBitmap& src)
{
  // Reloads by resource name at the context's current screen scale, keeping the frame count and
  // layout.
  return LoadBitmap(src.GetResourceName(), src.N(), src.GetFramesAreHorizontal(), mScreenScale);
}

IBitmap IGraphics::ScaleBitmap(const IBitmap& src, const char* cacheName, int targetScale)
{
  if (!src.IsValid())
    return IBitmap();
  // Renders src into an offscreen layer built at targetScale. Screen and draw scale are swapped in
  // for StartLayer and CreateAPIBitmap, then restored so the context's own state is unchanged.
  const int savedScreenScale = mScreenScale;
  const float savedDrawScale = mDrawScale;
  mScreenScale = std::clamp(targetScale, 1, 3);
  mDrawScale = src.GetDrawScale() > 0.f ? src.GetDrawScale() : 1.f;

  // Size in unscaled units: a 200×100 pixel source with draw scale 2 gives a 100×50 rectangle,
  // which StartLayer converts back to pixels.
  const IRECT bounds(0.f, 0.f, src.W() / mDrawScale, src.H() / mDrawScale);
  StartLayer(nullptr, bounds);
  std::unique_ptr<ILayer> layer;
  // StartLayer pushes nothing for an empty rectangle or a failed bitmap, so the draw and pop
  // happen only when a layer is active.
  if (HasActiveLayer())
  {
    DrawBitmap(src, bounds, 0, 0, nullptr);
    layer.reset(PopLayer());
  }
  mScreenScale = savedScreenScale;
  mDrawScale = savedDrawScale;
  if (!layer || !layer->GetAPIBitmap())
    return IBitmap();

  // ReleaseAPIBitmap hands the layer's pixels to the new IBitmap, and RetainBitmap then adds that
  // bitmap to the cache under cacheName.
  IBitmap scaled(layer->ReleaseAPIBitmap(), src.N(), src.GetFramesAreHorizontal(), cacheName);
  RetainBitmap(scaled, cacheName);
  return scaled;
}

// The cache takes ownership of the APIBitmap through a unique_ptr, and a null name is stored as
// empty. No existing entry is looked up, so the same name and scale can be added twice.
void IGraphics::RetainBitmap(const IBitmap& bitmap, const char* cacheName)
{
  if (!bitmap.IsValid())
    return;
  BitmapCache& cache = GetBitmapCache();
  std::lock_guard lock(cache.mutex);
  cache.entries.push_back(
    BitmapCache::Entry{cacheName ? cacheName : "", bitmap.GetScale(), std::unique_ptr<APIBitmap>(bitmap.GetAPIBitmap())});
}

// Matches entries by pointer, not by name, and deletes the APIBitmap of each match; a bitmap that
// is not cached changes nothing.
void IGraphics::ReleaseBitmap(const IBitmap& bitmap)
{
  BitmapCache& cache = GetBitmapCache();
  std::lock_guard lock(cache.mutex);
  std::erase_if(cache.entries, [&](const BitmapCache::Entry& entry) { return entry.bitmap.get() == bitmap.GetAPIBitmap(); });
}

// =======================================================================================
// Vector pictures and fonts

ISVG IGraphics::LoadSVG(const char* name, const char* units, float dpi)
{
  if (!name || !*name)
    return ISVG();
  SVGCache& cache = GetSVGCache();
  std::lock_guard lock(cache.mutex);
  // The cache is keyed by name only, so a later call with other units or dpi gets the picture
  // parsed with the first call's settings.
  if (auto found = cache.entries.find(name); found != cache.entries.end())
    return ISVG{found->second};

  std::string path;
  std::shared_ptr<SVGHolder> holder;
  switch (LocateResource(name, "svg", path, kSharedResourcesSubFolder))
  {
    case EResourceLocation::Embedded:
    {
      // Embedded bytes are parsed directly, with no size limit; files are capped at
      // kMaxSVGFileBytes.
      const auto bytes = FindEmbeddedResource(path);
      holder = ParseSVG(bytes.data(), bytes.size(), units, dpi);
      break;
    }
    case EResourceLocation::AbsolutePath:
    {
      const std::vector<uint8_t> bytes = ReadFile(path, kMaxSVGFileBytes);
      if (!bytes.empty())
        holder = ParseSVG(bytes.data(), bytes.size(), units, dpi);
      break;
    }
    case EResourceLocation::NotFound:
      break;
  }
  // A failed read or parse is not cached, so a later call tries again.
  if (!holder)
    return ISVG();
  cache.entries.emplace(name, holder);
  return ISVG{holder};
}

PlatformFontPtr IGraphics::LoadPlatformFont(const char* /*fontID*/, const char* fileName)
{
  // The embedded and shared lookups need a .ttf extension; any other name is found only as an
  // existing file path. fontID is not used here.
  std::string path;
  switch (LocateResource(fileName, "ttf", path, kSharedResourcesSubFolder))
  {
    case EResourceLocation::Embedded:
    {
      const auto bytes = FindEmbeddedResource(path);
      return std::make_unique<PlatformFont>(bytes.data(), bytes.size());
    }
    case EResourceLocation::AbsolutePath:
    {
      std::vector<uint8_t> bytes = ReadFile(path, kMaxFontFileBytes);
      if (bytes.empty())
        return nullptr;
      return std::make_unique<PlatformFont>(std::move(bytes));
    }
    case EResourceLocation::NotFound:
      break;
  }
  return nullptr;
}

bool IGraphics::LoadFont(const char* fontID, const char* fileName)
{
  if (!fontID || !*fontID)
    return false;
  PlatformFontPtr font = LoadPlatformFont(fontID, fileName);
  // False for an empty ID, a font that is not found or cannot be read, or a font that LoadAPIFont
  // rejects.
  return font && LoadAPIFont(fontID, *font);
}

// =======================================================================================
// Layers

void IGraphics::StartLayer(IControl* pControl, const IRECT& r)
{
  // The rectangle is snapped to pixels at the backing scale, and ceil rounds the pixel size up so
  // a fractional product never loses a pixel. An empty or non-finite rectangle pushes nothing.
  const float scale = GetBackingPixelScale();
  const IRECT aligned = r.GetPixelAligned(scale);
  if (!aligned.IsFinite() || aligned.W() <= 0.f || aligned.H() <= 0.f)
    return;
  const int w = static_cast<int>(std::ceil(aligned.W() * scale));
  const int h = static_cast<int>(std::ceil(aligned.H() * scale));
  APIBitmap* pBitmap = CreateAPIBitmap(w, h, mScreenScale, mDrawScale);
  if (!pBitmap)
    return;
  // Stores the control's current rectangle so CheckLayer can later detect a move or resize.
  mLayers.push(new ILayer(pBitmap, aligned, pControl, pControl ? pControl->GetRECT() : IRECT()));
  // Push, pop and PushLayer all follow with these four steps, so drawing restarts with a reset
  // transform, an empty path and a clip set to the new top layer.
  UpdateLayer();
  PathTransformReset(true);
  SetClipRegion(aligned);
  PathClear();
}

ILayer* IGraphics::PopLayer()
{
  if (mLayers.empty())
    return nullptr;
  // The caller owns the returned layer. The clip goes back to the layer below, or to a default
  // IRECT when no layer remains.
  ILayer* pLayer = mLayers.top();
  mLayers.pop();
  UpdateLayer();
  PathTransformReset(true);
  SetClipRegion(mLayers.empty() ? IRECT() : mLayers.top()->Bounds());
  PathClear();
  return pLayer;
}

ILayerPtr IGraphics::EndLayer()
{
  // PopLayer wrapped in ILayerPtr; null when no layer is active.
  return ILayerPtr(PopLayer());
}

void IGraphics::PushLayer(ILayer* pLayer)
{
  // The pointer goes onto the stack as it is, and a later PopLayer returns it.
  if (!pLayer)
    return;
  mLayers.push(pLayer);
  UpdateLayer();
  PathTransformReset(true);
  SetClipRegion(pLayer->Bounds());
  PathClear();
}

void IGraphics::ResumeLayer(ILayerPtr& layer)
{
  PushLayer(layer.release());
}

bool IGraphics::CheckLayer(const ILayerPtr& layer)
{
  // True only when the layer can be drawn as it is: it has a bitmap, is not invalidated, and was
  // made at the current draw and screen scale. A changed control rectangle invalidates it here, so
  // the caller redraws into it.
  if (!layer)
    return false;
  if (layer->mControl && layer->mControlRECT != layer->mControl->GetRECT())
  {
    layer->mControlRECT = layer->mControl->GetRECT();
    layer->Invalidate();
  }
  const APIBitmap* pBitmap = layer->GetAPIBitmap();
  return pBitmap && !layer->mInvalid && pBitmap->GetDrawScale() == mDrawScale && pBitmap->GetScale() == mScreenScale;
}

void IGraphics::DrawLayer(const ILayerPtr& layer, const IBlend* pBlend)
{
  // A layer without a bitmap is skipped silently.
  if (layer && layer->GetAPIBitmap())
    DrawBitmap(layer->GetBitmap(), layer->Bounds(), 0, 0, pBlend);
}

void IGraphics::DrawFittedLayer(const ILayerPtr& layer, const IRECT& bounds, const IBlend* pBlend)
{
  if (layer && layer->GetAPIBitmap())
    DrawFittedBitmap(layer->GetBitmap(), bounds, pBlend);
}

void IGraphics::DrawRotatedLayer(const ILayerPtr& layer, double angle)
{
  if (layer && layer->GetAPIBitmap())
    DrawRotatedBitmap(layer->GetBitmap(), layer->Bounds().MW(), layer->Bounds().MH(), angle);
}

} // namespace iplug::igraphics
