// The in-editor dialogs in the X11 host on a virtual X server, with neither zenity nor
// kdialog on PATH: a framework-only editor in this process asking, and Orvo.so saving
// a preset through its prompt, worked with XTest keys and clicks.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "IControl.h"
#include "IGraphicsLinux.h"
#include "IPlugAPIBase.h"
#include "OneParamPlugin.h"
#include "IPlugUIThread.h"
#include "TempDataHome.h"
// Last: X11's headers define None, which the framework uses as a name.
#include "EditorHost.h"

namespace {

using namespace iplug;
using namespace iplug::igraphics;

/** PATH without the dialog programs while the object lives. */
class PathWithoutDialogTools
{
public:
  // Saves PATH, or an empty string when it is unset, and points it at a directory that does not
  // exist, so no program can be found by a PATH search while the object lives. The destructor
  // writes the saved value back, which leaves PATH set but empty if it had been unset before.
  PathWithoutDialogTools() : mOld(std::getenv("PATH") ? std::getenv("PATH") : "") { setenv("PATH", "/nonexistent", 1); }
  ~PathWithoutDialogTools() { setenv("PATH", mOld.c_str(), 1); }

private:
  std::string mOld;
};

// Fills the whole editor with a dark colour, so the screenshot check below can tell the light
// dialog panel from the background.
class BlankControl : public IControl
{
public:
  using IControl::IControl;
  void Draw(IGraphics& g) override { g.FillRect(IColor(255, 40, 40, 40), mRECT); }
};

class DialogPlugin : public OneParamPlugin
{
public:
  DialogPlugin()
  : OneParamPlugin(400, 300)
  {
    // Keeps the graphics object so the tests can call ShowMessageBox, PromptForFile and
    // EditorDialog on it directly.
    mMakeGraphicsFunc = [this] { return graphics = new IGraphicsLinux(*this, 400, 300, 60, 1.f); };
    mLayoutFunc = [](IGraphics* g) { g->AttachControl(new BlankControl(g->GetBounds())); };
  }

  IGraphicsLinux* graphics = nullptr;
};

class X11InEditorDialogs : public ::testing::Test
{
protected:
  void SetUp() override
  {
    REQUIRE_X_SERVER();
    // Set only after the server check has passed, so a skipped test never touches PATH; the
    // optional lets construction wait until then.
    path.emplace();
    host = std::make_unique<HostWindow>();
    ui->RunSync([&] { mOpened = plug.OpenWindow(host->AsParent()) != nullptr; });
    ASSERT_TRUE(mOpened);
    editor = host->Editor();
    ASSERT_TRUE(WaitUntil([&] { return host->Attributes(editor).map_state == IsViewable; }));
    // The host window takes the keyboard here, as a DAW's would. The tests then check that a
    // dialog takes the focus from it and hands it back. XSync makes the server apply this before
    // the test begins.
    XSetInputFocus(host->GetDisplay(), host->Id(), RevertToParent, CurrentTime);
    XSync(host->GetDisplay(), False);
  }
  void TearDown() override
  {
    // SetUp can stop at an assertion with the window never opened, so closing is skipped then.
    if (mOpened)
      ui->RunSync([&] { plug.CloseWindow(); });
  }

  // The window that holds the X input focus, compared against the editor and the host window.
  Window Focus()
  {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(host->GetDisplay(), &focus, &revert);
    return focus;
  }

  void Key(KeySym keysym) { PressKey(host->GetDisplay(), keysym); }

  /** Clicks the shown dialog's button, where the panel drew it. */
  void ClickButton(const std::string& label)
  {
    // The dialog lives on the UI thread, so its button is looked up there. The bounds stay empty
    // when no dialog is shown or no button has that label, and the width assertion then fails with
    // the label.
    IRECT bounds;
    ui->RunSync([&] {
      if (IEditorDialogControl* dialog = plug.graphics->EditorDialog())
        if (const auto* button = dialog->FindButton(label))
          bounds = button->bounds;
    });
    ASSERT_GT(bounds.W(), 0.f) << label;
    // Clicks the button's centre in editor coordinates.
    host->MoveTo(editor, static_cast<int>(bounds.MW()), static_cast<int>(bounds.MH()));
    host->Button(1, true);
    host->Button(1, false);
  }

