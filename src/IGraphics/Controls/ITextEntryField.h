#pragma once

#include <string>

#include "IGraphicsStructs.h"
#include "IPlugParameter.h"

namespace iplug::igraphics {

class IPopupMenu;

/** The open one-line text field of a window host, without its drawing: the text, the
 *  caret, the characters a parameter accepts and the length limit. Window hosts feed it
 *  keys and typed text and draw it; the X11 host and the headless host share it.
 *  User-interface thread only. */
class ITextEntryField
{
public:
  /** What a key did to the field. */
  enum class EResult
  {
    Edited,    // the text or the caret changed, or nothing happened
    Committed, // Return or keypad Enter: deliver the text
    Cancelled, // Escape: close without delivering
  };

  /** Texts longer than this are never kept, whatever the field's own limit. */
  static constexpr int kMaxBytes = 1024;

  /** Opens the field. A parameter kind filters what may be typed (bool, int and enum:
   *  "0123456789-+"; double: also "."; none: nothing) and maxLength limits the characters;
   *  without a parameter (hasParam false) there is no filter and no limit of its own. */
  void Open(bool hasParam, IParam::EParamKind kind, int maxLength, const char* initial);
  void Close() { mOpen = false; }
  bool IsOpen() const { return mOpen; }

  const std::string& GetText() const { return mText; }
  /** The caret as a byte offset into the text. */
  int GetCaret() const { return static_cast<int>(mCaret); }

  /** Inserts valid UTF-8 at the caret, one character at a time: each is refused when the
   *  filter or the length limit says so. Returns the number of characters taken. */
  int Insert(const char* utf8);
  /** Editing keys: Backspace, Delete, arrows, Home, End; Return commits, Escape cancels;
   *  any other key inserts its character. */
  EResult HandleKey(const IKeyPress& key);

  /** Whether a partial text is acceptable as a whole: every character passes the filter
   *  and the length is within the limit. */
  bool IsAcceptable(const std::string& text) const;

private:
  bool AcceptsChar(const std::string& ch) const;
  size_t CharCount(const std::string& text) const;
  size_t PrevCharStart(size_t pos) const;
  size_t NextCharStart(size_t pos) const;

  std::string mText;
  size_t mCaret = 0;
  bool mOpen = false;
  bool mFiltered = false;
  const char* mAllowed = "";
  int mMaxLength = 0;
};

/** The text a menu shows for an item: its text behind the menu's numbering. */
std::string MenuItemLabel(const IPopupMenu& menu, int itemIdx);

/** The user chose item itemIdx of menu (a root or a submenu): when it can be chosen (it
 *  exists, is enabled, is no separator and opens no submenu), sets the menu's chosen
 *  index, runs its selection function and returns the menu; otherwise null and nothing
 *  changes. */
IPopupMenu* ChooseMenuItem(IPopupMenu& menu, int itemIdx);

} // namespace iplug::igraphics
