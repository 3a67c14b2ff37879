#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace iplug::igraphics {

/** A tree of menu items: every popup menu of the editor is built from one (the preset
 *  menu, the modulation menus, a list parameter's choices). This is the data only; how
 *  a menu is shown and how the choice comes back is the graphics context's business.
 *
 *  A menu owns its items and every item owns its submenu, so destroying a menu destroys
 *  the whole tree. Not thread-safe: a menu is built and read on the editor thread (the
 *  preset menu also in the plug-in's constructor). */
class IPopupMenu
{
public:
  class Item;

  /** Called with the chosen index and the chosen item when an item of this menu is chosen. */
  using SelectionFn = std::function<void(int chosenIdx, Item* item)>;

  /** Item flags, combined bit by bit. */
  enum EFlags
  {
    kNoFlags = 0,
    kDisabled = 1 << 0,  // shown greyed, cannot be chosen
    kTitle = 1 << 1,     // shown indented
    kChecked = 1 << 2,   // shown with a check mark
    kSeparator = 1 << 3, // shown as a separator line
  };

  /** Insertion positions other than an item index. */
  enum EIndex
  {
    kAppend = -1,
    kAlphabetical = -2, // before the first item whose text is not smaller, ignoring case
  };

  class Item
  {
  public:
    explicit Item(std::string text, int flags = kNoFlags, int tag = -1);
    Item(std::string text, std::unique_ptr<IPopupMenu> submenu);

    Item(const Item&) = delete;
    Item& operator=(const Item&) = delete;

    const char* GetText() const { return mText.c_str(); }
    void SetText(std::string text) { mText = std::move(text); }
    /** The submenu that this item opens instead of being chosen; null for a plain item. */
    IPopupMenu* GetSubmenu() const { return mSubmenu.get(); }
    bool GetIsSubmenu() const { return mSubmenu != nullptr; }

    int GetFlags() const { return mFlags; }
    void SetFlags(int flags) { mFlags = flags; }
    bool GetEnabled() const { return !(mFlags & kDisabled); }
    bool GetChecked() const { return (mFlags & kChecked) != 0; }
    bool GetIsTitle() const { return (mFlags & kTitle) != 0; }
    bool GetIsSeparator() const { return (mFlags & kSeparator) != 0; }
    void SetEnabled(bool enabled) { SetFlag(kDisabled, !enabled); }
    void SetChecked(bool checked) { SetFlag(kChecked, checked); }
    void SetTitle(bool title) { SetFlag(kTitle, title); }

    /** Free for the owner; -1 when none. */
    int GetTag() const { return mTag; }
    void SetTag(int tag) { mTag = tag; }

  private:
    friend class IPopupMenu;
    void SetFlag(int flag, bool on) { mFlags = on ? (mFlags | flag) : (mFlags & ~flag); }

    std::string mText;
    std::unique_ptr<IPopupMenu> mSubmenu;
    int mFlags = kNoFlags;
    int mTag = -1;
  };

  /** prefix: numbering shown before the item texts, 0 none, 1 "%1d: ", 2 "%02d: ",
   *  3 "%03d: " of the item's 1-based position. One plain item per text. */
  explicit IPopupMenu(std::string title = "", int prefix = 0, bool multiCheck = false,
                      std::initializer_list<const char*> items = {});
  IPopupMenu(std::string title, std::initializer_list<const char*> items, SelectionFn fn);

  IPopupMenu(const IPopupMenu&) = delete;
  IPopupMenu& operator=(const IPopupMenu&) = delete;

  // --- Building ---

  /** A plain item with the text and flags, inserted at index (see AddItem (item, index)). */
  Item* AddItem(const char* text, int index = kAppend, int flags = kNoFlags);
  /** An item that opens submenu. When this menu has a selection function, the submenu
   *  gets a copy of it in place of its own. */
  Item* AddItem(const char* text, std::unique_ptr<IPopupMenu> submenu, int index = kAppend);
  Item* AddItem(const char* text, int index, std::unique_ptr<IPopupMenu> submenu);
  /** Takes the item and inserts it: kAppend at the end; kAlphabetical by a binary search
   *  that compares texts ignoring case (strcasecmp) and inserts before the first item
   *  that is not smaller; any other index in 0..NItems() at that position, moving the
   *  later items back. An index beyond the end, or below kAlphabetical, appends.
   *  Returns the item. */
  Item* AddItem(std::unique_ptr<Item> item, int index);
  /** Deletes every item, with their submenus; the chosen index becomes -1. */
  void Clear();

  /** In this menu and, recursively, in its submenus: every item without a submenu is
   *  checked when its text equals text exactly, and unchecked otherwise. Items with a
   *  submenu are only descended into. */
  void CheckItemAlone(const char* text);

  // --- Reading ---

  int NItems() const { return static_cast<int>(mItems.size()); }
  /** The item at index, or null outside the list. */
  Item* GetItem(int index) const;
  /** The index of the first item with exactly that text, or -1. */
  int GetIndexOfItem(const char* text) const;
  const char* GetItemText(int index) const;

  int GetPrefix() const { return mPrefix; }
  bool GetMultiCheck() const { return mMultiCheck; }
  const char* GetRootTitle() const { return mTitle.c_str(); }
  void SetRootTitle(std::string title) { mTitle = std::move(title); }

  /** The index of the item the user chose in this menu, -1 when none. */
  int GetChosenItemIdx() const { return mChosenItemIdx; }
  void SetChosenItemIdx(int index) { mChosenItemIdx = index; }
  /** The item at the chosen index, or null. */
  Item* GetChosenItem() const { return GetItem(mChosenItemIdx); }

  const SelectionFn& GetFunction() const { return mSelectionFn; }
  void SetFunction(SelectionFn fn) { mSelectionFn = std::move(fn); }
  /** Calls the selection function, when there is one, with the chosen index and item. */
  void ExecFunction();

private:
  int mPrefix;
  int mChosenItemIdx = -1;
  bool mMultiCheck;
  std::vector<std::unique_ptr<Item>> mItems;
  SelectionFn mSelectionFn;
  std::string mTitle;
};

} // namespace iplug::igraphics
