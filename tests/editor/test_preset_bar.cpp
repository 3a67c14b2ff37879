// A user's session with the preset bar: stepping through the library with the arrows,
// choosing from the menu, saving a sound under a new name (and the names and places that
// cannot take one), and a library that changes on disk while the editor is open.

#include <sys/stat.h>
#include <unistd.h>

#include "PresetBarFixture.h"

using namespace iplug::igraphics;

namespace {

/** The checked items of a menu tree. */
void CheckedItems(const IPopupMenu& menu, std::vector<std::string>& out)
{
  // Depth first: an item with a submenu is only descended into and never reported itself, so only
  // leaf entries can land in out, in the order the menu lists them.
  for (int i = 0; i < menu.NItems(); i++)
  {
    const IPopupMenu::Item* item = menu.GetItem(i);
    if (item->GetSubmenu())
      CheckedItems(*item->GetSubmenu(), out);
    else if (item->GetChecked())
      out.emplace_back(item->GetText());
  }
}

} // namespace

using PresetBar = PresetBarFixture;

TEST_F(PresetBar, ArrowsStepThroughEveryPresetAndWrapAtBothEnds)
{
  // The library holds 65 presets, and every index and count below is worked from that number.
  ASSERT_EQ(plugin->NPresets(), 65);
  EXPECT_EQ(ShownName(), "!initial");
  for (int step = 1; step <= 65; step++)
  {
    Press(kNextX);
    // step % 65 makes the 65th press land on index 0 again, so the wrap from the last preset to
    // the first is checked as well as each single step.
    const int expected = step % 65;
    ASSERT_EQ(plugin->GetCurrentPresetIdx(), expected) << step;
    EXPECT_EQ(ShownName(), plugin->GetPresetName(expected)) << step;
    // An empty list means no control on the editor shows a value other than its parameter's after
    // the preset change.
    EXPECT_EQ(ControlsOffTheirParameters(), std::vector<int>()) << plugin->GetPresetName(expected);
  }
  for (int step = 1; step <= 65; step++)
  {
    Press(kPreviousX);
    // (65 - step) % 65 makes the first press from index 0 wrap to 64, and the 65th press (step 65)
    // bring it back to 0.
    const int expected = (65 - step) % 65;
    ASSERT_EQ(plugin->GetCurrentPresetIdx(), expected) << step;
    EXPECT_EQ(ShownName(), plugin->GetPresetName(expected)) << step;
    EXPECT_EQ(ControlsOffTheirParameters(), std::vector<int>()) << plugin->GetPresetName(expected);
  }
  // Each step is one edit of all parameters for the host.
  EXPECT_EQ(host.Count(audioMasterBeginEdit, -1), 130);
  // Begin and end must match one for one; 130 is the 65 forward presses plus the 65 backward ones.
  EXPECT_EQ(host.Count(audioMasterEndEdit, -1), 130);
}

TEST_F(PresetBar, AButtonShowsPressedForAMoment)
{
  IControl* next = nullptr;
  // Only the static controls are searched, and the first button whose rectangle holds the next
  // arrow's point is taken.
  for (int i = 0; i < Manager().StaticControlCount() && !next; i++)
    if (dynamic_cast<IVButtonControl*>(UI().GetControl(i)) && UI().GetControl(i)->GetRECT().Contains(kNextX, kButtonY))
      next = UI().GetControl(i);
  ASSERT_NE(next, nullptr);
  Press(kNextX);
  // Right after the press the button shows 1; the 120 ms sleep is real time, so the test needs the
  // release to come sooner than that.
  EXPECT_EQ(next->GetValue(), 1.0);
  usleep(120 * 1000);
  UI().Tick();
  EXPECT_EQ(next->GetValue(), 0.0);
  // A second tick with the button back at rest has nothing left to repaint.
  EXPECT_FALSE(UI().Tick()) << "and then rests";
}

