// The framework's in-editor dialogs, which stand in for zenity and kdialog when neither
// is installed: a user saving a preset through the in-editor prompt of Orvo's editor
// in the headless host, and what the panel does with clicks and keys.

#include "../editor/PresetBarFixture.h"

using namespace iplug::igraphics;

namespace {

// Builds a key press from a virtual key and its text, which IKeyPress takes in the reverse order;
// the empty default is for keys that type no character, such as Return, Escape and Backspace.
IKeyPress Key(int vk, const char* utf8 = "")
{
  return IKeyPress(utf8, vk);
}

// Every test here runs with the panel in the editor instead of an outside dialog tool, and reaches
// that panel through Dialog().
class InEditorDialogs : public PresetBarFixture
{
protected:
  void SetUp() override
  {
    PresetBarFixture::SetUp();
    // Switched on only after the base fixture's SetUp has run, so each test starts with the preset
    // bar's editor open and in-editor dialogs on.
    UI().SetInEditorDialogs(true);
  }

  // Null while no panel is up, which the tests read as "the dialog was answered or closed".
  IEditorDialogControl* Dialog() { return UI().EditorDialog(); }

  /** Clicks the panel's button with that label. */
  void ClickButton(const std::string& label)
  {
    // An ASSERT inside a helper returns only from the helper, so a test that must stop checks
    // Dialog() again itself.
    ASSERT_NE(Dialog(), nullptr);
    const IEditorDialogControl::Button* button = Dialog()->FindButton(label);
    ASSERT_NE(button, nullptr) << label;
    // Clicks the middle of the button's bounds, then ticks once so the click has been handled
    // before the caller looks at the panel.
    UI().Click(button->bounds.MW(), button->bounds.MH());
    UI().Tick();
  }

  /** Empties the name field with Backspace and types the name. */
  void TypeName(const std::string& name)
  {
    ASSERT_NE(Dialog(), nullptr);
    // With an empty field no key is sent, so TypeName("") just leaves the field empty.
    while (!Dialog()->FieldText().empty())
      UI().KeyDown(Key(kVK_BACK));
    // TypeText returns how many characters it took; for the ASCII names used here that equals the
    // byte count.
    EXPECT_EQ(UI().TypeText(name.c_str()), static_cast<int>(name.size()));
  }

