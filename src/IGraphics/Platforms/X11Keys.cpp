/*
 * Translates an X key event (keysym, hardware keycode and modifier state) into an IKeyPress
 * carrying modifier flags, the typed character as UTF-8 and a virtual-key code. Named keys take
 * their code from a table, letters and digits their upper-case ASCII code, and keys with neither a
 * named code nor a character get a code made from the keycode.
 */
#include "X11Keys.h"

#include <X11/X.h>
#include <X11/keysym.h>

namespace iplug::igraphics {

namespace {

int SpecialKeyCode(unsigned long keysym)
{
  // Keypad digits and F1 to F16 rely on consecutive keysyms and key codes: XK_KP_7 gives
  // kVK_NUMPAD0 + 7.
  if (keysym >= XK_KP_0 && keysym <= XK_KP_9)
    return kVK_NUMPAD0 + static_cast<int>(keysym - XK_KP_0);
  if (keysym >= XK_F1 && keysym <= XK_F16)
    return kVK_F1 + static_cast<int>(keysym - XK_F1);
  switch (keysym)
  {
    case XK_BackSpace: return kVK_BACK;
    case XK_KP_Decimal: return kVK_DECIMAL;
    case XK_KP_Multiply: return kVK_MULTIPLY;
    case XK_KP_Add: return kVK_ADD;
    case XK_Num_Lock: return kVK_CLEAR; // where the keypad's Clear key sits
    case XK_KP_Divide: return kVK_DIVIDE;
    case XK_KP_Enter: return kVK_NUMPAD_ENTER;
    case XK_KP_Subtract: return kVK_SUBTRACT;
    case XK_KP_Equal: return kVK_SEPARATOR;
    case XK_Help:
    case XK_Insert: return kVK_HELP;
    case XK_Home:
    case XK_KP_Home: return kVK_HOME;
    case XK_Prior:
    case XK_KP_Prior: return kVK_PRIOR;
    case XK_Delete:
    case XK_KP_Delete: return kVK_DELETE;
    case XK_End:
    case XK_KP_End: return kVK_END;
    case XK_Next:
    case XK_KP_Next: return kVK_NEXT;
    case XK_Left:
    case XK_KP_Left: return kVK_LEFT;
    case XK_Right:
    case XK_KP_Right: return kVK_RIGHT;
    case XK_Down:
    case XK_KP_Down: return kVK_DOWN;
    case XK_Up:
    case XK_KP_Up: return kVK_UP;
    default: return kVK_NONE;
  }
}

// 0xE9 gives C3 A9 and 0x20AC gives E2 82 AC; surrogates and code points from 0x10000 leave out
// untouched.
void EncodeUTF8(uint32_t cp, char (&out)[5])
{
  // At most three bytes, as the key press carries them; other characters are left out.
  if (cp < 0x80)
  {
    out[0] = static_cast<char>(cp);
  }
  else if (cp < 0x800)
  {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
  }
  else if (cp < 0x10000 && (cp < 0xD800 || cp > 0xDFFF))
  {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
  }
}

} // namespace

uint32_t KeysymToCodepoint(unsigned long keysym)
{
  if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF))
    return static_cast<uint32_t>(keysym); // Latin-1 keysyms are their characters
  // Unicode keysyms are 0x01000000 plus the code point, so 0x010020AC gives 0x20AC.
  if ((keysym & 0xFF000000UL) == 0x01000000UL)
    return static_cast<uint32_t>(keysym & 0x00FFFFFFUL);
  if (keysym >= XK_KP_0 && keysym <= XK_KP_9)
    return static_cast<uint32_t>('0' + (keysym - XK_KP_0));
  switch (keysym)
  {
    case XK_KP_Decimal: return '.';
    case XK_KP_Add: return '+';
    case XK_KP_Subtract: return '-';
    case XK_KP_Multiply: return '*';
    case XK_KP_Divide: return '/';
    case XK_KP_Equal: return '=';
    case XK_KP_Space: return ' ';
    case XK_Tab:
    case XK_KP_Tab: return '\t';
    case XK_Linefeed: return '\n';
    case XK_Return:
    case XK_KP_Enter: return '\r';
    case XK_Escape: return 0x1B;
    default: return 0;
  }
}

IKeyPress TranslateXKey(unsigned long keysym, unsigned int keycode, unsigned int state)
{
  IKeyPress key;
  key.S = (state & ShiftMask) != 0;
  key.C = (state & ControlMask) != 0;
  key.A = (state & Mod1Mask) != 0;

  const uint32_t cp = KeysymToCodepoint(keysym);
  // Control characters, Tab, Return and Escape included, get no text, only a key code below.
  if (cp >= 0x20 && cp != 0x7F)
    EncodeUTF8(cp, key.utf8);

  key.VK = SpecialKeyCode(keysym);
  if (key.VK != kVK_NONE)
    return key;
  if (cp == 0)
  {
    // A key with no named code and no character gets its keycode plus 1024, keeping it apart from
    // the character-based codes.
    key.VK = static_cast<int>(keycode) + 1024;
    return key;
  }
  // 'q' gives VK 'Q' (0x51), so the key code is the same with or without Shift.
  if (cp >= 'a' && cp <= 'z')
    key.VK = static_cast<int>(cp - 'a' + 'A');
  else if ((cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9'))
    key.VK = static_cast<int>(cp);
  else if (cp == '\t' || cp == '\n' || cp == '\r' || cp == 0x1B || cp == ' ')
    key.VK = static_cast<int>(cp);
  else
    key.S = false;
  // Other characters such as '!' keep kVK_NONE and drop Shift, since Shift is already expressed in
  // the character.
  return key;
}

} // namespace iplug::igraphics
