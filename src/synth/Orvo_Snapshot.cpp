// The editor snapshot: effVendorSpecific 'OrvE' draws the editor in a headless context
// into a buffer that the host owns (OrvoSnapshot.h). Tools use it to show the editor of
// the built plug-in without a window system.

#include <algorithm>
#include <cstring>

#include "CControlManager.h"
#include "IGraphicsSnapshot.h"
#include "IPlugUIThread.h"
#include "Orvo.h"
#include "OrvoSnapshot.h"

namespace {

bool IsChoice(int32_t choice)
{
  return choice == kSnapshotAsSettings || choice == kSnapshotOff || choice == kSnapshotOn;
}

double OverrideFor(int32_t choice)
{
  return choice == kSnapshotAsSettings ? NAN : static_cast<double>(choice);
}

/** Puts values in place of the settings file's for as long as it lives. */
class ScopedSettings
{
public:
  ScopedSettings(double (&overrides)[kNumSettings], const double (&values)[kNumSettings])
  : mOverrides(overrides)
  {
    std::copy(std::begin(values), std::end(values), std::begin(mOverrides));
  }
  ~ScopedSettings() { std::fill(std::begin(mOverrides), std::end(mOverrides), NAN); }
  ScopedSettings(const ScopedSettings&) = delete;
  ScopedSettings& operator=(const ScopedSettings&) = delete;

private:
  double (&mOverrides)[kNumSettings];
};

} // namespace

VstIntPtr Orvo::VSTVendorSpecific(VstInt32 idx, VstIntPtr value, void* ptr, float opt)
{
  if (idx == kOrvoSnapshotOpcode)
    return RenderSnapshot(ptr);
  return IPlugVST2::VSTVendorSpecific(idx, value, ptr, opt);
}

VstIntPtr Orvo::RenderSnapshot(void* ptr)
{
  // The request comes from the host: its size field first, then the whole record,
  // copied out so that the host's memory is read once and written only at the end.
  if (!ptr)
    return 0;
  SOrvoSnapshot request;
  std::memcpy(&request.size, ptr, sizeof request.size);
  if (request.size != sizeof(SOrvoSnapshot))
    return 0;
  std::memcpy(&request, ptr, sizeof request);
  if (request.version != kOrvoSnapshotVersion || (request.scale != 1 && request.scale != 2) ||
      !IsChoice(request.light) || !IsChoice(request.crop) || request.panel < 0 || request.panel > NParams())
    return 0;

  // With no editor open the audio thread computes no plots: the picture's are computed
  // here, from the sound as it stands. The command-line host asks between its process
  // calls; a host asking while it processes may see a plot computed from a moving state.
  if (!GetUI())
  {
    SetPlotsWanted(true);
    HandOffPlots();
    SetPlotsWanted(false);
  }

  int32_t width = 0, height = 0;
  bool drawn = false;
  auto draw = [&] {
    // The control manager keeps one set of records per plug-in (plots, backgrounds,
    // preset bar): a second layout beside an open editor would take them from it.
    if (GetUI())
      return;
    // The picture is drawn at window scale 1; theme and crop as asked, else as set.
    const double settings[kNumSettings] = {1.0, OverrideFor(request.crop), OverrideFor(request.light)};
    ScopedSettings scoped(mSettingsOverride, settings);
    auto makeHeadless = [this] { return CreateEditorGraphics(true); };
    drawn = iplug::igraphics::RenderEditorSnapshot(*this, makeHeadless, request.scale,
                                                   [&](iplug::igraphics::IGraphicsHeadless& g) {
                                                     if (request.panel > 0)
                                                     {
                                                       if (!ControlManager().OpenAssignmentControlFor(request.panel - 1))
                                                         return false;
                                                       g.RedrawAll();
                                                     }
                                                     width = g.SurfaceWidth();
                                                     height = g.SurfaceHeight();
                                                     return !request.pixels ||
                                                            g.CopyPixels(request.pixels, request.capacity);
                                                   });
    // The layout recorded the snapshot's controls in the manager; they are gone now.
    ControlManager().ClearPlotControls();
  };
  // Editor code runs on the user-interface thread, as when the host opens the editor.
  iplug::UIThread::Ref ui;
  ui->RunSync(draw);
  if (!drawn)
    return 0;

  const int32_t stride = width * 4;
  auto* reply = static_cast<uint8_t*>(ptr);
  std::memcpy(reply + offsetof(SOrvoSnapshot, width), &width, sizeof width);
  std::memcpy(reply + offsetof(SOrvoSnapshot, height), &height, sizeof height);
  std::memcpy(reply + offsetof(SOrvoSnapshot, stride), &stride, sizeof stride);
  return 1;
}
