// Orvo.so's editor inside a host's window on a virtual X server, driven as a DAW and
// a user would: the window tree, real input, what it shows, and what it leaves behind.

#include <cairo.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "IGraphicsHeadless.h"
#include "Orvo.h"
#include "TempDataHome.h"
// Last: X11's headers define None, which the framework uses as a name.
#include "EditorHost.h"

namespace {

using namespace std::chrono_literals;

constexpr int kEditorW = 874;
constexpr int kEditorH = 631;
// The centre of the editor's "Master" knob (bound to "MasterVol"), in pixels at scale 1.
constexpr int kKnobX = 725;
constexpr int kKnobY = 334;

class X11Editor : public ::testing::Test
{
protected:
  void SetUp() override
  {
    REQUIRE_X_SERVER();
    unsetenv("GDK_SCALE");
  }

  static int ParamIndex(TestHost& host, const char* name)
  {
    for (int i = 0; i < host.Effect()->numParams; i++)
      if (host.Text(effGetParamName, i) == name)
        return i;
    return -1;
  }

  static VstIntPtr Open(TestHost& host, const HostWindow& window)
  {
    return host.Dispatch(effEditOpen, 0, 0, window.AsParent());
  }
};

/** A checksum of a region of a window, to see whether it changed. */
uint64_t RegionChecksum(const HostWindow& host, Window window, int x, int y, int w, int h)
{
  XImage* image = XGetImage(host.GetDisplay(), window, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h),
                            AllPlanes, ZPixmap);
  if (!image)
    return 0;
  uint64_t sum = 1469598103934665603ULL;
  for (int j = 0; j < h; j++)
    for (int i = 0; i < w; i++)
      sum = (sum ^ (XGetPixel(image, i, j) & 0xFFFFFF)) * 1099511628211ULL;
  XDestroyImage(image);
  return sum;
}

TEST_F(X11Editor, OpensAsAnEmbeddedChildOfTheHostWindowAndCloses)
{
  HostWindow host;
  OrvoHost orvo;
  ERect* rect = nullptr;
  ASSERT_EQ(orvo.Dispatch(effEditGetRect, 0, 0, &rect), 1);
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->right - rect->left, kEditorW);
  EXPECT_EQ(rect->bottom - rect->top, kEditorH);

  ASSERT_EQ(Open(orvo, host), 1);
  const Window editor = host.Editor();
  ASSERT_NE(editor, 0u);
  EXPECT_TRUE(WaitUntil([&] { return host.Attributes(editor).map_state == IsViewable; }));
  const XWindowAttributes attributes = host.Attributes(editor);
  EXPECT_EQ(attributes.width, kEditorW);
  EXPECT_EQ(attributes.height, kEditorH);
  EXPECT_EQ(attributes.x, 0);
  EXPECT_EQ(attributes.y, 0);
  EXPECT_EQ(host.Property(editor, "_XEMBED_INFO"), (std::vector<long>{0, 1}));
  EXPECT_EQ(orvo.Count(audioMasterSizeWindow), 0);

  // Idle calls are harmless, however many.
  for (int i = 0; i < 50; i++)
    EXPECT_EQ(orvo.Dispatch(effEditIdle), 0);

  EXPECT_EQ(orvo.Dispatch(effEditClose), 1);
  EXPECT_TRUE(host.Children().empty());
  // Closing twice changes nothing.
  EXPECT_EQ(orvo.Dispatch(effEditClose), 1);
}