TEST_F(PresetBar, AStepSoundsLikeLoadingThePresetDirectly)
{
  // One step back from !initial wraps to index 64, the last preset; 64 steps back reach index 1.
  // Both are 65 - steps.
  for (int steps : {1, 64})
  {
    Open(); // a new instance: one that has played keeps running state (LFO phases, the DC filter)
    for (int i = 0; i < steps; i++)
      Press(kPreviousX);
    const std::string name = ShownName();
    ASSERT_EQ(name, plugin->GetPresetName(65 - steps));

    // A second instance with no stepping behind it loads the same name straight from the preset
    // manager.
    Orvo direct{iplug::InstanceInfo{}};
    ASSERT_TRUE(direct.PresetManager().RestorePreset(name.c_str()));
    const std::vector<double> stepped = PlayNote(*plugin);
    const std::vector<double> loaded = PlayNote(direct);
    ASSERT_EQ(stepped.size(), loaded.size());
    double peak = 0.0, difference = 0.0;
    for (size_t i = 0; i < stepped.size(); i++)
    {
      peak = std::max(peak, std::abs(stepped[i]));
      difference = std::max(difference, std::abs(stepped[i] - loaded[i]));
    }
    // The peak check keeps a silent preset from passing on a zero difference alone.
    EXPECT_GT(peak, 0.01) << name;
    // Exact equality: stepping must leave the very same state as loading, not a close one.
    EXPECT_EQ(difference, 0.0) << name;
  }
}

TEST_F(PresetBar, MenuChoosesFromASubmenuAndChecksTheCurrentPreset)
{
  Press(kMenuX);
  ASSERT_TRUE(UI().HasMenu());
  // The path is the text of each item in turn: the submenu "Bass", then the leaf, whose text
  // carries the full folder/name.
  ASSERT_TRUE(UI().ChooseMenuItem({"Bass", "Bass/Bass2"}));
  EXPECT_EQ(plugin->GetPresetName(plugin->GetCurrentPresetIdx()), std::string("Bass/Bass2"));
  EXPECT_EQ(ShownName(), "Bass/Bass2");

  // A single click on the name does nothing; a double click opens the menu, with the
  // current preset checked and no other.
  Press(kNameX, kNameY);
  EXPECT_FALSE(UI().HasMenu());
  UI().DoubleClick(kNameX, kNameY);
  ASSERT_TRUE(UI().HasMenu());
  std::vector<std::string> checked;
  // Collected across every submenu, so a second checked entry anywhere would show up here.
  CheckedItems(*UI().GetMenu(), checked);
  EXPECT_EQ(checked, std::vector<std::string>{"Bass/Bass2"});

  // Dismissing it changes nothing.
  UI().DismissMenu();
  EXPECT_EQ(ShownName(), "Bass/Bass2");
}

TEST_F(PresetBar, AnOpenMenuOutlivesALibraryReload)
{
  // A save or reload whose dialog answers while the menu is open rebuilds the library.
  Press(kMenuX);
  ASSERT_TRUE(UI().HasMenu());
  // The file is removed and the library rebuilt while the menu built before it is still open.
  fs::remove(PresetPath("Bass/Bass3"));
  Presets().ReloadPresets();
  // Bass2 still exists, so choosing from the older menu still loads it.
  EXPECT_TRUE(UI().ChooseMenuItem({"Bass", "Bass/Bass2"}));
  EXPECT_EQ(ShownName(), "Bass/Bass2");
  // The next opening shows the library as reloaded.
  Press(kMenuX);
  // The fresh menu lacks Bass3, so ChooseMenuItem finds no such item and returns false.
  EXPECT_FALSE(UI().ChooseMenuItem({"Bass", "Bass/Bass3"}));
  UI().DismissMenu();
  EXPECT_EQ(ShownName(), "Bass/Bass2");
}

