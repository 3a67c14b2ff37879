#pragma once

#include "IGraphicsStructs.h"

namespace iplug::igraphics {

/** The key press an X key event makes: the virtual key code (the Windows numbers) and
 *  the typed character from the event's keysym (as XLookupString gives it, Shift and
 *  Caps Lock applied), with Shift, Control and Alt from its modifier state.
 *
 *  Keypad keys, function keys, the editing and arrow keys have codes of their own;
 *  any other key takes its character as the code: letters in upper case, digits, Tab,
 *  Line Feed, Return, Escape and Space. A key with another character has no code and
 *  no Shift flag; a key without a character (a modifier, for example) gets its X key
 *  code + 1024. */
IKeyPress TranslateXKey(unsigned long keysym, unsigned int keycode, unsigned int state);

/** The Unicode character of a keysym; 0 when it has none. */
uint32_t KeysymToCodepoint(unsigned long keysym);

} // namespace iplug::igraphics
