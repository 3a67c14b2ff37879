// Menus and text fields as the framework asks a window host for them, answered as a
// user would in the headless host.

#include "GraphicsFixture.h"

using namespace graphics_test;

namespace {

/** A control that opens its own menu on a click and records what comes back. */
class MenuButton : public IControl
{
public:
  // The root menu gets five entries: a plain item, a disabled one, a checked one, a separator with
  // empty text, and More, which opens Sub; Sub is moved into the menu.
  explicit MenuButton(const IRECT& bounds) : IControl(bounds)
  {
    auto sub = std::make_unique<IPopupMenu>("Sub");
    sub->AddItem("Deep");
    sub->AddItem("Deeper");
    mMenu.AddItem("First");
    mMenu.AddItem("Greyed", IPopupMenu::kAppend, IPopupMenu::kDisabled);
    mMenu.AddItem("Ticked", IPopupMenu::kAppend, IPopupMenu::kChecked);
    mMenu.AddItem("", IPopupMenu::kAppend, IPopupMenu::kSeparator);
    mMenu.AddItem("More", std::move(sub));
  }

  void Draw(IGraphics& g) override { g.FillRect(COLOR_MID_GRAY, mRECT); }
  // Each click opens the same mMenu, so its items and chosen index carry over from one opening to
  // the next.
  void OnMouseDown(float, float, const IMouseMod&) override { GetUI()->CreatePopupMenu(*this, mMenu, mRECT); }
  // pMenu is null when the menu was dismissed; otherwise the chosen item is read from whichever
  // menu it came from, which can be a submenu.
  void OnPopupMenuSelection(IPopupMenu* pMenu, int) override
  {
    results++;
    chosen = pMenu ? std::string(pMenu->GetChosenItem()->GetText()) : "(none)";
  }

  IPopupMenu mMenu{"Menu", 2};
  // Counts deliveries, so a test can tell no call apart from a call that brought nothing.
  int results = 0;
  std::string chosen;
};

/** A control with a text field of its own, not bound to a parameter. */
class NameField : public IControl
{
public:
  explicit NameField(const IRECT& bounds) : IControl(bounds) {}
  void Draw(IGraphics& g) override { g.FillRect(COLOR_WHITE, mRECT); }
  void OnMouseDown(float, float, const IMouseMod&) override
  {
    // The field opens over the control's own rectangle with "name" as its starting text, which is
    // what TextEntryText reports first.
    GetUI()->CreateTextEntry(*this, mText, mRECT, "name", 0);
  }
  // typed keeps "(nothing)" until a completion arrives.
  void OnTextEntryCompletion(const char* str, int) override { typed = str; }
  std::string typed = "(nothing)";
};

} // namespace

// Adds this file's two controls to the editor fixture; they are attached after the base SetUp has
// built the editor.
struct EditingTest : EditorFixture
{
  MenuButton* menuButton = nullptr;
  NameField* nameField = nullptr;

  void SetUp() override
  {
    EditorFixture::SetUp();
    // The returned pointer is cast back to the type just created so tests can read its fields; the
    // menu button spans 20..90 by 250..270, so a click at (50, 260) hits it.
    menuButton = static_cast<MenuButton*>(UI().AttachControl(new MenuButton(IRECT(20, 250, 90, 270))));
    // The name field spans 100..200 by 250..270; tests open it with a click at (150, 260).
    nameField = static_cast<NameField*>(UI().AttachControl(new NameField(IRECT(100, 250, 200, 270))));
  }
};

