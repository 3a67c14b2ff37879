// The editor's events, as a user makes them in the headless window host.

#include <cmath>
#include <limits>

#include "GraphicsFixture.h"

using namespace graphics_test;

namespace {

// The knob's centre and height in units, from the editor's layout constants; drag distances in
// these tests are measured against the height.
const float kKnobX = 0.5f * (TestEditor::kKnobL + TestEditor::kKnobR);
const float kKnobY = 0.5f * (TestEditor::kKnobT + TestEditor::kKnobB);
constexpr float kKnobHeight = TestEditor::kKnobB - TestEditor::kKnobT;

} // namespace

using EventTest = EditorFixture;

TEST_F(EventTest, ADragOnAKnobMovesItsParameterByTheGearingInOneGesture)
{
  const double before = plugin->Normalized(kGain);
  // 40 units up on a 100-unit knob with gearing 4: +0.1.
  UI().Drag(kKnobX, kKnobY, kKnobX, kKnobY - 40.f, 8);
  EXPECT_NEAR(plugin->Normalized(kGain), before + 40.0 / kKnobHeight / 4.0, 1e-6);
  EXPECT_EQ(plugin->Count('B', kGain), 1);
  EXPECT_EQ(plugin->Count('E', kGain), 1);
  // Begin is the first gesture recorded and end the last, so every value sent falls between them.
  EXPECT_EQ(plugin->gestures.front(), std::make_pair('B', static_cast<int>(kGain)));
  EXPECT_EQ(plugin->gestures.back(), std::make_pair('E', static_cast<int>(kGain)));
  EXPECT_EQ(plugin->sent.size(), 8u) << "one value per drag step";

  // Shift gears ten times finer; the capture keeps the drag on the knob outside it.
  const double shifted = plugin->Normalized(kGain);
  // The horizontal 200 units leave the value alone; only the 40 units up count: 40 / 100 / 40 =
  // 0.01.
  UI().Drag(kKnobX, kKnobY, kKnobX + 200.f, kKnobY - 40.f, 4, IMouseMod(true, false, true));
  EXPECT_NEAR(plugin->Normalized(kGain), shifted + 40.0 / kKnobHeight / 40.0, 1e-6);
  EXPECT_EQ(plugin->Count('B', kGain), 2);
  EXPECT_EQ(plugin->Count('E', kGain), 2);
}

TEST_F(EventTest, ADoubleClickResetsToTheDefaultAndTheWheelStepsByAHundredth)
{
  // Moves the knob away from its default of 0.5 so the reset can be seen.
  UI().Drag(kKnobX, kKnobY, kKnobX, kKnobY - 50.f);
  ASSERT_NE(plugin->Normalized(kGain), 0.5);
  plugin->gestures.clear();

  UI().DoubleClick(kKnobX, kKnobY);
  EXPECT_DOUBLE_EQ(plugin->Normalized(kGain), 0.5);
  EXPECT_EQ(plugin->Count('B', kGain), 2) << "the first click and the double click are gestures of their own";
  EXPECT_EQ(plugin->Count('E', kGain), 2);

  plugin->gestures.clear();
  // One notch up adds 0.01: 0.5 becomes 0.51.
  UI().Wheel(kKnobX, kKnobY, 1.f);
  EXPECT_NEAR(plugin->Normalized(kGain), 0.51, 1e-9);
  // With the modifier each notch moves a tenth as far: -2 x 0.001 = -0.002, so 0.51 becomes 0.508.
  UI().Wheel(kKnobX, kKnobY, -2.f, IMouseMod(false, false, true));
  EXPECT_NEAR(plugin->Normalized(kGain), 0.508, 1e-9);
  // Each wheel event is a gesture of its own: two events, two begin and end pairs.
  EXPECT_EQ(plugin->Count('B', kGain), 2);
  EXPECT_EQ(plugin->Count('E', kGain), 2);
}

TEST_F(EventTest, TheTopmostVisibleEnabledControlUnderThePointerGetsTheClick)
{
  // The red control lies over the green one where they overlap.
  UI().Click(320.f, 180.f);
  // (320, 180) lies where the two controls overlap.
  EXPECT_EQ(editor.upper->downs, 1);
  EXPECT_EQ(editor.lower->downs, 0);

  // A hidden control is skipped, and the click falls to the one below it.
  editor.upper->Hide(true);
  UI().Click(320.f, 180.f);
  EXPECT_EQ(editor.lower->downs, 1);

  editor.upper->Hide(false);
  // Greyed out, the upper control takes neither the click nor the wheel; the click goes to the
  // lower one, bringing its downs to 2.
  editor.upper->GrayOut(true);
  UI().Click(320.f, 180.f);
  UI().Wheel(320.f, 180.f, 1.f);
  EXPECT_EQ(editor.upper->downs, 1);
  EXPECT_EQ(editor.upper->wheels, 0);
  EXPECT_EQ(editor.lower->downs, 2);

  // Opting in to mouse events while disabled lets the greyed control take clicks again.
  editor.upper->SetMouseEventsWhenDisabled(true);
  UI().Click(320.f, 180.f);
  EXPECT_EQ(editor.upper->downs, 2);

  // Outside every control but the background: the background takes clicks.
  UI().Click(390.f, 290.f);
  // (390, 290) lies outside every control but the background.
  EXPECT_EQ(editor.background->downs, 1);
}

