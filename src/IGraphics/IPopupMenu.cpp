/*
 * Builds and queries the item list of a popup menu. The constructors fill it with plain items, and
 * every AddItem overload ends in the one that takes an owned Item and picks its position; the
 * other functions read items by index or text. A selection function present when a submenu is
 * added is copied into that submenu, so choosing at that level calls a copy of the same function.
 * ExecFunction reports the chosen index stored in the menu, and Clear resets that index to -1.
 */
#include "IPopupMenu.h"

#include <cstring>
#include <strings.h>

namespace iplug::igraphics {

IPopupMenu::Item::Item(std::string text, int flags, int tag)
: mText(std::move(text))
, mFlags(flags)
, mTag(tag)
{
}

IPopupMenu::Item::Item(std::string text, std::unique_ptr<IPopupMenu> submenu)
: mText(std::move(text))
, mSubmenu(std::move(submenu))
{
}

IPopupMenu::IPopupMenu(std::string title, int prefix, bool multiCheck, std::initializer_list<const char*> items)
: mPrefix(prefix)
, mMultiCheck(multiCheck)
, mTitle(std::move(title))
{
  for (const char* text : items)
    AddItem(text);
}

// Delegates to the main constructor, so the plain items are added before mSelectionFn is set.
IPopupMenu::IPopupMenu(std::string title, std::initializer_list<const char*> items, SelectionFn fn)
: IPopupMenu(std::move(title), 0, false, items)
{
  mSelectionFn = std::move(fn);
}

IPopupMenu::Item* IPopupMenu::AddItem(const char* text, int index, int flags)
{
  return AddItem(std::make_unique<Item>(text ? text : "", flags), index);
}

IPopupMenu::Item* IPopupMenu::AddItem(const char* text, std::unique_ptr<IPopupMenu> submenu, int index)
{
  // Replaces any function the submenu already had, and only when this menu has one at that moment;
  // a function set later reaches no submenu.
  if (submenu && mSelectionFn)
    submenu->mSelectionFn = mSelectionFn;
  return AddItem(std::make_unique<Item>(text ? text : "", std::move(submenu)), index);
}

IPopupMenu::Item* IPopupMenu::AddItem(const char* text, int index, std::unique_ptr<IPopupMenu> submenu)
{
  return AddItem(text, std::move(submenu), index);
}

IPopupMenu::Item* IPopupMenu::AddItem(std::unique_ptr<Item> item, int index)
{
  if (!item)
    return nullptr;
  Item* added = item.get();
  size_t pos = mItems.size();
  if (index == kAlphabetical)
  {
    // Lower bound: the first item whose text is not smaller than the new one.
    size_t lo = 0;
    size_t hi = mItems.size();
    while (lo < hi)
    {
      // With items "apple" and "Cherry" and new item "banana": mid 1 ("Cherry" not smaller) sets
      // hi to 1, mid 0 ("apple" smaller) sets lo to 1, so the item goes in at 1. An equal text
      // goes before the existing one.
      const size_t mid = lo + (hi - lo) / 2;
      if (strcasecmp(mItems[mid]->GetText(), added->GetText()) < 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    pos = lo;
  }
  else if (index >= 0 && static_cast<size_t>(index) < mItems.size())
    pos = static_cast<size_t>(index);
  mItems.insert(mItems.begin() + static_cast<std::ptrdiff_t>(pos), std::move(item));
  return added;
}

void IPopupMenu::Clear()
{
  mItems.clear();
  mChosenItemIdx = -1;
}

void IPopupMenu::CheckItemAlone(const char* text)
{
  const char* wanted = text ? text : "";
  for (const auto& item : mItems)
  {
    // Items that open a submenu are never checked or unchecked themselves; only the submenu's
    // contents are.
    if (item->mSubmenu)
      item->mSubmenu->CheckItemAlone(wanted);
    else
      item->SetChecked(std::strcmp(item->GetText(), wanted) == 0);
  }
}

IPopupMenu::Item* IPopupMenu::GetItem(int index) const
{
  return index >= 0 && index < NItems() ? mItems[static_cast<size_t>(index)].get() : nullptr;
}

int IPopupMenu::GetIndexOfItem(const char* text) const
{
  if (!text)
    return -1;
  for (int i = 0; i < NItems(); ++i)
  {
    if (std::strcmp(mItems[static_cast<size_t>(i)]->GetText(), text) == 0)
      return i;
  }
  return -1;
}

const char* IPopupMenu::GetItemText(int index) const
{
  const Item* item = GetItem(index);
  return item ? item->GetText() : "";
}

void IPopupMenu::ExecFunction()
{
  // Passes mChosenItemIdx as stored; with nothing chosen, that is -1 and a null item.
  if (mSelectionFn)
    mSelectionFn(mChosenItemIdx, GetChosenItem());
}

} // namespace iplug::igraphics
