// The X11 host's cursor lock for knob drags on a virtual X server: a knob that hides
// and locks the pointer while it is dragged, moved by XTest as a hand moves a mouse.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>

#include "IControl.h"
#include "IGraphicsLinux.h"
#include "IPlugAPIBase.h"
#include "OneParamPlugin.h"
#include "IPlugUIThread.h"
// Last: X11's headers define None, which the framework uses as a name.
#include "EditorHost.h"
#include <X11/extensions/Xfixes.h>

namespace {

using namespace iplug;
using namespace iplug::igraphics;

/** Hides and locks the pointer from press to release and adds up the vertical drag. */
class LockingKnob : public IControl
{
public:
  using IControl::IControl;
  void Draw(IGraphics& g) override { g.FillCircle(COLOR_WHITE, mRECT.MW(), mRECT.MH(), 20.f); }
  void OnMouseDown(float, float, const IMouseMod&) override { GetUI()->HideMouseCursor(true, true); }
  void OnMouseDrag(float, float, float, float dY, const IMouseMod&) override { travel = travel + dY; }
  void OnMouseUp(float, float, const IMouseMod&) override { GetUI()->HideMouseCursor(false); }

  std::atomic<float> travel{0.f};
};

class KnobPlugin : public OneParamPlugin
{
public:
  KnobPlugin()
  : OneParamPlugin(300, 200)
  {
    mMakeGraphicsFunc = [this] { return new IGraphicsLinux(*this, 300, 200, 60, 1.f); };
    mLayoutFunc = [this](IGraphics* g) { knob = static_cast<LockingKnob*>(g->AttachControl(new LockingKnob(IRECT(100, 50, 200, 150)))); };
  }

  LockingKnob* knob = nullptr;
};

class X11Cursor : public ::testing::Test
{
protected:
  void SetUp() override
  {
    REQUIRE_X_SERVER();
    host = std::make_unique<HostWindow>();
    display = host->GetDisplay();
    int eventBase = 0, errorBase = 0;
    if (!XFixesQueryExtension(display, &eventBase, &errorBase))
      GTEST_SKIP() << "the X server has no XFixes: the cursor's image cannot be seen";
    ui->RunSync([&] { mOpened = plug.OpenWindow(host->AsParent()) != nullptr; });
    ASSERT_TRUE(mOpened);
    editor = host->Editor();
    ASSERT_TRUE(WaitUntil([&] { return host->Attributes(editor).map_state == IsViewable; }));
  }
  void TearDown() override
  {
    if (mOpened)
      ui->RunSync([&] { plug.CloseWindow(); });
  }

  /** Whether the cursor on the screen shows nothing. */
  bool CursorInvisible()
  {
    XFixesCursorImage* image = XFixesGetCursorImage(display);
    if (!image)
      return false;
    bool invisible = true;
    for (int i = 0; i < image->width * image->height; i++)
      invisible = invisible && (image->pixels[i] >> 24) == 0;
    XFree(image);
    return invisible;
  }

  /** The pointer in the editor's pixels. */
  std::pair<int, int> Pointer()
  {
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    XQueryPointer(display, editor, &root, &child, &rootX, &rootY, &x, &y, &mask);
    return {x, y};
  }

  /** Moves the mouse by a distance, as a hand does. */
  void MoveBy(int dx, int dy)
  {
    XTestFakeRelativeMotionEvent(display, dx, dy, CurrentTime);
    XSync(display, False);
  }

  std::unique_ptr<HostWindow> host; // once the server runs
  Display* display = nullptr;
  UIThread::Ref ui;
  KnobPlugin plug;
  Window editor = 0;
  bool mOpened = false;
};

TEST_F(X11Cursor, ADraggedKnobHidesThePointerKeepsItWhereThePressWasAndGivesItBack)
{
  const std::pair<int, int> start{150, 100};
  host->MoveTo(editor, start.first, start.second);
  EXPECT_FALSE(CursorInvisible());
  host->Button(1, true);
  ASSERT_TRUE(WaitUntil([&] { return CursorInvisible(); })) << "the pointer is hidden during the drag";

  // Ten moves of 6 pixels upwards: the pointer comes back to the press each time, and
  // the knob sees all of the way.
  for (int i = 0; i < 10; i++)
  {
    MoveBy(0, -6);
    ASSERT_TRUE(WaitUntil([&] { return Pointer() == start; })) << "move " << i;
  }
  EXPECT_TRUE(WaitUntil([&] { return std::abs(plug.knob->travel.load() + 60.f) < 0.01f; }))
    << plug.knob->travel.load();
  EXPECT_TRUE(CursorInvisible());

  // A last movement that the release overtakes still ends where the drag began.
  MoveBy(0, -25);
  host->Button(1, false);
  EXPECT_TRUE(WaitUntil([&] { return !CursorInvisible(); })) << "the pointer shows again";
  EXPECT_TRUE(WaitUntil([&] { return Pointer() == start; }));
}

TEST_F(X11Cursor, ClosingTheEditorMidDragLeavesNothingGrabbedOrHidden)
{
  host->MoveTo(editor, 150, 100);
  host->Button(1, true);
  ASSERT_TRUE(WaitUntil([&] { return CursorInvisible(); }));
  MoveBy(0, -10);

  ui->RunSync([&] { plug.CloseWindow(); });
  mOpened = false;
  XSync(display, False);
  EXPECT_FALSE(CursorInvisible());
  // Another client can take the pointer: no grab of ours is left.
  EXPECT_EQ(XGrabPointer(display, host->Id(), False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None,
                         CurrentTime),
            GrabSuccess);
  XUngrabPointer(display, CurrentTime);
  host->Button(1, false);
}

} // namespace