TEST_F(EditingTest, AMenuShowsItsNumberingAndDeliversTheChosenItem)
{
  UI().Click(50.f, 260.f);
  ASSERT_TRUE(UI().HasMenu());
  // Each label has a two-digit, 1-based number; the separator shows as "04: " with nothing after
  // it.
  EXPECT_EQ(UI().MenuLabels(), (std::vector<std::string>{"01: First", "02: Greyed", "03: Ticked", "04: ", "05: More"}));

  // Each refused choice returns false, delivers nothing and leaves the menu open, as the checks
  // after the third one confirm.
  EXPECT_FALSE(UI().ChooseMenuItem({"Greyed"})) << "a disabled item cannot be chosen";
  EXPECT_FALSE(UI().ChooseMenuItemAt({3})) << "nor a separator";
  EXPECT_FALSE(UI().ChooseMenuItem({"More"})) << "nor an item that opens a submenu";
  EXPECT_EQ(menuButton->results, 0);
  ASSERT_TRUE(UI().HasMenu());

  // A path of labels: More in the root, then Deeper in its submenu.
  EXPECT_TRUE(UI().ChooseMenuItem({"More", "Deeper"}));
  EXPECT_FALSE(UI().HasMenu());
  EXPECT_EQ(menuButton->results, 1);
  EXPECT_EQ(menuButton->chosen, "Deeper");
  // The choice was made in Sub, so the root menu's chosen index stays -1.
  EXPECT_EQ(menuButton->mMenu.GetChosenItemIdx(), -1) << "the submenu was chosen in, not the root";

  UI().Click(50.f, 260.f);
  // Dismissing still delivers a result, with a null menu, so results rises to 2.
  UI().DismissMenu();
  EXPECT_EQ(menuButton->results, 2);
  EXPECT_EQ(menuButton->chosen, "(none)");
}

TEST_F(EditingTest, ARightClickOnAListParameterChoosesFromItsTexts)
{
  // The second IMouseMod flag makes this the right click of the test's name; the menu opened here
  // is built from the list parameter: its title is the parameter's name and it has one item for
  // each of the four entries.
  UI().Click(200.f, 140.f, IMouseMod(false, true));
  ASSERT_TRUE(UI().HasMenu());
  const IPopupMenu* pMenu = UI().GetMenu();
  EXPECT_STREQ(pMenu->GetRootTitle(), "Mode");
  ASSERT_EQ(pMenu->NItems(), 4);
  EXPECT_TRUE(pMenu->GetItem(1)->GetChecked()) << "the current value is ticked";
  EXPECT_FALSE(pMenu->GetItem(0)->GetChecked());

  // Cleared so the counts below see only the gestures of this choice.
  plugin->gestures.clear();
  EXPECT_TRUE(UI().ChooseMenuItem({"Saw"}));
  // Saw is the fourth entry, index 3; choosing it writes 3 inside one begin and end pair.
  EXPECT_EQ(plugin->GetParam(kMode)->Int(), 3);
  EXPECT_EQ(plugin->Count('B', kMode), 1);
  EXPECT_EQ(plugin->Count('E', kMode), 1);

  UI().Click(200.f, 140.f, IMouseMod(false, true));
  UI().DismissMenu();
  EXPECT_EQ(plugin->GetParam(kMode)->Int(), 3) << "nothing on cancel";
}

