// What the X11 host makes of keysyms and of the desktop's scale settings; no X server.

// X11's headers come last: they define None, which gtest and the framework use as a name.
#include <gtest/gtest.h>

#include <string>

#include "IGraphicsLinux.h"
#include "X11Dialogs.h"
#include "X11Keys.h"

#include <X11/X.h>
#include <X11/keysym.h>

namespace {

using namespace iplug::igraphics;

// One row per keysym: the modifier state sent with it, then the expected virtual key, text and
// Shift flag.
struct KeyCase
{
  unsigned long keysym;
  unsigned int state;
  int vk;
  const char* utf8;
  // Shift is reported only for keys that get a virtual key; characters such as '+' drop it.
  bool shift;
};

TEST(X11Keys, KeysymsBecomeVirtualKeysAndCharacters)
{
  // Letters give their uppercase ASCII code whether shifted or not, keypad digits give kVK_NUMPAD0
  // plus the digit (3 gives kVK_NUMPAD0 + 3), and F16 gives kVK_F1 + 15.
  const KeyCase cases[] = {
    {XK_a, 0, 'A', "a", false},
    {XK_A, ShiftMask, 'A', "A", true},
    {XK_7, 0, '7', "7", false},
    {XK_space, 0, kVK_SPACE, " ", false},
    {XK_Return, 0, kVK_RETURN, "", false},
    {XK_Escape, 0, kVK_ESCAPE, "", false},
    {XK_Tab, ControlMask, kVK_TAB, "", false},
    {XK_BackSpace, 0, kVK_BACK, "", false},
    {XK_Delete, 0, kVK_DELETE, "", false},
    {XK_KP_Enter, 0, kVK_NUMPAD_ENTER, "", false},
    {XK_KP_3, 0, kVK_NUMPAD0 + 3, "3", false},
    {XK_KP_Decimal, 0, kVK_DECIMAL, ".", false},
    {XK_KP_Subtract, 0, kVK_SUBTRACT, "-", false},
    {XK_F1, 0, kVK_F1, "", false},
    {XK_F16, 0, kVK_F1 + 15, "", false},
    {XK_Left, ShiftMask, kVK_LEFT, "", true},
    {XK_Page_Up, 0, kVK_PRIOR, "", false},
    {XK_Home, 0, kVK_HOME, "", false},
    // Other characters carry no code, and no Shift.
    {XK_plus, ShiftMask, kVK_NONE, "+", false},
    {XK_period, 0, kVK_NONE, ".", false},
    {XK_eacute, 0, kVK_NONE, "\xC3\xA9", false},
    {0x10020AC, 0, kVK_NONE, "\xE2\x82\xAC", false}, // the euro sign as a Unicode keysym
  };
  for (const KeyCase& c : cases)
  {
    // Every row passes key code 38; only the keysym and the state vary between rows.
    const iplug::igraphics::IKeyPress key = TranslateXKey(c.keysym, 38, c.state);
    EXPECT_EQ(key.VK, c.vk) << std::hex << c.keysym;
    EXPECT_STREQ(key.utf8, c.utf8) << std::hex << c.keysym;
    EXPECT_EQ(key.S, c.shift) << std::hex << c.keysym;
    // Control follows ControlMask in every row, as for Tab with ControlMask.
    EXPECT_EQ(key.C, (c.state & ControlMask) != 0) << std::hex << c.keysym;
  }
  // A key without a character gives its key code + 1024.
  EXPECT_EQ(TranslateXKey(XK_Shift_L, 50, ShiftMask).VK, 50 + 1024);
  // Mod1Mask sets the Alt flag.
  EXPECT_TRUE(TranslateXKey(XK_a, 38, Mod1Mask).A);
}

// A positive hint wins over GDK_SCALE, which wins over Xft.dpi; the result is always 1 or 2.
TEST(X11ScreenScale, HintThenGdkScaleThenXftDpiRoundedToOneOrTwo)
{
  struct Case
  {
    float hint;
    const char* gdkScale;
    const char* resources;
    int scale;
  };
  // Hint 1.4 gives 1 and 3 gives 2; Xft.dpi 192 gives 2, 144 (1.5 times 96) gives 2, and 120 (1.25
  // times 96) gives 1; an empty or unreadable GDK_SCALE falls through to Xft.dpi, and a dpi that
  // is not a positive number gives 1.
  const Case cases[] = {
    {0.f, nullptr, nullptr, 1},
    {2.f, "1", "Xft.dpi:\t96\n", 2},
    {1.4f, nullptr, nullptr, 1},
    {3.f, nullptr, nullptr, 2},
    {0.f, "2", "Xft.dpi:\t96\n", 2},
    {0.f, "", "Xft.dpi:\t192\n", 2},
    {0.f, "junk", "Xft.antialias:\t1\nXft.dpi:\t144\n", 2},
    {0.f, nullptr, "Xft.dpi:\t120\n", 1},
    {0.f, nullptr, "Xft.dpi:\tnonsense\n", 1},
    {0.f, nullptr, "Xft.dpi:\t-96\n", 1},
    {-1.f, nullptr, "", 1},
  };
  // A hint of 0 or below counts as no hint.
  for (const Case& c : cases)
    EXPECT_EQ(IGraphicsLinux::ChooseScreenScale(c.hint, c.gdkScale, c.resources), c.scale)
      << c.hint << " " << (c.gdkScale ? c.gdkScale : "(none)") << " " << (c.resources ? c.resources : "(none)");
}

TEST(X11Dialogs, ButtonsAndAnswersOfMessageBoxes)
{
  struct Case
  {
    const char* tool;
    EMsgBoxType type;
    int exitCode;
    const char* output;
    EMsgBoxResult result;
  };
  // For zenity's YesNoCancel, exit code 1 means No unless the output names the extra Cancel
  // button, and an exit code of -1 gives Cancel; for kdialog, exit code 2 gives Cancel for
  // YesNoCancel, while exit code 1 gives No there and Cancel for RetryCancel.
  const Case cases[] = {
    {"zenity", EMsgBoxType::OK, 0, "", EMsgBoxResult::OK},
    {"zenity", EMsgBoxType::OKCancel, 0, "", EMsgBoxResult::OK},
    {"zenity", EMsgBoxType::OKCancel, 1, "", EMsgBoxResult::Cancel},
    {"zenity", EMsgBoxType::YesNo, 1, "", EMsgBoxResult::No},
    {"zenity", EMsgBoxType::YesNoCancel, 0, "", EMsgBoxResult::Yes},
    {"zenity", EMsgBoxType::YesNoCancel, 1, "", EMsgBoxResult::No},
    {"zenity", EMsgBoxType::YesNoCancel, 1, "Cancel\n", EMsgBoxResult::Cancel},
    {"zenity", EMsgBoxType::YesNoCancel, -1, "", EMsgBoxResult::Cancel},
    {"zenity", EMsgBoxType::RetryCancel, 0, "", EMsgBoxResult::Retry},
    {"kdialog", EMsgBoxType::YesNoCancel, 2, "", EMsgBoxResult::Cancel},
    {"kdialog", EMsgBoxType::YesNoCancel, 1, "", EMsgBoxResult::No},
    {"kdialog", EMsgBoxType::RetryCancel, 1, "", EMsgBoxResult::Cancel},
  };
  for (const Case& c : cases)
    EXPECT_EQ(X11Dialogs::MessageBoxResult(c.tool, c.type, c.exitCode, c.output), c.result)
      << c.tool << " " << static_cast<int>(c.type) << " " << c.exitCode;

  // zenity gets a question whose OK and Cancel buttons are relabelled Yes and No, plus an extra
  // Cancel button, which is why Cancel is told apart by the output rather than the exit code.
  const std::vector<std::string> yesNoCancel =
    X11Dialogs::MessageBoxCommand("zenity", "Title", "Text", EMsgBoxType::YesNoCancel);
  EXPECT_EQ(yesNoCancel, (std::vector<std::string>{"zenity", "--question", "--title", "Title", "--text", "Text",
                                                   "--ok-label", "Yes", "--cancel-label", "No", "--extra-button",
                                                   "Cancel"}));
  // A type without buttons shows nothing.
  EXPECT_TRUE(X11Dialogs::MessageBoxCommand("kdialog", "T", "X", static_cast<EMsgBoxType>(2)).empty());
}

} // namespace
