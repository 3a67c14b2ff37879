/*
 * Keeps a one-line text field as UTF-8 bytes with a caret that is a byte index, and lets in only
 * complete, printable characters. Open resets the field and must come first, because Insert
 * refuses input while the field is closed. Insert and HandleKey then edit the text. Each inserted
 * character is tried on a copy and checked against the byte cap, the character filter and the
 * length limit. Two popup-menu helpers build an item's numbered label and choose an item.
 */
#include "ITextEntryField.h"

#include <cstdio>
#include <cstring>

#include "IPopupMenu.h"

namespace iplug::igraphics {

namespace {

/** The length of the UTF-8 sequence starting at s (at most n bytes available), or 0
 *  when it is not a valid, shortest-form character of U+0001..U+10FFFF without
 *  surrogates. Control characters are refused too: a one-line field holds none. */
size_t ValidCharLength(const unsigned char* s, size_t n)
{
  if (n == 0)
    return 0;
  const unsigned char c = s[0];
  if (c < 0x80)
    return c >= 0x20 && c != 0x7F ? 1 : 0;
  size_t len = 0;
  uint32_t cp = 0;
  if ((c & 0xE0) == 0xC0)
  {
    len = 2;
    cp = c & 0x1F;
  }
  else if ((c & 0xF0) == 0xE0)
  {
    len = 3;
    cp = c & 0x0F;
  }
  else if ((c & 0xF8) == 0xF0)
  {
    len = 4;
    cp = c & 0x07;
  }
  else
    return 0;
  if (n < len)
    return 0;
  for (size_t i = 1; i < len; i++)
  {
    if ((s[i] & 0xC0) != 0x80)
      return 0;
    // For example, 0xC3 0xA9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9, a valid two-byte
    // character.
    cp = (cp << 6) | (s[i] & 0x3F);
  }
  // This table holds the smallest code point each length may carry, and anything below it is
  // overlong, so 0xC0 0x80 decodes to 0 and is refused. The last test also refuses U+0080..U+009F.
  const uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || (cp >= 0x80 && cp < 0xA0))
    return 0;
  return len;
}

} // namespace

void ITextEntryField::Open(bool hasParam, IParam::EParamKind kind, int maxLength, const char* initial)
{
  mOpen = true;
  mFiltered = hasParam;
  switch (kind)
  {
    case IParam::kTypeBool:
    case IParam::kTypeInt:
    // Numeric kinds allow only digits and signs, and doubles add '.'. Every other kind gets an
    // empty set, which refuses all input once filtered.
    case IParam::kTypeEnum: mAllowed = "0123456789-+"; break;
    case IParam::kTypeDouble: mAllowed = "0123456789.-+"; break;
    default: mAllowed = ""; break;
  }
  // Without a parameter there is no length limit, because IsAcceptable checks mMaxLength only when
  // filtered.
  mMaxLength = hasParam ? std::max(maxLength, 0) : 0;
  mText.clear();
  mCaret = 0;
  // The initial text is shown as given, but only its valid characters.
  const auto* p = reinterpret_cast<const unsigned char*>(initial ? initial : "");
  size_t n = std::strlen(reinterpret_cast<const char*>(p));
  // Invalid bytes are dropped one at a time. Copying stops at the first character that would push
  // past kMaxBytes.
  while (n > 0 && mText.size() < kMaxBytes)
  {
    const size_t len = ValidCharLength(p, n);
    if (len == 0)
    {
      p++;
      n--;
      continue;
    }
    if (mText.size() + len > kMaxBytes)
      break;
    mText.append(reinterpret_cast<const char*>(p), len);
    p += len;
    n -= len;
  }
  mCaret = mText.size();
}

bool ITextEntryField::AcceptsChar(const std::string& ch) const
{
  if (!mFiltered)
    return true;
  // A filtered field accepts only single-byte characters found in mAllowed, and an empty mAllowed
  // refuses everything.
  return ch.size() == 1 && *mAllowed && std::strchr(mAllowed, ch[0]) != nullptr;
}

size_t ITextEntryField::CharCount(const std::string& text) const
{
  size_t count = 0;
  // Counts characters by counting the bytes that are not continuation bytes.
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80)
      count++;
  return count;
}

bool ITextEntryField::IsAcceptable(const std::string& text) const
{
  if (mFiltered && static_cast<int>(CharCount(text)) > mMaxLength)
    return false;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size();
  while (n > 0)
  {
    const size_t len = ValidCharLength(p, n);
    if (len == 0 || !AcceptsChar(std::string(reinterpret_cast<const char*>(p), len)))
      return false;
    p += len;
    n -= len;
  }
  return true;
}