TEST_F(PresetBar, OpeningTheMenuClosesAReadOutLeftOpen)
{
  // The read-out is added above the static controls, which is what the count check after it relies
  // on.
  Manager().FloatValueOn(IRECT(65, 157, 145, 181), kOsc1PhaseShift);
  ASSERT_GT(UI().NControls(), Manager().StaticControlCount());
  Press(kMenuX);
  // Opening the menu removes the read-out, bringing the count back to the static controls alone.
  EXPECT_EQ(UI().NControls(), Manager().StaticControlCount());
  EXPECT_FALSE(Manager().HasFloatValue());
  EXPECT_TRUE(UI().HasMenu());
}

TEST_F(PresetBar, HostStateRestoreShowsItsPresetName)
{
  Orvo other{iplug::InstanceInfo{}};
  ASSERT_TRUE(other.PresetManager().RestorePreset("Pad/Pad3"));
  AEffect& source = other.GetAEffect();
  void* data = nullptr;
  // effGetChunk hands back the byte count and sets data to the chunk; the bytes are copied into
  // state before being given to this instance.
  const auto size = source.dispatcher(&source, effGetChunk, 0, 0, &data, 0.f);
  ASSERT_GT(size, 0);
  std::vector<char> state(static_cast<const char*>(data), static_cast<const char*>(data) + size);

  EXPECT_EQ(ShownName(), "!initial");
  // Ticking first clears any pending paint, so the true result of the later tick comes from the
  // restore alone.
  UI().Tick();
  AEffect& effect = plugin->GetAEffect();
  ASSERT_EQ(effect.dispatcher(&effect, effSetChunk, 0, size, state.data(), 0.f), 1);
  ASSERT_TRUE(UI().Tick()) << "the new name is painted in the next frame";
  EXPECT_EQ(Manager().GetPresetControl()->GetShownName(), std::string("Pad/Pad3"));
}

// --- Saving ---

TEST_F(PresetBar, SavedSoundIsInTheMenuAndTheFile)
{
  plugin->PresetManager().RestorePreset("Key/Clavinet2");
  // Changing a parameter after loading makes the saved text differ from Clavinet2's file; text is
  // captured before the save.
  plugin->GetParam(kMasterVol)->Set(0.3);
  plugin->OnParamChange(kMasterVol, iplug::kHost, -1);
  const std::string text = Presets().GetPresetText();
  fs::create_directories(PresetDir() + "/Mine/Leads");

  std::vector<std::string> proposed;
  // The handler records what the dialog was offered, then answers with a path in a new subfolder.
  UI().SetFilePromptHandler([&](EFileAction action, std::string& fileName, std::string& folder, const std::string& ext) {
    proposed = {std::to_string(static_cast<int>(action)), fileName, folder, ext};
    folder = PresetDir() + "/Mine/Leads/";
    fileName = folder + "Bright Lead.orvopreset";
    return true;
  });
  Press(kSaveX);
  // The save action shows as 1, the proposed name is the current preset's leaf, the folder is its
  // own, and the extension has no dot.
  EXPECT_EQ(proposed, (std::vector<std::string>{"1", "Clavinet2", PresetDir() + "/Key", "orvopreset"}));
  EXPECT_TRUE(UI().MessageBoxes().empty());

  std::string stored;
  ASSERT_TRUE(CPresetManager::ReadPresetFile(PresetPath("Mine/Leads/Bright Lead"), stored));
  EXPECT_EQ(stored, text);
  EXPECT_EQ(ShownName(), "Mine/Leads/Bright Lead");
  // 66 is the 65 presets plus the one just saved; saving also leaves the parameters as they were.
  EXPECT_EQ(plugin->NPresets(), 66);
  EXPECT_DOUBLE_EQ(plugin->GetParam(kMasterVol)->Value(), 0.3);

  Press(kMenuX);
  ASSERT_TRUE(UI().ChooseMenuItem({"Mine", "Leads", "Mine/Leads/Bright Lead"}));
  EXPECT_EQ(ShownName(), "Mine/Leads/Bright Lead");
}