  // Reads the whole file as raw bytes; a file that cannot be opened gives an empty string, which
  // the tests treat as nothing saved.
  std::string FileBytes(const std::string& path)
  {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
};

TEST_F(InEditorDialogs, SavingThroughThePromptAskingOnceBeforeReplacing)
{
  // Restoring this preset makes the prompt open in the Key folder with "Clavinet2" already in the
  // field.
  plugin->PresetManager().RestorePreset("Key/Clavinet2");
  Press(kSaveX);
  ASSERT_NE(Dialog(), nullptr);
  EXPECT_EQ(Dialog()->Request().title, "Save");
  EXPECT_EQ(Dialog()->Request().folder, PresetDir() + "/Key");
  EXPECT_EQ(Dialog()->FieldText(), "Clavinet2");

  TypeName("My Clav");
  ClickButton("Save");
  EXPECT_EQ(Dialog(), nullptr);
  const std::string path = PresetPath("Key/My Clav");
  const std::string saved = FileBytes(path);
  ASSERT_FALSE(saved.empty());
  EXPECT_EQ(ShownName(), "Key/My Clav");

  // The same name again, with another sound: asked once, in the editor; No keeps the file.
  plugin->GetParam(kMasterPan)->Set(0.8);
  // Another pan value gives the second save different preset text, so keeping or replacing the
  // file shows in its bytes.
  plugin->OnParamChange(kMasterPan, iplug::kHost, -1);
  Press(kSaveX);
  EXPECT_EQ(Dialog()->FieldText(), "My Clav");
  // Return acts as Save, but since "My Clav" exists the panel changes to the replace question
  // instead of closing.
  UI().KeyDown(Key(kVK_RETURN));
  ASSERT_NE(Dialog(), nullptr);
  EXPECT_EQ(Dialog()->Request().title, "Replace the preset?");
  EXPECT_EQ(Dialog()->Request().text, "\"My Clav\" already exists. Do you want to replace it?");
  // Escape answers the question like No, so the file keeps its first bytes.
  UI().KeyDown(Key(kVK_ESCAPE));
  EXPECT_EQ(Dialog(), nullptr);
  EXPECT_EQ(FileBytes(path), saved);

  Press(kSaveX);
  UI().KeyDown(Key(kVK_RETURN));
  ClickButton("Yes");
  EXPECT_EQ(Dialog(), nullptr);
  std::string stored;
  ASSERT_TRUE(CPresetManager::ReadPresetFile(path, stored));
  EXPECT_EQ(stored, Presets().GetPresetText());
  // 65 presets before this test's save (as the reload test counts) plus "My Clav"; replacing it
  // added no second entry.
  EXPECT_EQ(plugin->NPresets(), 66);
}

TEST_F(InEditorDialogs, NamesWithFoldersRefusalsAndCancelling)
{
  const auto before = FolderContents();
  // Escape, Cancel and an empty name save nothing; Save stays disabled while empty.
  Press(kSaveX);
  UI().KeyDown(Key(kVK_ESCAPE));
  EXPECT_EQ(Dialog(), nullptr);
  Press(kSaveX);
  ClickButton("Cancel");
  EXPECT_EQ(Dialog(), nullptr);
  Press(kSaveX);
  // Only clears the field, leaving Return and Save nothing to save.
  TypeName("");
  UI().KeyDown(Key(kVK_RETURN));
  ClickButton("Save");
  ASSERT_NE(Dialog(), nullptr) << "an empty name cannot be saved";
  UI().KeyDown(Key(kVK_ESCAPE));
  EXPECT_TRUE(UI().MessageBoxes().empty());
  EXPECT_EQ(FolderContents(), before);

  // A name the library could not list is refused with a message, in the editor too.
  Press(kSaveX);
  // A name starting with a dot is refused with a one-button message panel, and no file is written.
  TypeName(".hidden");
  UI().KeyDown(Key(kVK_RETURN));
  ASSERT_NE(Dialog(), nullptr);
  EXPECT_EQ(Dialog()->Request().title, "The preset was not saved.");
  ASSERT_EQ(Dialog()->Buttons().size(), 1u);
  ClickButton("OK");
  EXPECT_EQ(Dialog(), nullptr);
  EXPECT_EQ(FolderContents(), before);

  // Folders typed before the name are below the folder shown.
  fs::create_directories(PresetDir() + "/Mine");
  Press(kSaveX);
  TypeName("Mine/Pluck");
  UI().KeyDown(Key(kVK_RETURN));
  EXPECT_EQ(Dialog(), nullptr);
  // The typed folder is kept in the path and in the name the bar shows.
  EXPECT_TRUE(fs::exists(PresetPath("Mine/Pluck")));
  EXPECT_EQ(ShownName(), "Mine/Pluck");
}

TEST_F(InEditorDialogs, ReloadingFromTheSettingsPanelAsksAndTellsInTheEditor)
{
  // Removing the Drum folder before reloading; the count after the reload shows it held 18 of the
  // 65 presets.
  fs::remove_all(PresetDir() + "/Drum");
  Press(kCogX, kCogY);
  ASSERT_NE(Manager().GetSettingsControl(), nullptr);
  Press(300, 386); // "Reload Presets."
  ASSERT_NE(Dialog(), nullptr);
  EXPECT_EQ(Dialog()->Request().text, "Reload presets?");
  EXPECT_EQ(plugin->NPresets(), 65) << "nothing happens before the answer";
  ClickButton("Yes");
  // Answering Yes replaces the question with the result message rather than closing the panel.
  ASSERT_NE(Dialog(), nullptr) << "the result is told in the editor too";
  EXPECT_EQ(Dialog()->Request().title, "The preset was successfully reloaded.");
  EXPECT_EQ(plugin->NPresets(), 65 - 18);
  UI().KeyDown(Key(kVK_RETURN));
  EXPECT_EQ(Dialog(), nullptr);
  // Return closes only the result panel.
  EXPECT_NE(Manager().GetSettingsControl(), nullptr) << "the settings panel is still open under it";
}

TEST_F(InEditorDialogs, ThePanelIsModalAndAnswersEveryTypeWithItsButtons)
{
  // For each type: the button labels in order, and what Return and Escape answer.
  struct Case
  {
    EMsgBoxType type;
    std::vector<std::string> labels;
    EMsgBoxResult onReturn;
    EMsgBoxResult onEscape;
  };
  const Case cases[] = {
    {EMsgBoxType::OK, {"OK"}, EMsgBoxResult::OK, EMsgBoxResult::OK},
    {EMsgBoxType::OKCancel, {"OK", "Cancel"}, EMsgBoxResult::OK, EMsgBoxResult::Cancel},
    {EMsgBoxType::YesNoCancel, {"Yes", "Cancel", "No"}, EMsgBoxResult::Yes, EMsgBoxResult::Cancel},
    {EMsgBoxType::YesNo, {"Yes", "No"}, EMsgBoxResult::Yes, EMsgBoxResult::No},
    {EMsgBoxType::RetryCancel, {"Retry", "Cancel"}, EMsgBoxResult::Retry, EMsgBoxResult::Cancel},
  };
  // Each type is answered three times, by Return, by Escape and by clicking the last button, each
  // on a fresh panel because every answer closes the one before.
  for (const Case& c : cases)
  {
    std::vector<EMsgBoxResult> answers;
    auto record = [&answers](EMsgBoxResult r) { answers.push_back(r); };
    EXPECT_EQ(UI().ShowMessageBox("Title", "Text", c.type, record), EMsgBoxResult::Pending);
    ASSERT_NE(Dialog(), nullptr);
    std::vector<std::string> labels;
    for (const auto& button : Dialog()->Buttons())
      labels.push_back(button.label);
    EXPECT_EQ(labels, c.labels);
    UI().KeyDown(Key(kVK_RETURN));
    UI().ShowMessageBox("Title", "Text", c.type, record);
    UI().KeyDown(Key(kVK_ESCAPE));
    UI().ShowMessageBox("Title", "Text", c.type, record);
    // The last button is No for YesNoCancel and otherwise the button Escape answers with, for
    // example Cancel for OKCancel and OK for OK.
    ClickButton(c.labels.back());
    EXPECT_EQ(answers.size(), 3u);
    // Keeps the indexing below inside the vector when fewer answers arrived.
    if (answers.size() == 3u)
    {
      EXPECT_EQ(answers[0], c.onReturn) << static_cast<int>(c.type);
      EXPECT_EQ(answers[1], c.onEscape) << static_cast<int>(c.type);
      EXPECT_EQ(answers[2], c.type == EMsgBoxType::YesNoCancel ? EMsgBoxResult::No : c.onEscape);
    }
  }
  // A type without buttons shows nothing and declines.
  EMsgBoxResult odd = EMsgBoxResult::Pending;
  // The callback still gets an answer, Cancel, though no panel is shown.
  UI().ShowMessageBox("T", "X", static_cast<EMsgBoxType>(2), [&odd](EMsgBoxResult r) { odd = r; });
  EXPECT_EQ(Dialog(), nullptr);
  EXPECT_EQ(odd, EMsgBoxResult::Cancel);

  // While a panel is up, the editor under it takes no clicks, drags, wheel or keys, and
  // a second request waits for the first to be answered.
  const double volume = plugin->GetParam(kMasterVol)->Value();
  std::vector<std::string> order;
  UI().ShowMessageBox("First", "", EMsgBoxType::OK, [&order](EMsgBoxResult) { order.push_back("first"); });
  UI().ShowMessageBox("Second", "", EMsgBoxType::OK, [&order](EMsgBoxResult) { order.push_back("second"); });
  // Drag, wheel and double click all land on the Master knob, bound to MasterVol.
  UI().Drag(725, 334, 725, 250);
  UI().Wheel(725, 334, 3.f);
  UI().DoubleClick(725, 334);
  EXPECT_FALSE(UI().HasTextEntry());
  // KeyDown returns true because the panel takes the key.
  EXPECT_TRUE(UI().KeyDown(Key(kVK_SPACE, " "))) << "the panel keeps every key";
  EXPECT_EQ(plugin->GetParam(kMasterVol)->Value(), volume);
  EXPECT_EQ(Dialog()->Request().title, "First");
  // Answering the first panel brings up the queued second, and the callbacks run in request order.
  UI().KeyDown(Key(kVK_RETURN));
  ASSERT_NE(Dialog(), nullptr);
  EXPECT_EQ(Dialog()->Request().title, "Second");
  UI().KeyDown(Key(kVK_RETURN));
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(Dialog(), nullptr);
  UI().Drag(725, 334, 725, 250);
  // The same drag now moves the knob, so the unchanged value before came from the panel blocking
  // it.
  EXPECT_NE(plugin->GetParam(kMasterVol)->Value(), volume) << "the editor takes the mouse again";
}

TEST_F(InEditorDialogs, ClosingTheEditorEndsTheDialogWithoutAnAnswer)
{
  int answers = 0;
  UI().ShowMessageBox("Title", "Text", EMsgBoxType::YesNo, [&answers](EMsgBoxResult) { answers++; });
  ASSERT_NE(Dialog(), nullptr);
  // Closing the window drops the panel without calling its callback.
  plugin->CloseWindow();
  EXPECT_EQ(answers, 0);
  // Static so its address stays valid for OpenWindow, which only needs a parent that is not null.
  static int parent = 0;
  plugin->OpenWindow(&parent);
  UI().Tick();
  EXPECT_EQ(Dialog(), nullptr);
  Press(kSaveX);
  EXPECT_NE(Dialog(), nullptr) << "dialogs still work after reopening";
}

} // namespace