TEST_F(EventTest, MouseOverReachesControlsButNeverTheBackground)
{
  // Starting over the background gives it no mouse-over; the move onto upper then gives upper one.
  UI().MouseMove(390.f, 290.f, IMouseMod());
  UI().MouseMove(320.f, 180.f, IMouseMod());
  EXPECT_EQ(editor.background->overs, 0);
  EXPECT_EQ(editor.upper->overs, 1);
  EXPECT_TRUE(editor.upper->GetMouseIsOver());

  // (280, 140) lies inside only the lower control: upper gets its mouse-out and lower its
  // mouse-over.
  UI().MouseMove(280.f, 140.f, IMouseMod());
  EXPECT_FALSE(editor.upper->GetMouseIsOver()) << "the old control gets the mouse-out";
  EXPECT_TRUE(editor.lower->GetMouseIsOver());

  // Leaving the window clears the mouse-over control.
  UI().MouseLeave();
  EXPECT_FALSE(editor.lower->GetMouseIsOver());
  EXPECT_EQ(UI().GetMouseOverControl(), nullptr);

  UI().EnableMouseOver(false);
  // With tracking off the move leaves upper's count at 1.
  UI().MouseMove(320.f, 180.f, IMouseMod());
  EXPECT_EQ(editor.upper->overs, 1) << "tracking off: no mouse-over";
}

TEST_F(EventTest, KeysGoToTheControlUnderThePointerThenToTheKeyHandler)
{
  int handlerCalls = 0;
  // Counts its calls and claims key downs but not key ups; KeyDown and KeyUp return its answer.
  UI().SetKeyHandlerFunc([&](const IKeyPress&, bool isUp) {
    handlerCalls++;
    return !isUp;
  });
  // Upper takes keys and lies under the pointer, so it handles the key and the handler is not
  // called.
  editor.upper->handlesKeys = true;
  UI().MouseMove(320.f, 180.f, IMouseMod());
  EXPECT_TRUE(UI().KeyDown(IKeyPress("a", 'A')));
  EXPECT_EQ(editor.upper->keys, 1);
  EXPECT_EQ(handlerCalls, 0);

  // Over the background, which is never asked: the handler answers.
  UI().MouseMove(390.f, 290.f, IMouseMod());
  // Down returns true and up false, as the handler answers; together they are its two calls.
  EXPECT_TRUE(UI().KeyDown(IKeyPress("a", 'A')));
  EXPECT_FALSE(UI().KeyUp(IKeyPress("a", 'A')));
  EXPECT_EQ(editor.background->keys, 0);
  EXPECT_EQ(handlerCalls, 2);

  UI().SetKeyHandlerFunc(nullptr);
  // With no handler and nothing under the pointer that takes keys, KeyDown returns false.
  EXPECT_FALSE(UI().KeyDown(IKeyPress("a", 'A'))) << "unhandled: the host gets it back";
}

TEST_F(EventTest, ADoubleClickOnAToggleCountsAsTwoPresses)
{
  // The double click on the toggle counts as two presses: on, then off.
  UI().DoubleClick(200.f, 30.f);
  EXPECT_DOUBLE_EQ(plugin->Normalized(kSwitch), 0.0) << "on, then off again";
  EXPECT_STREQ(editor.toggle->GetStr(), "off");
  UI().Click(200.f, 30.f);
  EXPECT_DOUBLE_EQ(plugin->Normalized(kSwitch), 1.0);
  EXPECT_STREQ(editor.toggle->GetStr(), "on");

  // Upper takes double clicks, so it sees one down and one double click rather than two downs.
  UI().DoubleClick(320.f, 180.f);
  EXPECT_EQ(editor.upper->downs, 1);
  EXPECT_EQ(editor.upper->dblClicks, 1);
}

TEST_F(EventTest, ADragWithoutMovementReachesNoControl)
{
  UI().MouseDown(320.f, 180.f);
  // A move to the same point is no movement and delivers no drag; only the move to 321 does, so
  // drags is 1.
  UI().MouseMove(320.f, 180.f);
  UI().MouseMove(321.f, 180.f);
  UI().MouseUp(321.f, 180.f);
  EXPECT_EQ(editor.upper->drags, 1);
  EXPECT_EQ(editor.upper->ups, 1);
}

TEST_F(EventTest, AutomationFromTheHostMovesControlsButNotTheOneBeingDragged)
{
  // Host automation sets the slider's value directly.
  plugin->SendParameterValueFromDelegate(kPan, 0.75, true);
  EXPECT_DOUBLE_EQ(editor.slider->GetValue(), 0.75);

  // Holding the mouse down on the knob keeps automation for kGain from moving it until the
  // release.
  UI().MouseDown(kKnobX, kKnobY);
  plugin->SendParameterValueFromDelegate(kGain, 0.9, true);
  EXPECT_NE(editor.knob->GetValue(), 0.9) << "the user's drag wins";
  UI().MouseUp(kKnobX, kKnobY);
  plugin->SendParameterValueFromDelegate(kGain, 0.9, true);
  EXPECT_DOUBLE_EQ(editor.knob->GetValue(), 0.9);
}