TEST_F(PresetBar, NamesThatCannotBeSavedAreRefusedWithAMessage)
{
  const std::string pad = PresetDir() + "/Pad/";
  const std::string deep = PresetDir() + "/Deep/Down/Below/Here/";
  const struct
  {
    const char* what;
    std::string folder; // the folder the dialog was in
    std::string typed;  // what the user typed there
    const char* message;
  } cases[] = {
    {"empty", pad, "", "Please type a name for the preset."},
    {"only the extension", pad, ".orvopreset", "Please type a name for the preset."},
    {"blanks", pad, "   .orvopreset", "Please type a name for the preset."},
    {"a slash", pad, "Sub/Name.orvopreset", "cannot contain \"/\""},
    {"up a folder", pad, "../Pad1.orvopreset", "cannot contain \"/\""},
    {"two dots", pad, "..", "cannot start with \".\""},
    {"hidden", pad, ".secret.orvopreset", "cannot start with \".\""},
    {"a line feed", pad, "Two\nLines.orvopreset", "control characters"},
    {"a tab", pad, "Tab\there", "control characters"},
    {"300 characters", pad, std::string(300, 'a') + ".orvopreset", "too long"},
    {"over 254 with the folders", deep, std::string(240, 'b'), "too long"},
  };
  // The snapshot shows that no refused name writes anything to disk.
  const auto before = FolderContents();
  for (const auto& c : cases)
  {
    // Counting boxes first lets each case expect exactly one new message.
    const size_t boxes = UI().MessageBoxes().size();
    UI().SetFilePromptHandler([&](EFileAction, std::string& fileName, std::string& folder, const std::string&) {
      // fileName is the full path, as a dialog returns it, while folder is where the dialog was.
      fileName = c.folder + c.typed;
      folder = c.folder;
      return true;
    });
    Press(kSaveX);
    ASSERT_EQ(UI().MessageBoxes().size(), boxes + 1) << c.what;
    const auto& box = UI().MessageBoxes().back();
    EXPECT_EQ(box.title, "The preset was not saved.") << c.what;
    EXPECT_NE(box.text.find(c.message), std::string::npos) << c.what << ": " << box.text;
    EXPECT_EQ(box.type, EMsgBoxType::OK) << c.what;
  }
  EXPECT_EQ(FolderContents(), before);
  // The library count is unchanged, as nothing was saved.
  EXPECT_EQ(plugin->NPresets(), 65);

  // The longest names that fit are saved.
  AnswerSaveWith(pad + std::string(244, 'c'));
  Press(kSaveX);
  EXPECT_EQ(ShownName(), "Pad/" + std::string(244, 'c'));
}

TEST_F(PresetBar, ReplacingAPresetIsAskedFirst)
{
  const std::string bass1 = PresetPath("Bass/Bass1");
  std::ifstream in(bass1, std::ios::binary);
  // The file's bytes before the refused save, to show a No answer leaves them untouched.
  const std::string original((std::istreambuf_iterator<char>(in)), {});
  plugin->GetParam(kMasterPan)->Set(0.8);
  plugin->OnParamChange(kMasterPan, iplug::kHost, -1);
  const std::string text = Presets().GetPresetText();
  AnswerSaveWith(bass1);

  UI().SetMessageBoxHandler([](const std::string&, const std::string&, EMsgBoxType) { return EMsgBoxResult::No; });
  Press(kSaveX);
  // Only the question appears; answering No brings no further message.
  ASSERT_EQ(UI().MessageBoxes().size(), 1u);
  EXPECT_EQ(UI().MessageBoxes()[0].type, EMsgBoxType::YesNo);
  EXPECT_EQ(UI().MessageBoxes()[0].text, "\"Bass1\" already exists. Do you want to replace it?");
  std::ifstream again(bass1, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), original);
  // The shown name stays !initial since nothing was saved or loaded.
  EXPECT_EQ(ShownName(), "!initial");

  UI().SetMessageBoxHandler([](const std::string&, const std::string&, EMsgBoxType) { return EMsgBoxResult::Yes; });
  Press(kSaveX);
  std::string stored;
  ASSERT_TRUE(CPresetManager::ReadPresetFile(bass1, stored));
  EXPECT_EQ(stored, text);
  EXPECT_EQ(ShownName(), "Bass/Bass1");
  // Replacing overwrites an existing entry, so the count stays at 65.
  EXPECT_EQ(plugin->NPresets(), 65);
}