TEST_F(X11Editor, ParentsThatAreNoWindowsAndAMissingDisplayFailCleanly)
{
  HostWindow host;
  OrvoHost orvo;
  const Window gone = XCreateSimpleWindow(host.GetDisplay(), host.Id(), 0, 0, 10, 10, 0, 0, 0);
  XDestroyWindow(host.GetDisplay(), gone);
  XSync(host.GetDisplay(), False);

  for (uintptr_t parent : {uintptr_t{0}, static_cast<uintptr_t>(gone), uintptr_t{0x7FFFFFF0}})
    EXPECT_EQ(orvo.Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(parent)), 0) << parent;
  EXPECT_TRUE(host.Children().empty());

  const std::string display = std::getenv("DISPLAY");
  unsetenv("DISPLAY");
  EXPECT_EQ(Open(orvo, host), 0);
  setenv("DISPLAY", "127.0.0.1:999", 1); // nobody listens there
  EXPECT_EQ(Open(orvo, host), 0);
  setenv("DISPLAY", display.c_str(), 1);

  // Audio goes on, and the editor opens once there is a display and a parent.
  orvo.SendMidi({{0x90, 60, 100, 0}});
  EXPECT_GT(orvo.Render(4096).Peak(), 0.01);
  EXPECT_EQ(Open(orvo, host), 1);
  EXPECT_EQ(orvo.Dispatch(effEditClose), 1);
}

TEST_F(X11Editor, ADragOnTheKnobChangesItsParameterWithinOneGesture)
{
  HostWindow host;
  OrvoHost orvo;
  const int idx = ParamIndex(orvo, "MasterVol");
  ASSERT_GE(idx, 0);
  const float before = orvo.Get(idx);
  ASSERT_EQ(Open(orvo, host), 1);
  const Window editor = host.Editor();
  ASSERT_TRUE(WaitUntil([&] { return host.Attributes(editor).map_state == IsViewable; }));
  orvo.ClearRecords();

  host.Drag(editor, kKnobX, kKnobY, kKnobX, kKnobY - 40);
  ASSERT_TRUE(WaitUntil([&] { return orvo.Count(audioMasterEndEdit) > 0; }));
  EXPECT_GT(orvo.Get(idx), before + 0.05f);

  // One gesture: a Begin, automation, an End, all for the knob's parameter.
  const std::vector<HostCallRecord> calls = orvo.Calls();
  std::vector<VstInt32> gesture;
  for (const HostCallRecord& call : calls)
  {
    if (call.opcode == audioMasterBeginEdit || call.opcode == audioMasterEndEdit || call.opcode == audioMasterAutomate)
    {
      EXPECT_EQ(call.index, idx);
      if (gesture.empty() || gesture.back() != call.opcode)
        gesture.push_back(call.opcode);
    }
  }
  EXPECT_EQ(gesture, (std::vector<VstInt32>{audioMasterBeginEdit, audioMasterAutomate, audioMasterEndEdit}));

  EXPECT_EQ(orvo.Dispatch(effEditClose), 1);
}

TEST_F(X11Editor, TheWindowShowsWhatTheHeadlessHostDraws)
{
  // The same layout in the headless host, in this process, on its user-interface
  // thread (where its timer runs).
  std::vector<uint32_t> expected;
  {
    TempDataHome home;
    iplug::UIThread::Ref ui;
    ui->RunSync([&] {
      Orvo plug(iplug::InstanceInfo{});
      auto* headless = new iplug::igraphics::IGraphicsHeadless(plug, kEditorW, kEditorH, 60, 1.f);
      plug.AttachGraphics(headless);
      plug.OpenWindow(nullptr);
      headless->RedrawAll();
      const std::string png = testing::TempDir() + "editor-headless.png";
      const bool written = headless->WritePNG(png.c_str());
      plug.CloseWindow();
      if (!written)
        return;
      cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
      if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS && cairo_image_surface_get_width(image) == kEditorW &&
          cairo_image_surface_get_height(image) == kEditorH)
      {
        const int stride = cairo_image_surface_get_stride(image);
        const unsigned char* data = cairo_image_surface_get_data(image);
        for (int y = 0; y < kEditorH; y++)
          for (int x = 0; x < kEditorW; x++)
            expected.push_back(reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xFFFFFF);
      }
      cairo_surface_destroy(image);
    });
  }
  ASSERT_EQ(expected.size(), static_cast<size_t>(kEditorW * kEditorH)) << "no picture from the headless host";

  HostWindow host;
  OrvoHost orvo;
  ASSERT_EQ(Open(orvo, host), 1);
  const Window editor = host.Editor();
  int w = 0, h = 0;
  std::vector<uint32_t> shown;
  // The first frame comes within a frame or two; an exact match ends the wait early,
  // the comparison below allows for rounding.
  WaitUntil(
    [&] {
      shown = host.Screenshot(editor, w, h);
      return shown == expected;
    },
    500ms);
  ASSERT_EQ(w, kEditorW);
  ASSERT_EQ(h, kEditorH);
  ASSERT_EQ(shown.size(), expected.size());
  int differing = 0;
  for (size_t i = 0; i < shown.size(); i++)
  {
    for (int shift : {0, 8, 16})
    {
      const int a = static_cast<int>((shown[i] >> shift) & 0xFF), b = static_cast<int>((expected[i] >> shift) & 0xFF);
      if (std::abs(a - b) > 2)
      {
        differing++;
        break;
      }
    }
  }
  EXPECT_LE(differing, static_cast<int>(shown.size() / 1000)) << "pixels that differ from the headless host's";
  EXPECT_EQ(orvo.Dispatch(effEditClose), 1);
}