int ITextEntryField::Insert(const char* utf8)
{
  if (!mOpen || !utf8)
    return 0;
  int taken = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(utf8);
  size_t n = std::strlen(utf8);
  while (n > 0)
  {
    size_t len = ValidCharLength(p, n);
    if (len == 0)
    {
      // Not a character: skip one byte and carry on with the rest.
      p++;
      n--;
      continue;
    }
    const std::string ch(reinterpret_cast<const char*>(p), len);
    p += len;
    n -= len;
    std::string candidate = mText;
    // Each character is tried on a copy at the caret. A rejected one is skipped and later ones
    // still get their chance, so pasting "1a2" into an int field with room gives "12".
    candidate.insert(mCaret, ch);
    if (candidate.size() > kMaxBytes || !IsAcceptable(candidate))
      continue;
    mText = std::move(candidate);
    mCaret += len;
    taken++;
  }
  return taken;
}

size_t ITextEntryField::PrevCharStart(size_t pos) const
{
  if (pos == 0)
    return 0;
  pos--;
  while (pos > 0 && (static_cast<unsigned char>(mText[pos]) & 0xC0) == 0x80)
    pos--;
  return pos;
}

size_t ITextEntryField::NextCharStart(size_t pos) const
{
  if (pos >= mText.size())
    return mText.size();
  pos++;
  while (pos < mText.size() && (static_cast<unsigned char>(mText[pos]) & 0xC0) == 0x80)
    pos++;
  return pos;
}

ITextEntryField::EResult ITextEntryField::HandleKey(const IKeyPress& key)
{
  switch (key.VK)
  {
    case kVK_RETURN:
    case kVK_NUMPAD_ENTER: return EResult::Committed;
    case kVK_ESCAPE: return EResult::Cancelled;
    case kVK_BACK:
    {
      // At the start of the text nothing is erased; otherwise the whole character before the caret
      // is removed.
      const size_t start = PrevCharStart(mCaret);
      mText.erase(start, mCaret - start);
      mCaret = start;
      return EResult::Edited;
    }
    case kVK_DELETE:
      // At the end of the text NextCharStart returns the caret itself, so nothing is erased.
      mText.erase(mCaret, NextCharStart(mCaret) - mCaret);
      return EResult::Edited;
    case kVK_LEFT: mCaret = PrevCharStart(mCaret); return EResult::Edited;
    case kVK_RIGHT: mCaret = NextCharStart(mCaret); return EResult::Edited;
    case kVK_HOME: mCaret = 0; return EResult::Edited;
    case kVK_END: mCaret = mText.size(); return EResult::Edited;
    default:
      // Typed characters go in only when Ctrl and Alt are up. Movement and edit keys report Edited
      // even when nothing changed.
      if (!key.C && !key.A && key.utf8[0])
        Insert(key.utf8);
      return EResult::Edited;
  }
}

std::string MenuItemLabel(const IPopupMenu& menu, int itemIdx)
{
  const IPopupMenu::Item* pItem = menu.GetItem(itemIdx);
  if (!pItem)
    return "";
  // Prefix styles 1 to 3 number items from 1 with at least 1, 2 or 3 digits, so style 2 with item
  // 4 gives "05: ". Any other style adds nothing.
  char prefix[16] = "";
  const int n = itemIdx + 1;
  switch (menu.GetPrefix())
  {
    case 1: std::snprintf(prefix, sizeof(prefix), "%1d: ", n); break;
    case 2: std::snprintf(prefix, sizeof(prefix), "%02d: ", n); break;
    case 3: std::snprintf(prefix, sizeof(prefix), "%03d: ", n); break;
    default: break;
  }
  return std::string(prefix) + pItem->GetText();
}

IPopupMenu* ChooseMenuItem(IPopupMenu& menu, int itemIdx)
{
  const IPopupMenu::Item* pItem = menu.GetItem(itemIdx);
  // Disabled items, separators and submenu entries are not chosen. Otherwise the chosen index is
  // set before the menu's function runs, and the menu is returned.
  if (!pItem || !pItem->GetEnabled() || pItem->GetIsSeparator() || pItem->GetIsSubmenu())
    return nullptr;
  menu.SetChosenItemIdx(itemIdx);
  menu.ExecFunction();
  return &menu;
}

} // namespace iplug::igraphics