TEST_F(PresetBar, AFolderThatCannotBeWrittenGivesAMessageAndKeepsTheLibrary)
{
  // chmod does not stop root, so a folder no user can write to is used when running as root.
  std::string folder = "/proc/self"; // even root cannot make files there
  if (geteuid() != 0)
  {
    folder = PresetDir() + "/Locked";
    fs::create_directories(folder);
    // 0555 leaves the folder readable and listable but not writable.
    chmod(folder.c_str(), 0555);
  }
  const auto before = FolderContents();
  AnswerSaveWith(folder + "/Mine.orvopreset");
  Press(kSaveX);
  ASSERT_EQ(UI().MessageBoxes().size(), 1u);
  EXPECT_EQ(UI().MessageBoxes()[0].title, "The preset was not saved.");
  EXPECT_NE(UI().MessageBoxes()[0].text.find(folder + "/Mine.orvopreset"), std::string::npos);
  EXPECT_EQ(FolderContents(), before);
  EXPECT_EQ(ShownName(), "!initial");
  chmod(folder.c_str(), 0755);
}

TEST_F(PresetBar, CancellingTheDialogChangesNothing)
{
  const auto before = FolderContents();
  // An empty answer plays the cancelled dialog: no message and no file.
  AnswerSaveWith("");
  Press(kSaveX);
  EXPECT_TRUE(UI().MessageBoxes().empty());
  EXPECT_EQ(FolderContents(), before);
}

// --- The library changing on disk ---

TEST_F(PresetBar, PresetsRemovedOnDiskAreSkippedAfterAReload)
{
  fs::remove(PresetPath("Bass/Bass2"));
  fs::remove_all(PresetDir() + "/Drum");
  // Until the next reload the list in memory still holds them.
  Press(kNextX);
  // The list in memory still holds the removed file, so stepping reaches index 1 unchanged.
  EXPECT_EQ(ShownName(), plugin->GetPresetName(1));

  Press(kCogX, kCogY);
  ASSERT_NE(Manager().GetSettingsControl(), nullptr);
  Press(300, 386); // "Reload Presets."
  // 65 minus Bass2 minus the 18 presets of the Drum folder leaves 46.
  const int expected = 65 - 1 - 18;
  EXPECT_EQ(plugin->NPresets(), expected);
  EXPECT_EQ(UI().MessageBoxes().back().title, "The preset was successfully reloaded.");
  Press(849.f, 25.f); // the close button of the settings menu
  // Exactly expected presses wrap back to !initial only if the reloaded list holds that many
  // presets.
  for (int i = 0; i < expected; i++)
    Press(kNextX);
  EXPECT_EQ(ShownName(), "!initial");

  // The whole folder gone: an empty library, said so, and nothing to step to or save in.
  fs::remove_all(PresetDir());
  Press(kCogX, kCogY);
  Press(300, 386);
  EXPECT_EQ(plugin->NPresets(), 0);
  EXPECT_EQ(UI().MessageBoxes().back().title, "The preset folder could not be read.");
  Press(849.f, 25.f);
  EXPECT_EQ(ShownName(), "");
  // With an empty library the arrows and the menu button are pressed anyway; the menu still opens.
  Press(kNextX);
  Press(kPreviousX);
  Press(kMenuX);
  EXPECT_TRUE(UI().HasMenu());
  UI().DismissMenu();
  AnswerSaveWith(PresetPath("Pad/Lost"));
  Press(kSaveX);
  EXPECT_EQ(UI().MessageBoxes().back().title, "The preset was not saved.");
  // The failed save does not create the preset folder again.
  EXPECT_FALSE(fs::exists(PresetDir()));
}