/** A parameter set by the host shows in the window within 100 ms, whether the host calls
 *  effEditIdle never or every millisecond. */
TEST_F(X11Editor, HostChangesShowWithin100MsWithAndWithoutIdleCalls)
{
  for (const bool idles : {false, true})
  {
    SCOPED_TRACE(idles ? "effEditIdle every 1 ms" : "no effEditIdle");
    HostWindow host;
    OrvoHost orvo;
    const int idx = ParamIndex(orvo, "MasterVol");
    orvo.Set(idx, 0.f);
    ASSERT_EQ(Open(orvo, host), 1);
    const Window editor = host.Editor();
    std::atomic<bool> stop{false};
    std::thread idler;
    if (idles)
      idler = std::thread([&] {
        while (!stop)
        {
          orvo.Dispatch(effEditIdle);
          std::this_thread::sleep_for(1ms);
        }
      });
    // Settled: the knob shows 0.
    std::this_thread::sleep_for(150ms);
    const uint64_t atZero = RegionChecksum(host, editor, kKnobX - 40, kKnobY - 40, 80, 80);

    const auto start = std::chrono::steady_clock::now();
    orvo.Set(idx, 1.f);
    EXPECT_TRUE(WaitUntil([&] { return RegionChecksum(host, editor, kKnobX - 40, kKnobY - 40, 80, 80) != atZero; },
                          1s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms);
    stop = true;
    if (idler.joinable())
      idler.join();
    EXPECT_EQ(orvo.Dispatch(effEditClose), 1);
  }
}

TEST_F(X11Editor, AHundredOpensTwoInstancesAndUnloadingLeaveNothingBehind)
{
  HostWindow host;
  const int socketsBefore = CountSockets();
  const int threadsBefore = CountThreads();
  {
    OrvoHost first;
    for (int i = 0; i < 100; i++)
    {
      ASSERT_EQ(Open(first, host), 1) << i;
      ASSERT_EQ(first.Dispatch(effEditClose), 1) << i;
      ASSERT_TRUE(host.Children().empty()) << i;
    }
    OrvoHost second;
    ASSERT_EQ(Open(first, host), 1);
    ASSERT_EQ(Open(second, host), 1);
    EXPECT_EQ(host.Children().size(), 2u);
    // Both live: each follows its own instance's parameter.
    first.Set(ParamIndex(first, "MasterVol"), 1.f);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(second.Dispatch(effEditClose), 1);
    EXPECT_EQ(host.Children().size(), 1u);
    // The first instance is closed by the host with its editor still open.
  }
  EXPECT_TRUE(host.Children().empty());
  EXPECT_EQ(CountSockets(), socketsBefore) << "an X connection outlived the plug-in";
  EXPECT_TRUE(WaitUntil([&] { return CountThreads() == threadsBefore; }, 2s)) << "a thread outlived the plug-in";
}

int gHostErrors = 0;

int HostErrorHandler(Display*, XErrorEvent*)
{
  gHostErrors++;
  return 0;
}

TEST_F(X11Editor, TheHostsErrorHandlerStillGetsTheHostsErrors)
{
  HostWindow host;
  XErrorHandler original = XSetErrorHandler(HostErrorHandler);
  gHostErrors = 0;
  {
    OrvoHost orvo;
    ASSERT_EQ(Open(orvo, host), 1);
    // An error on the host's own connection while the editor is open.
    XMapWindow(host.GetDisplay(), 0x7FFFFFF0);
    XSync(host.GetDisplay(), False);
    EXPECT_EQ(gHostErrors, 1);
    EXPECT_EQ(orvo.Dispatch(effEditClose), 1);
  }
  // Our handler is gone again: the host's is in force.
  EXPECT_EQ(XSetErrorHandler(original), HostErrorHandler);
}

TEST_F(X11Editor, TheHostsScreenScaleHintDoublesTheWindow)
{
  HostWindow host(nullptr, 2000, 1400);
  OrvoHost orvo;
  EXPECT_EQ(orvo.Dispatch(effVendorSpecific, VstFourCC('P', 'r', 'e', 'S'), VstFourCC('A', 'e', 'C', 's'), nullptr,
                          2.f),
            1);
  ASSERT_EQ(Open(orvo, host), 1);
  const Window editor = host.Editor();
  const XWindowAttributes attributes = host.Attributes(editor);
  EXPECT_EQ(attributes.width, 2 * kEditorW);
  EXPECT_EQ(attributes.height, 2 * kEditorH);
  // The host hears of the new size from its own thread, before effEditOpen returns.
  const std::vector<HostCallRecord> calls = orvo.Calls();
  ASSERT_EQ(orvo.Count(audioMasterSizeWindow), 1);
  for (const HostCallRecord& call : calls)
    if (call.opcode == audioMasterSizeWindow)
    {
      EXPECT_EQ(call.index, 2 * kEditorW);
      EXPECT_EQ(call.value, 2 * kEditorH);
    }
  ERect* rect = nullptr;
  orvo.Dispatch(effEditGetRect, 0, 0, &rect);
  EXPECT_EQ(rect->right, 2 * kEditorW);
  EXPECT_EQ(rect->bottom, 2 * kEditorH);

  EXPECT_EQ(orvo.Dispatch(effEditClose), 1);
}

TEST_F(X11Editor, AKeyNoControlHandlesGoesOnToTheHostWindow)
{
  HostWindow host;
  OrvoHost orvo;
  ASSERT_EQ(Open(orvo, host), 1);
  const Window editor = host.Editor();
  ASSERT_TRUE(WaitUntil([&] { return host.Attributes(editor).map_state == IsViewable; }));
  Display* display = host.GetDisplay();
  XSetInputFocus(display, editor, RevertToParent, CurrentTime);
  PressKey(display, XK_space);
  XEvent event{};
  EXPECT_TRUE(WaitUntil([&] { return XCheckTypedWindowEvent(display, host.Id(), KeyPress, &event) == True; }));
  EXPECT_TRUE(event.xkey.send_event);
  EXPECT_EQ(XLookupKeysym(&event.xkey, 0), static_cast<KeySym>(XK_space));
  EXPECT_EQ(orvo.Dispatch(effEditClose), 1);
}

TEST_F(X11Editor, OrvoRenderEditWritesAScreenshotOfTheEditor)
{
  const std::string png = testing::TempDir() + "orvo-render-edit.png";
  std::remove(png.c_str());
  const std::string command = std::string(ORVO_RENDER_EXE) + " edit " + ORVO_SO_PATH + " --screenshot " + png +
                              " --after 0.5 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
  ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(image), kEditorW);
  EXPECT_EQ(cairo_image_surface_get_height(image), kEditorH);
  // The editor's background, not the host window's black.
  const auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(image) +
                                                      10 * cairo_image_surface_get_stride(image));
  EXPECT_NE(row[10] & 0xFFFFFF, 0u);
  cairo_surface_destroy(image);

  // Usage mistakes and a missing display are clear errors.
  EXPECT_NE(std::system((std::string(ORVO_RENDER_EXE) + " edit " + ORVO_SO_PATH + " --after 1 2>/dev/null").c_str()),
            0);
  EXPECT_NE(std::system((std::string("DISPLAY= ") + ORVO_RENDER_EXE + " edit " + ORVO_SO_PATH + " 2>/dev/null").c_str()),
            0);
}

