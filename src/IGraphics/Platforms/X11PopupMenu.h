#pragma once

#include <vector>

#include "IPopupMenu.h"

typedef struct _XDisplay Display;
typedef union _XEvent XEvent;
typedef struct _cairo_surface cairo_surface_t;

namespace iplug::igraphics {

/** An open popup menu of the X11 host: one override-redirect window per open level
 *  (the menu and the submenus opened from it), drawn with cairo, with the pointer and
 *  the keyboard grabbed while it is open (as every X menu does; nothing else of ours
 *  grabs). Items show their numbering, check marks, indentation, separators, disabled
 *  state and submenu arrows. The pointer highlights and opens submenus, a press on an
 *  item chooses it, a press outside every level dismisses the menu; Up and Down move,
 *  Right and Return open a submenu, Left closes one, Return chooses, Escape dismisses.
 *
 *  It does not block: the window host passes it its display's events until it says
 *  the menu is over, and then delivers the result. User-interface thread only. */
class X11PopupMenu
{
public:
  enum class EOutcome
  {
    NotMine, // the event was not about the menu
    Open,    // handled, the menu stays open
    Done,    // chosen or dismissed: see Chosen
  };

  /** visual: the Visual* of the editor's windows; scale: pixels per unit. */
  X11PopupMenu(Display* display, void* visual, float scale);
  ~X11PopupMenu();

  X11PopupMenu(const X11PopupMenu&) = delete;
  X11PopupMenu& operator=(const X11PopupMenu&) = delete;

  /** Shows the menu with its top left at (rootX, rootY) on the screen; false when it
   *  cannot be shown (empty, or the grab was refused). The pointer and the keyboard
   *  are grabbed on owner (the editor's window) before the menu is mapped, so that
   *  keys pressed as soon as it shows reach it. */
  bool Open(IPopupMenu& menu, int rootX, int rootY, unsigned long owner);
  EOutcome HandleEvent(XEvent& event);
  /** After Done: the menu or submenu whose item was chosen (its chosen index set and
   *  its selection function run), or null when the menu was dismissed. */
  IPopupMenu* Chosen() const { return mChosen; }

private:
  struct Level
  {
    IPopupMenu* menu = nullptr;
    unsigned long window = 0;
    cairo_surface_t* surface = nullptr;
    int x = 0, y = 0, w = 0, h = 0; // root pixels
    std::vector<int> tops;          // each item's top, window pixels; one more for the end
    int highlighted = -1;
  };

  bool OpenLevel(IPopupMenu& menu, int rootX, int rootY);
  /** Pointer and keyboard, events for our own windows reported to them. */
  bool Grab(unsigned long window);
  void CloseLevelsFrom(size_t level);
  void Draw(const Level& level);
  /** The level and item under a screen point; false when it is over none. */
  bool HitTest(int rootX, int rootY, size_t& level, int& item) const;
  void Highlight(size_t level, int item);
  /** Opens the highlighted item's submenu, if it has one. */
  bool OpenSubmenu(size_t level);
  /** Chooses the item: Done when it could be chosen. */
  EOutcome Choose(size_t level, int item);
  EOutcome OnKey(XEvent& event);
  bool Selectable(const IPopupMenu& menu, int item) const;

  Display* mDisplay;
  void* mVisual;
  float mScale;
  std::vector<Level> mLevels;
  IPopupMenu* mChosen = nullptr;
  bool mGrabbed = false;
};

} // namespace iplug::igraphics
