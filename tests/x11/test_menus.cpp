// The X11 host's popup menus, with a framework-only editor in this process: a button
// that opens a menu with a submenu, and the keyboard and pointer working it.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "IControl.h"
#include "IGraphicsLinux.h"
#include "IPlugAPIBase.h"
#include "OneParamPlugin.h"
#include "IPlugUIThread.h"
#include "IPopupMenu.h"
// Last: X11's headers define None, which the framework uses as a name.
#include "EditorHost.h"

namespace {

using namespace iplug;
using namespace iplug::igraphics;

/** Fills its rectangle; a click opens its menu: "One", "Two" (disabled), a separator,
 *  "More" with "Alpha" and "Beta". Remembers what came back. */
class MenuButton : public IControl
{
public:
  explicit MenuButton(const IRECT& bounds)
  : IControl(bounds)
  {
    menu.AddItem("One");
    menu.AddItem("Two", IPopupMenu::kAppend, IPopupMenu::kDisabled);
    menu.AddItem("-", IPopupMenu::kAppend, IPopupMenu::kSeparator);
    auto more = std::make_unique<IPopupMenu>();
    more->AddItem("Alpha");
    more->AddItem("Beta");
    menu.AddItem("More", std::move(more));
  }

  void Draw(IGraphics& g) override { g.FillRect(COLOR_BLUE, mRECT); }
  void OnMouseDown(float, float, const IMouseMod&) override { GetUI()->CreatePopupMenu(*this, menu, mRECT); }
  void OnPopupMenuSelection(IPopupMenu* pMenu, int) override
  {
    results++;
    chosenMenu = pMenu;
    chosenIdx = pMenu ? pMenu->GetChosenItemIdx() : -1;
  }

  IPopupMenu menu;
  std::atomic<int> results{0};
  std::atomic<IPopupMenu*> chosenMenu{nullptr};
  std::atomic<int> chosenIdx{-1};
};

/** A click opens a text field over it for the plug-in's parameter. */
class FieldButton : public IControl
{
public:
  explicit FieldButton(const IRECT& bounds) : IControl(bounds, 0) { DisablePrompt(false); }
  void Draw(IGraphics& g) override { g.FillRect(COLOR_GREEN, mRECT); }
  void OnMouseDown(float, float, const IMouseMod&) override { PromptUserInput(mRECT, 0); }
};

class MenuPlugin : public OneParamPlugin
{
public:
  MenuPlugin()
  : OneParamPlugin(300, 200)
  {
    mMakeGraphicsFunc = [this] { return new IGraphicsLinux(*this, 300, 200, 60, 1.f); };
    mLayoutFunc = [this](IGraphics* g) {
      button = static_cast<MenuButton*>(g->AttachControl(new MenuButton(IRECT(50, 50, 150, 80))));
      g->AttachControl(new FieldButton(IRECT(50, 120, 150, 150)));
    };
  }

  MenuButton* button = nullptr;
};

class X11Menus : public ::testing::Test
{
protected:
  void SetUp() override
  {
    REQUIRE_X_SERVER();
    host = std::make_unique<HostWindow>();
    ui->RunSync([&] { mOpened = plug.OpenWindow(host->AsParent()) != nullptr; });
  }
  void TearDown() override { ui->RunSync([&] { plug.CloseWindow(); }); }

  /** Clicks the button and waits for its menu window to show. */
  Window OpenMenu()
  {
    const Window editor = host->Editor();
    WaitUntil([&] { return host->Attributes(editor).map_state == IsViewable; });
    // As in a DAW, the host's window has the keyboard focus; the menu must take the
    // keys from the moment it shows.
    XSetInputFocus(host->GetDisplay(), host->Id(), RevertToParent, CurrentTime);
    host->MoveTo(editor, 100, 65);
    host->Button(1, true);
    host->Button(1, false);
    Window menu = 0;
    WaitUntil([&] {
      menu = TopLevelMenu();
      return menu != 0;
    });
    return menu;
  }

  /** The viewable override-redirect window on the screen, if any. */
  Window TopLevelMenu()
  {
    Display* display = host->GetDisplay();
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    Window found = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &n))
    {
      for (unsigned int i = 0; i < n; i++)
      {
        const XWindowAttributes a = host->Attributes(children[i]);
        if (a.override_redirect && a.map_state == IsViewable)
          found = children[i];
      }
      XFree(children);
    }
    return found;
  }

  void Key(KeySym keysym) { PressKey(host->GetDisplay(), keysym); }

  std::unique_ptr<HostWindow> host; // once the server runs
  UIThread::Ref ui;
  MenuPlugin plug;
  bool mOpened = false;
};