/** The pixels of a region of a PNG file as 0xRRGGBB; empty when it cannot be read. */
std::vector<uint32_t> PngRegion(const std::string& png, int x, int y, int w, int h)
{
  std::vector<uint32_t> pixels;
  cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
  if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS && cairo_image_surface_get_width(image) >= x + w &&
      cairo_image_surface_get_height(image) >= y + h)
  {
    for (int j = y; j < y + h; j++)
    {
      const auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(image) +
                                                          j * cairo_image_surface_get_stride(image));
      for (int i = x; i < x + w; i++)
        pixels.push_back(row[i] & 0xFFFFFF);
    }
  }
  cairo_surface_destroy(image);
  return pixels;
}

TEST_F(X11Editor, OrvoRenderEditHoldsNotesWhileTheEditorIsOpen)
{
  // The first oscillator's plot shows its wave only while the engine plays it.
  auto plot = [](const std::string& notes) {
    const std::string png = testing::TempDir() + "orvo-render-edit-notes.png";
    std::remove(png.c_str());
    const std::string command = std::string(ORVO_RENDER_EXE) + " edit " + ORVO_SO_PATH + notes + " --screenshot " +
                                png + " --after 0.5 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return PngRegion(png, 133, 97, 124, 54);
  };
  const std::vector<uint32_t> quiet = plot("");
  const std::vector<uint32_t> held = plot(" --notes 48,55,60");
  ASSERT_FALSE(quiet.empty());
  ASSERT_EQ(held.size(), quiet.size());
  EXPECT_NE(held, quiet) << "the held notes drew the oscillator's wave";
  EXPECT_NE(std::system((std::string(ORVO_RENDER_EXE) + " edit " + ORVO_SO_PATH + " --notes 60,200 2>/dev/null").c_str()),
            0);
}