TEST_F(EditingTest, ATypedValueReachesItsParameterOnReturnAndNothingOnEscape)
{
  // The slider's value read-out opens a text field for the parameter.
  const IRECT value = editor.slider->GetValueBounds();
  // Clicks the centre of the slider's value read-out.
  UI().Click(value.MW(), value.MH());
  ASSERT_TRUE(UI().HasTextEntry());
  // The field opens holding the current value, 0.00.
  EXPECT_EQ(UI().TextEntryText(), "0.00");

  // End and four backspaces clear the four characters of 0.00.
  UI().KeyDown(IKeyPress(nullptr, kVK_END));
  for (int i = 0; i < 4; i++)
    UI().KeyDown(IKeyPress(nullptr, kVK_BACK));
  // TypeText returns how many characters were accepted: three of the four.
  EXPECT_EQ(UI().TypeText("0.5x"), 3) << "x is refused by the filter";
  EXPECT_EQ(UI().TextEntryText(), "0.5");
  plugin->gestures.clear();
  // Return commits and closes the field; the value arrives inside one begin and end pair.
  UI().KeyDown(IKeyPress(nullptr, kVK_RETURN));
  EXPECT_FALSE(UI().HasTextEntry());
  EXPECT_NEAR(plugin->GetParam(kPan)->Value(), 0.5, 1e-9);
  EXPECT_EQ(plugin->Count('B', kPan), 1);
  EXPECT_EQ(plugin->Count('E', kPan), 1);

  // Text that names no value leaves the parameter as it was.
  UI().Click(value.MW(), value.MH());
  ASSERT_TRUE(UI().HasTextEntry());
  UI().KeyDown(IKeyPress(nullptr, kVK_END));
  for (int i = 0; i < 8; i++)
    UI().KeyDown(IKeyPress(nullptr, kVK_BACK));
  // The characters pass the filter but parse to no value, so the commit leaves 0.5.
  UI().TypeText("-.");
  UI().CommitTextEntry();
  EXPECT_NEAR(plugin->GetParam(kPan)->Value(), 0.5, 1e-9);

  UI().Click(value.MW(), value.MH());
  ASSERT_TRUE(UI().HasTextEntry());
  // Typed without clearing first; Escape then closes the field without delivering.
  UI().TypeText("9");
  UI().KeyDown(IKeyPress(nullptr, kVK_ESCAPE));
  EXPECT_FALSE(UI().HasTextEntry());
  EXPECT_NEAR(plugin->GetParam(kPan)->Value(), 0.5, 1e-9) << "Escape delivers nothing";
  // A drag across the slider moves the value, showing that mouse input reaches controls again
  // after the field closed.
  UI().Drag(125.f, 200.f, 125.f, 100.f);
  EXPECT_NE(plugin->GetParam(kPan)->Value(), 0.5) << "and the editor takes drags again";
}

TEST_F(EditingTest, TypedValuesAreFilteredLimitedRoundedAndClamped)
{
  // A right click on the knob: a double parameter, limit 7 characters.
  UI().Click(50.f, 70.f, IMouseMod(false, true));
  ASSERT_TRUE(UI().HasTextEntry());
  // Home and ten deletes clear whatever the field held.
  UI().KeyDown(IKeyPress(nullptr, kVK_HOME));
  for (int i = 0; i < 10; i++)
    UI().KeyDown(IKeyPress(nullptr, kVK_DELETE));
  // Seven characters are accepted and 1234567 lies above the maximum, so the commit clamps to
  // normalized 1.0.
  EXPECT_EQ(UI().TypeText("12345678"), 7) << "the eighth character is refused";
  UI().CommitTextEntry();
  EXPECT_DOUBLE_EQ(plugin->Normalized(kGain), 1.0) << "above the maximum: clamped";

  // An integer parameter refuses the decimal point; a stepped value rounds.
  editor.knob->SetParamIdx(kSteps);
  UI().Click(50.f, 70.f, IMouseMod(false, true));
  ASSERT_TRUE(UI().HasTextEntry());
  UI().KeyDown(IKeyPress(nullptr, kVK_END));
  UI().KeyDown(IKeyPress(nullptr, kVK_BACK));
  // The point is refused, so only 2 of the 3 characters land and the field reads 15.
  EXPECT_EQ(UI().TypeText("1.5"), 2);
  EXPECT_EQ(UI().TextEntryText(), "15");
  // Cancelling delivers nothing; rebinding to kGain leaves the knob as the fixture set it up.
  UI().CancelTextEntry();
  editor.knob->SetParamIdx(kGain);
}