  std::optional<PathWithoutDialogTools> path; // once Xvfb is found
  std::unique_ptr<HostWindow> host;           // once the server runs
  UIThread::Ref ui;
  DialogPlugin plug;
  Window editor = 0;
  bool mOpened = false;
};

TEST_F(X11InEditorDialogs, AMessageBoxIsDrawnInTheEditorAndAnsweredByClickOrKey)
{
  // The answer callback runs on the UI thread while the test thread reads the answers, so both
  // sides take this lock.
  std::mutex mutex;
  std::vector<EMsgBoxResult> answers;
  auto ask = [&] {
    ui->RunSync([&] {
      const EMsgBoxResult shown =
        plug.graphics->ShowMessageBox("Replace the preset?", "It exists.", EMsgBoxType::YesNoCancel,
                                      [&](EMsgBoxResult result) {
                                        std::lock_guard lock(mutex);
                                        answers.push_back(result);
                                      });
      // The dialog is drawn inside the editor, so the call returns Pending at once and the real
      // answer arrives through the callback.
      EXPECT_EQ(shown, EMsgBoxResult::Pending);
    });
  };
  // Waits until exactly n answers have arrived.
  auto answered = [&](size_t n) {
    return WaitUntil([&] {
      std::lock_guard lock(mutex);
      return answers.size() == n;
    });
  };

  ask();
  ASSERT_TRUE(WaitUntil([&] { return Focus() == editor; })) << "the dialog has the keyboard";
  // The panel shows: its light face in the middle of the dark editor.
  ASSERT_TRUE(WaitUntil([&] {
    int w = 0, h = 0;
    const std::vector<uint32_t> pixels = host->Screenshot(editor, w, h);
    // The pixels are row-major, so this samples column 40 of the row 30 pixels above the middle,
    // where the panel's face is drawn.
    return !pixels.empty() && pixels[static_cast<size_t>(h / 2 - 30) * static_cast<size_t>(w) + 40] == 0xF4F4F1;
  }));
  ClickButton("No");
  ASSERT_TRUE(answered(1));
  EXPECT_TRUE(WaitUntil([&] { return Focus() == host->Id(); })) << "the keyboard went back";

  ask();
  ASSERT_TRUE(WaitUntil([&] { return Focus() == editor; }));
  // Escape answers Cancel and Return answers Yes, as the final comparison of the three answers
  // shows.
  Key(XK_Escape);
  ASSERT_TRUE(answered(2));
  ask();
  ASSERT_TRUE(WaitUntil([&] { return Focus() == editor; }));
  Key(XK_Return);
  ASSERT_TRUE(answered(3));
  std::lock_guard lock(mutex);
  EXPECT_EQ(answers, (std::vector<EMsgBoxResult>{EMsgBoxResult::No, EMsgBoxResult::Cancel, EMsgBoxResult::Yes}));
}

TEST_F(X11InEditorDialogs, TheFilePromptTakesATypedName)
{
  std::mutex mutex;
  std::vector<std::string> chosen;
  ui->RunSync([&] {
    std::string fileName = "Init", folder = "/tmp/presets";
    plug.graphics->PromptForFile(fileName, folder, EFileAction::Save, "orvopreset",
                                 [&](const std::string& file, const std::string& dir) {
                                   std::lock_guard lock(mutex);
                                   chosen = {file, dir};
                                 });
    // The prompt clears the passed name, and the choice comes only through the callback.
    EXPECT_TRUE(fileName.empty()) << "the answer comes later";
  });
  ASSERT_TRUE(WaitUntil([&] { return Focus() == editor; }));
  // Five Backspaces erase the prefilled "Init", with one to spare, before "bass" is typed. The
  // callback gets the folder joined with the typed name, with no extension added, and the folder
  // with a trailing slash.
  for (KeySym key : {XK_BackSpace, XK_BackSpace, XK_BackSpace, XK_BackSpace, XK_BackSpace, XK_b, XK_a, XK_s,
                     XK_s, XK_Return})
    Key(key);
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard lock(mutex);
    return !chosen.empty();
  }));
  EXPECT_EQ(chosen, (std::vector<std::string>{"/tmp/presets/bass", "/tmp/presets/"}));
}

TEST(X11OrvoDialogs, SavingAPresetThroughTheInEditorPrompt)
{
  REQUIRE_X_SERVER();
  // With no scaling from the environment the editor is drawn at scale 1, so the fixed coordinates
  // below land on the save button.
  unsetenv("GDK_SCALE");
  PathWithoutDialogTools path;
  // Redirects the data folder to a temporary one, so the saved preset can be found under
  // DataFolder and no real preset folder is touched.
  TempDataHome home;
  HostWindow host;
  OrvoHost orvo;
  // A VST 2 editor-open call with the host window as parent; 1 means the editor opened.
  ASSERT_EQ(orvo.Dispatch(effEditOpen, 0, 0, host.AsParent()), 1);
  const Window editor = host.Editor();
  ASSERT_TRUE(WaitUntil([&] { return host.Attributes(editor).map_state == IsViewable; }));
  Display* display = host.GetDisplay();
  XSetInputFocus(display, host.Id(), RevertToParent, CurrentTime);

  // The preset bar's save button, at scale 1.
  host.MoveTo(editor, 777, 454);
  host.Button(1, true);
  host.Button(1, false);
  auto focus = [&] {
    Window w = 0;
    int revert = 0;
    XGetInputFocus(display, &w, &revert);
    return w;
  };
  ASSERT_TRUE(WaitUntil([&] { return focus() == editor; })) << "the save prompt did not come up";
  // Twelve Backspaces clear whatever name the prompt offers, before "mine" is typed and confirmed.
  for (int i = 0; i < 12; i++)
    PressKey(display, XK_BackSpace);
  for (KeySym k : {XK_m, XK_i, XK_n, XK_e, XK_Return})
    PressKey(display, k);

  const std::filesystem::path file = home.DataFolder() + "/Glimmerwerk/Orvo/Presets/mine.orvopreset";
  EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(file); })) << file;
  EXPECT_TRUE(WaitUntil([&] { return focus() == host.Id(); })) << "the keyboard went back to the host";
  EXPECT_EQ(orvo.Dispatch(effEditClose), 1);
}

} // namespace
