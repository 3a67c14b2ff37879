// A user's session with the settings menu: each entry does what it says at once, and
// what it stores is still in force in the next window and in the next instance.

#include "PresetBarFixture.h"

using namespace iplug::igraphics;
using orvo_controls::Glyph;

namespace {

// Centres of the entries' rows in the full window; the cropped one moves them by (-78, -55).
constexpr float kEntryX = 440.f;
constexpr float kScaleY = 186.f;
constexpr float kCropY = 231.f;
constexpr float kLightY = 276.f;
constexpr float kFolderY = 341.f;
constexpr float kReloadY = 386.f;

} // namespace

class SettingsMenu : public PresetBarFixture
{
protected:
  orvo_controls::ISettingsControl* OpenMenu(bool cropped = false)
  {
    // The cropped layout moves the cog by (-73, -50).
    Press(cropped ? kCogX - 73.f : kCogX, cropped ? kCogY - 50.f : kCogY);
    return Manager().GetSettingsControl();
  }

  /** Closes the editor and opens a new one on the same instance. */
  void Reopen()
  {
    plugin->CloseWindow();
    auto* pGraphics = static_cast<IGraphicsHeadless*>(plugin->CreateEditorGraphics(true));
    plugin->AttachGraphics(pGraphics);
    static int parent = 0;
    plugin->OpenWindow(&parent);
    UI().Tick();
  }

  bool DarkBackgroundShown() { return !UI().GetControl(1)->IsHidden(); }
};

TEST_F(SettingsMenu, RestoringTheScaleShowsTheWindowAtItsOwnSize)
{
  Open(1.5);
  ASSERT_EQ(UI().GetDrawScale(), 1.5f);
  orvo_controls::ISettingsControl* menu = OpenMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_STREQ(menu->GetScaleText(), "Restore Window Scale. (150%)");

  Press(kEntryX, kScaleY);
  EXPECT_EQ(UI().GetDrawScale(), 1.f);
  EXPECT_EQ(UI().Width(), 874);
  EXPECT_EQ(UI().Height(), 631);
  EXPECT_STREQ(menu->GetScaleText(), "Restore Window Scale. (100%)");
  EXPECT_EQ(plugin->GetSettings(kSettingWindowScale), 1.0);

  // A resize from the editor while the menu is open shows in the entry; 0.7 is 70.
  UI().Resize(874, 631, 0.7f);
  EXPECT_STREQ(menu->GetScaleText(), "Restore Window Scale. (70%)");
  UI().Resize(874, 631, 1.25f);
  EXPECT_STREQ(menu->GetScaleText(), "Restore Window Scale. (125%)");

  // With crop switched on since the window opened, the window keeps its layout's size.
  Press(kEntryX, kCropY);
  Press(kEntryX, kScaleY);
  EXPECT_EQ(UI().Width(), 874);
  EXPECT_EQ(UI().Height(), 631);
  EXPECT_EQ(UI().GetDrawScale(), 1.f);

  // In the next window, cropped and at scale 1.
  Reopen();
  EXPECT_EQ(UI().Width(), 728);
  EXPECT_EQ(UI().Height(), 531);
  EXPECT_EQ(UI().GetDrawScale(), 1.f);
}

TEST_F(SettingsMenu, CropSwitchedTwiceIsAsItWasAndOnceHoldsInTheNextWindow)
{
  orvo_controls::ISettingsControl* menu = OpenMenu();
  EXPECT_EQ(menu->GetCropIcon(), Glyph(0xF204));
  Press(kEntryX, kCropY);
  EXPECT_EQ(menu->GetCropIcon(), Glyph(0xF205));
  EXPECT_EQ(plugin->GetSettings(kSettingCropWindow), 1.0);
  EXPECT_EQ(UI().Width(), 874) << "the layout changes when the window opens again";
  Press(kEntryX, kCropY);
  EXPECT_EQ(menu->GetCropIcon(), Glyph(0xF204));
  EXPECT_EQ(plugin->GetSettings(kSettingCropWindow), 0.0);

  Press(kEntryX, kCropY);
  Reopen();
  EXPECT_EQ(UI().Width(), 728);
  Orvo next{iplug::InstanceInfo{}};
  EXPECT_EQ(next.GetSettings(kSettingCropWindow), 1.0);

  // The cropped window's menu: entries from (183, 111), the version at (624, 490).
  menu = OpenMenu(true);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->GetCropIcon(), Glyph(0xF205));
  const int first = Manager().StaticControlCount() + 2; // after the overlay and the close button
  EXPECT_EQ(UI().GetControl(first)->GetRECT(), IRECT(183, 112, 223, 152));
  const IControl* version = UI().GetControl(UI().NControls() - 1);
  EXPECT_EQ(version->GetRECT(), IRECT(624, 490, 718, 521));
  EXPECT_STREQ(static_cast<const ITextControl*>(version)->GetStr(), plugin->GetPluginVersionStr().c_str());
  Press(kEntryX - 78.f, kCropY - 55.f);
  EXPECT_EQ(plugin->GetSettings(kSettingCropWindow), 0.0);
}