TEST_F(EditingTest, TextThatIsNotUTF8OrTooLongNeverEntersAField)
{
  UI().Click(150.f, 260.f);
  ASSERT_TRUE(UI().HasTextEntry());
  EXPECT_EQ(UI().TextEntryText(), "name");
  // A broken sequence loses its lead byte, a stray byte and a line feed are refused.
  EXPECT_EQ(UI().TypeText("\xC3\x28 ok \xE2\x82\xAC\xFF\x0A"), 6);
  EXPECT_EQ(UI().TextEntryText(), "name( ok \xE2\x82\xAC");
  // 5000 bytes, far beyond kMaxBytes, so the field must stop at its limit.
  const std::string longText(5000, 'a');
  UI().TypeText(longText.c_str());
  EXPECT_LE(UI().TextEntryText().size(), static_cast<size_t>(ITextEntryField::kMaxBytes));
  UI().CommitTextEntry();
  // The delivered text is exactly kMaxBytes long: the field fills up to the limit rather than
  // refusing the whole typed string.
  EXPECT_EQ(nameField->typed.size(), static_cast<size_t>(ITextEntryField::kMaxBytes));
  // It starts with the 12 bytes already in the field plus the first accepted a.
  EXPECT_EQ(nameField->typed.substr(0, 13), "name( ok \xE2\x82\xAC" "a");
}

TEST_F(EditingTest, AResultForARemovedControlIsDropped)
{
  UI().Click(50.f, 260.f);
  ASSERT_TRUE(UI().HasMenu());
  // Removing the control that owns an open menu closes the menu, and a later choice has nothing to
  // reach.
  UI().RemoveControls(UI().GetControlIdx(menuButton));
  EXPECT_FALSE(UI().HasMenu()) << "its menu closes with it";
  EXPECT_FALSE(UI().ChooseMenuItem({"First"}));

  // Runs the base SetUp again for a fresh editor; only the name field is reattached, so menuButton
  // is not used after this.
  EditorFixture::SetUp();
  nameField = static_cast<NameField*>(UI().AttachControl(new NameField(IRECT(100, 250, 200, 270))));
  UI().Click(150.f, 260.f);
  ASSERT_TRUE(UI().HasTextEntry());
  UI().RemoveControls(UI().GetControlIdx(nameField));
  EXPECT_FALSE(UI().HasTextEntry());
  // Committing with no field open does nothing, and the editor no longer waits for a text entry.
  UI().CommitTextEntry();
  EXPECT_FALSE(UI().IsWaitingForTextEntry());
}

TEST_F(EditingTest, DialogsAreAnsweredThroughTheHandlers)
{
  std::string fileName = "My Sound", folder = "/presets";
  // The handler receives name and folder by reference and answers in place of a dialog; returning
  // true accepts.
  UI().SetFilePromptHandler([](EFileAction action, std::string& name, std::string& dir, const std::string& ext) {
    EXPECT_EQ(action, EFileAction::Save);
    EXPECT_EQ(ext, "orvopreset");
    name = dir + "/" + name + ".orvopreset";
    return true;
  });
  UI().PromptForFile(fileName, folder, EFileAction::Save, "orvopreset");
  // The name holds what the handler wrote, and the folder comes back with a trailing slash.
  EXPECT_EQ(fileName, "/presets/My Sound.orvopreset");
  EXPECT_EQ(folder, "/presets/");

  // Returning false cancels, which clears the name.
  UI().SetFilePromptHandler([](EFileAction, std::string&, std::string&, const std::string&) { return false; });
  fileName = "x";
  UI().PromptForFile(fileName, folder, EFileAction::Open, "");
  EXPECT_TRUE(fileName.empty()) << "cancelled";

  EMsgBoxResult completed = EMsgBoxResult::Pending;
  // The handler's answer is returned by ShowMessageBox, passed to the completion callback, and the
  // box is recorded in MessageBoxes.
  UI().SetMessageBoxHandler([](const std::string&, const std::string&, EMsgBoxType) { return EMsgBoxResult::No; });
  EXPECT_EQ(UI().ShowMessageBox("Orvo", "Replace it?", EMsgBoxType::YesNo,
                                [&](EMsgBoxResult r) { completed = r; }),
            EMsgBoxResult::No);
  EXPECT_EQ(completed, EMsgBoxResult::No);
  ASSERT_EQ(UI().MessageBoxes().size(), 1u);
  EXPECT_EQ(UI().MessageBoxes()[0].text, "Replace it?");
}