/** Runs in the death test's child: what happens when the server goes away under an
 *  open editor; 0 when the plug-in went on as it should. */
int ServerGoesAway()
{
  VirtualXServer server;
  if (server.Name().empty())
    return 2;
  setenv("DISPLAY", server.Name().c_str(), 1);
  auto* host = new HostWindow(server.Name().c_str()); // left behind: its connection breaks too
  // The host survives its own connection's loss its own way.
  XSetIOErrorExitHandler(host->GetDisplay(), [](Display*, void*) {}, nullptr);
  OrvoHost orvo;
  if (orvo.Dispatch(effEditOpen, 0, 0, host->AsParent()) != 1)
    return 3;
  server.Kill();
  std::this_thread::sleep_for(200ms);
  orvo.Dispatch(effEditIdle);
  orvo.SendMidi({{0x90, 60, 100, 0}});
  if (orvo.Render(4096).Peak() < 0.01)
    return 4;
  if (orvo.Dispatch(effEditClose) != 1)
    return 5;
  // No server: opening again fails, the plug-in goes on.
  if (orvo.Dispatch(effEditOpen, 0, 0, host->AsParent()) != 0)
    return 6;
  return 0;
}

TEST_F(X11Editor, TheServerGoingAwayEndsOnlyTheEditor)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
    {
      const int code = ServerGoesAway();
      SharedXServer().Kill(); // the child's own; _Exit runs no destructors
      std::_Exit(code);
    },
    testing::ExitedWithCode(0), "");
}

} // namespace