TEST_F(SettingsMenu, LightHidesTheDarkBackgroundAtOnceAndStays)
{
  ASSERT_TRUE(DarkBackgroundShown());
  orvo_controls::ISettingsControl* menu = OpenMenu();
  EXPECT_EQ(menu->GetLightIcon(), Glyph(0xF204));
  Press(kEntryX, kLightY);
  EXPECT_EQ(menu->GetLightIcon(), Glyph(0xF205));
  EXPECT_FALSE(DarkBackgroundShown());
  EXPECT_EQ(plugin->GetSettings(kSettingLightTheme), 1.0);

  Reopen();
  EXPECT_FALSE(DarkBackgroundShown());
  Orvo next{iplug::InstanceInfo{}};
  EXPECT_EQ(next.GetSettings(kSettingLightTheme), 1.0);

  menu = OpenMenu();
  Press(kEntryX, kLightY);
  EXPECT_TRUE(DarkBackgroundShown());
  EXPECT_EQ(menu->GetLightIcon(), Glyph(0xF204));
}

TEST_F(SettingsMenu, CoversTheEditorUntilClosed)
{
  OpenMenu();
  ASSERT_NE(Manager().GetSettingsControl(), nullptr);
  // A knob under the overlay does not move, and the overlay stays.
  const double volume = plugin->GetParam(kMasterVol)->GetNormalized();
  UI().Drag(725, 334, 725, 300);
  UI().Tick();
  EXPECT_EQ(plugin->GetParam(kMasterVol)->GetNormalized(), volume);
  EXPECT_NE(Manager().GetSettingsControl(), nullptr);

  Press(849, 25);
  EXPECT_EQ(Manager().GetSettingsControl(), nullptr);
  EXPECT_EQ(UI().NControls(), Manager().StaticControlCount());
  // And the cog opens it again, once.
  OpenMenu();
  OpenMenu();
  EXPECT_NE(Manager().GetSettingsControl(), nullptr);
  EXPECT_LT(UI().NControls(), Manager().StaticControlCount() + 30);
}

TEST_F(SettingsMenu, OpensThePresetFolder)
{
  OpenMenu();
  Press(kEntryX, kFolderY);
  EXPECT_EQ(UI().OpenedURLs(), std::vector<std::string>{PresetDir()});
  EXPECT_NE(Manager().GetSettingsControl(), nullptr);
}

TEST_F(SettingsMenu, ReloadAsksAndNoChangesNothing)
{
  const std::string text = Presets().GetPresetText();
  fs::create_directories(PresetDir() + "/Mine");
  ASSERT_TRUE(CPresetManager::WritePresetFile(PresetPath("Mine/New"), text));
  Press(kNextX);
  ASSERT_EQ(ShownName(), "Bass/Bass1");

  OpenMenu();
  UI().SetMessageBoxHandler([](const std::string&, const std::string&, EMsgBoxType) { return EMsgBoxResult::No; });
  Press(kEntryX, kReloadY);
  ASSERT_EQ(UI().MessageBoxes().size(), 1u);
  EXPECT_EQ(UI().MessageBoxes()[0].title, "If you have edited the preset folder, it will be reflected.");
  EXPECT_EQ(UI().MessageBoxes()[0].text, "Reload presets?");
  EXPECT_EQ(UI().MessageBoxes()[0].type, EMsgBoxType::YesNo);
  EXPECT_EQ(plugin->NPresets(), 65);
  EXPECT_EQ(ShownName(), "Bass/Bass1");

  UI().SetMessageBoxHandler(nullptr);
  Press(kEntryX, kReloadY);
  ASSERT_EQ(UI().MessageBoxes().size(), 3u);
  EXPECT_EQ(UI().MessageBoxes()[2].title, "The preset was successfully reloaded.");
  EXPECT_EQ(UI().MessageBoxes()[2].type, EMsgBoxType::OK);
  EXPECT_EQ(plugin->NPresets(), 66);
  EXPECT_EQ(ShownName(), "!initial");
  EXPECT_EQ(UI().GetCursorType(), ECursor::ARROW);
  EXPECT_NE(Manager().GetSettingsControl(), nullptr) << "the menu stays open";
}