TEST_F(X11Menus, KeysWalkIntoASubmenuAndChooseThere)
{
  ASSERT_TRUE(mOpened);
  ASSERT_NE(OpenMenu(), 0u);
  // Down: "One"; Down skips the disabled "Two" and the separator: "More"; Right opens
  // it; Down: "Alpha"; Down: "Beta"; Return chooses it.
  for (KeySym key : {XK_Down, XK_Down, XK_Right, XK_Down, XK_Down, XK_Return})
    Key(key);
  MenuButton* button = plug.button;
  ASSERT_TRUE(WaitUntil([&] { return button->results.load() == 1; }));
  IPopupMenu* more = button->menu.GetItem(3)->GetSubmenu();
  EXPECT_EQ(button->chosenMenu.load(), more) << "the submenu answers, not the root";
  EXPECT_EQ(button->chosenIdx.load(), 1);
  EXPECT_EQ(button->menu.GetChosenItemIdx(), -1);
  EXPECT_TRUE(WaitUntil([&] { return TopLevelMenu() == 0; }));
}

TEST_F(X11Menus, EscapeAndAClickOutsideDismiss)
{
  ASSERT_TRUE(mOpened);
  MenuButton* button = plug.button;
  ASSERT_NE(OpenMenu(), 0u);
  Key(XK_Escape);
  ASSERT_TRUE(WaitUntil([&] { return button->results.load() == 1; }));
  EXPECT_EQ(button->chosenMenu.load(), nullptr);
  EXPECT_TRUE(WaitUntil([&] { return TopLevelMenu() == 0; }));

  usleep(450000); // a press soon after the first at the same place would be a double click
  ASSERT_NE(OpenMenu(), 0u);
  host->MoveTo(host->Id(), 900, 700);
  host->Button(1, true);
  host->Button(1, false);
  ASSERT_TRUE(WaitUntil([&] { return button->results.load() == 2; }));
  EXPECT_EQ(button->chosenMenu.load(), nullptr);
  EXPECT_TRUE(WaitUntil([&] { return TopLevelMenu() == 0; }));
}

TEST_F(X11Menus, APressOnAnItemChoosesItAndTheDisabledOneCannotBeChosen)
{
  ASSERT_TRUE(mOpened);
  MenuButton* button = plug.button;
  const Window menu = OpenMenu();
  ASSERT_NE(menu, 0u);
  // Items are 20 pixels high below a 2-pixel margin: "Two" (disabled) is the second.
  host->MoveTo(menu, 40, 2 + 20 + 10);
  host->Button(1, true);
  host->Button(1, false);
  usleep(50000);
  EXPECT_EQ(button->results.load(), 0);
  host->MoveTo(menu, 40, 2 + 10);
  host->Button(1, true);
  host->Button(1, false);
  ASSERT_TRUE(WaitUntil([&] { return button->results.load() == 1; }));
  EXPECT_EQ(button->chosenMenu.load(), &button->menu);
  EXPECT_EQ(button->chosenIdx.load(), 0);
}

TEST_F(X11Menus, TheTextFieldTakesTheKeyboardOnlyWhileOpenAndDeliversOnReturn)
{
  ASSERT_TRUE(mOpened);
  Display* display = host->GetDisplay();
  const Window editor = host->Editor();
  ASSERT_TRUE(WaitUntil([&] { return host->Attributes(editor).map_state == IsViewable; }));
  XSetInputFocus(display, host->Id(), RevertToParent, CurrentTime);
  host->MoveTo(editor, 100, 135);
  host->Button(1, true);
  host->Button(1, false);
  Window field = 0;
  ASSERT_TRUE(WaitUntil([&] {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    field = focus != host->Id() ? focus : 0;
    return field != 0;
  })) << "the field took the focus";
  // Letters are refused for a number; Backspace edits; Return delivers.
  for (KeySym key : {XK_BackSpace, XK_BackSpace, XK_BackSpace, XK_BackSpace, XK_BackSpace, XK_BackSpace, XK_x,
                     XK_0, XK_period, XK_2, XK_5, XK_Return})
    Key(key);
  EXPECT_TRUE(WaitUntil([&] { return std::abs(plug.GetParam(0)->Value() - 0.25) < 1e-9; }));
  Window focus = 0;
  int revert = 0;
  EXPECT_TRUE(WaitUntil([&] {
    XGetInputFocus(display, &focus, &revert);
    return focus == host->Id();
  })) << "the focus went back where it was";
}

} // namespace