TEST_F(EventTest, AControlRemovedByItsOwnActionTakesNoFurtherEvents)
{
  auto* pGraphics = &UI();
  int actions = 0;
  // The button is attached last, so its action removes the last control, which is the button
  // itself.
  pGraphics->AttachControl(new IVButtonControl(IRECT(20, 200, 80, 240), [&](IControl*) {
    actions++;
    pGraphics->RemoveControls(pGraphics->NControls() - 1); // itself
  }, "Remove"));
  const int before = pGraphics->NControls();
  UI().MouseDown(50.f, 220.f);
  EXPECT_EQ(actions, 1);
  EXPECT_EQ(pGraphics->NControls(), before - 1);
  // The removal also clears the capture, so the move, the release and the tick that follow do not
  // run the action again.
  EXPECT_EQ(pGraphics->GetCapturedControl(), nullptr);
  UI().MouseMove(55.f, 225.f);
  UI().MouseUp(55.f, 225.f);
  UI().Tick();
  EXPECT_EQ(actions, 1);
}

TEST_F(EventTest, BadCoordinatesAndEventsAfterClosingAreDropped)
{
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // NaN, infinite and huge coordinates and a NaN wheel delta change no value and start no gesture.
  UI().MouseDown(nan, 10.f);
  UI().MouseMove(inf, -inf);
  UI().MouseUp(nan, nan);
  UI().Wheel(kKnobX, kKnobY, nan);
  UI().MouseDown(-1e30f, 1e30f);
  UI().MouseUp(-1e30f, 1e30f);
  EXPECT_DOUBLE_EQ(plugin->Normalized(kGain), 0.5);
  EXPECT_TRUE(plugin->gestures.empty());

  IGraphicsHeadless* pGraphics = &UI();
  // After CloseWindow every event is dropped: KeyDown and Tick return false and no gesture begins.
  pGraphics->CloseWindow();
  pGraphics->Click(kKnobX, kKnobY);
  pGraphics->Wheel(kKnobX, kKnobY, 1.f);
  EXPECT_FALSE(pGraphics->KeyDown(IKeyPress("a", 'A')));
  EXPECT_FALSE(pGraphics->Tick());
  EXPECT_TRUE(plugin->gestures.empty());
}

TEST_F(EventTest, TheCornerResizerScalesTheEditorAndShiftClickRestoresIt)
{
  // In Scale mode, dragging the corner changes the draw scale, while the editor's width in units
  // stays kEditorW.
  UI().AttachCornerResizer(EUIResizerMode::Scale, false);
  // One move: the window host reports positions in units of the scale in force.
  UI().MouseDown(390.f, 290.f);
  // Positions are in units of the scale in force: 585 / 390 = 1.5 and 435 / 290 = 1.5.
  UI().MouseMove(585.f, 435.f);
  UI().MouseUp(585.f, 435.f);
  EXPECT_FLOAT_EQ(UI().GetDrawScale(), 1.5f);
  EXPECT_EQ(UI().Width(), kEditorW);
  // The host is told kEditorW x 1.5 pixels.
  EXPECT_EQ(plugin->GetEditorWidth(), static_cast<int>(kEditorW * 1.5f)) << "the host is told the new size";

  // A click on the resizer with the modifier flags restores scale 1.
  UI().Click(399.f, 299.f, IMouseMod(true, false, true));
  EXPECT_FLOAT_EQ(UI().GetDrawScale(), 1.f);
}

TEST_F(EventTest, ResizeClampsToItsBoundsAndIgnoresNaN)
{
  // Asking for 2000x2000 at scale 5 clamps to twice the editor size and scale 2.
  UI().Resize(2000, 2000, 5.f);
  EXPECT_EQ(UI().Width(), 2 * kEditorW);
  EXPECT_EQ(UI().Height(), 2 * kEditorH);
  EXPECT_FLOAT_EQ(UI().GetDrawScale(), 2.f);
  // A size too small, or negative, and scale 0.1 clamp to half the editor size and scale 0.5.
  UI().Resize(10, -5, 0.1f);
  EXPECT_EQ(UI().Width(), kEditorW / 2);
  EXPECT_EQ(UI().Height(), kEditorH / 2);
  EXPECT_FLOAT_EQ(UI().GetDrawScale(), 0.5f);
  // A NaN scale is ignored, so the scale stays 0.5.
  UI().Resize(kEditorW, kEditorH, std::numeric_limits<float>::quiet_NaN());
  EXPECT_FLOAT_EQ(UI().GetDrawScale(), 0.5f);
  // Tick returns true when there is something to repaint.
  EXPECT_TRUE(UI().Tick()) << "the resized editor repaints";
}
