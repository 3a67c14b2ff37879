/*
 * Shows an IPopupMenu as a stack of override-redirect X windows, one per open level, and drives it
 * from the events the host passes to HandleEvent. OpenLevel measures the items with cairo, clamps
 * the window onto the screen, then creates, maps and draws it and pushes a Level. CloseLevelsFrom
 * pops levels off the top, so mLevels runs from the root menu to the deepest open submenu. Pointer
 * motion and keys change a level's highlighted index through Highlight, which closes every deeper
 * level before redrawing; OpenSubmenu pushes the next level beside the highlighted item. A choice
 * or a dismissal ends in Done, with mChosen set to the chosen menu or to null.
 */
#include "X11PopupMenu.h"

#include "ITextEntryField.h"
#include "X11ImagePainter.h"
// X11's headers after the framework's: they define None, which the framework uses as a name.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace iplug::igraphics {

namespace {

// Sizes in units; the menu scales with the editor.
constexpr float kItemHeight = 20.f;
// Separators take this height instead of kItemHeight. Every size here is multiplied by mScale, so
// at scale 1.5 an item is 30 pixels tall and a separator 12.
constexpr float kSeparatorHeight = 8.f;
constexpr float kFontSize = 13.f;
// Left margin kept for the check mark: labels start after it, and the tick is centred in it.
constexpr float kCheckColumn = 20.f;
constexpr float kIndent = 12.f;
// Right margin for the submenu arrow; OpenLevel adds both columns to the widest label.
constexpr float kArrowColumn = 18.f;
constexpr float kMinWidth = 80.f;

// Measuring and drawing both call this, so labels are measured with the same face and size they
// are drawn in.
void SetFont(cairo_t* cr, float scale)
{
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, kFontSize * scale);
}

} // namespace

// The scale is floored at 0.1, so a zero or negative scale cannot produce empty or negative window
// sizes.
X11PopupMenu::X11PopupMenu(Display* display, void* visual, float scale)
: mDisplay(display), mVisual(visual), mScale(std::max(scale, 0.1f))
{
}

// Every level's surface and window is destroyed first; the grab is released only if Open obtained
// one.
X11PopupMenu::~X11PopupMenu()
{
  CloseLevelsFrom(0);
  if (mGrabbed)
  {
    XUngrabPointer(mDisplay, CurrentTime);
    XUngrabKeyboard(mDisplay, CurrentTime);
    XFlush(mDisplay);
  }
}

bool X11PopupMenu::Open(IPopupMenu& menu, int rootX, int rootY, unsigned long owner)
{
  if (menu.NItems() == 0)
    return false;
  // Grabbed before the menu can be seen: mapped first, keys pressed the moment it
  // shows could still go to the window that has the focus. A grab needs a viewable
  // window: without one (a hidden editor) the menu's own window takes it once mapped.
  mGrabbed = Grab(owner);
  if (!OpenLevel(menu, rootX, rootY))
    return false;
  if (!mGrabbed)
    mGrabbed = Grab(mLevels[0].window);
  // When both grabs fail, the level stays mapped and false is returned; the destructor still
  // removes its window.
  return mGrabbed;
}

// Pointer first, then keyboard. If the keyboard grab fails, the pointer grab is undone, so Grab
// never leaves only one of them held. With owner_events True, events over the menu's own windows
// go to those windows.
bool X11PopupMenu::Grab(unsigned long window)
{
  const unsigned int mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
  if (XGrabPointer(mDisplay, window, True, mask, GrabModeAsync, GrabModeAsync, None, None, CurrentTime) !=
      GrabSuccess)
    return false;
  if (XGrabKeyboard(mDisplay, window, True, GrabModeAsync, GrabModeAsync, CurrentTime) != GrabSuccess)
  {
    XUngrabPointer(mDisplay, CurrentTime);
    return false;
  }
  return true;
}

bool X11PopupMenu::OpenLevel(IPopupMenu& menu, int rootX, int rootY)
{
  Level level;
  level.menu = &menu;

  // Measure: the widest label decides the width.
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(scratch);
  SetFont(cr, mScale);
  double widest = 0.0;
  // There is a 2-unit margin above the first item. tops holds each item's top plus one final end
  // entry, so item i spans tops[i] up to tops[i+1].
  int y = static_cast<int>(std::lround(2.f * mScale));
  for (int i = 0; i < menu.NItems(); i++)
  {
    const IPopupMenu::Item* item = menu.GetItem(i);
    level.tops.push_back(y);
    // An item flagged both separator and submenu counts as a submenu here, in Draw and in
    // Selectable.
    const bool separator = item->GetIsSeparator() && !item->GetIsSubmenu();
    y += static_cast<int>(std::lround((separator ? kSeparatorHeight : kItemHeight) * mScale));
    cairo_text_extents_t extents{};
    cairo_text_extents(cr, MenuItemLabel(menu, i).c_str(), &extents);
    // Title items are drawn indented, so the indent counts toward the width.
    const double indent = (item->GetFlags() & IPopupMenu::kTitle) ? kIndent * mScale : 0.0;
    widest = std::max(widest, extents.x_advance + indent);
  }
  level.tops.push_back(y);
  cairo_destroy(cr);
  cairo_surface_destroy(scratch);
  // Width is the widest label plus both columns, but never below kMinWidth. At scale 1, a
  // 100-pixel label gives 100 + 20 + 18 = 138.
  level.w = static_cast<int>(std::ceil(std::max(widest + static_cast<double>((kCheckColumn + kArrowColumn) * mScale), static_cast<double>(kMinWidth * mScale))));
  level.h = y + static_cast<int>(std::lround(2.f * mScale));

  // On the screen, wholly.
  const int screenW = DisplayWidth(mDisplay, DefaultScreen(mDisplay));
  const int screenH = DisplayHeight(mDisplay, DefaultScreen(mDisplay));
  // Keeps the window wholly on the default screen. When the menu is larger than the screen, the
  // max with 0 pins it to the left or top edge.
  level.x = std::clamp(rootX, 0, std::max(screenW - level.w, 0));
  level.y = std::clamp(rootY, 0, std::max(screenH - level.h, 0));

  XSetWindowAttributes attributes{};
  // override_redirect keeps the window manager from placing or decorating the window; save_under
  // asks the server to keep what the menu covers.
  attributes.override_redirect = True;
  attributes.save_under = True;
  attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask;
  attributes.border_pixel = 0;
  level.window = XCreateWindow(mDisplay, DefaultRootWindow(mDisplay), level.x, level.y,
                               static_cast<unsigned>(level.w), static_cast<unsigned>(level.h), 0, CopyFromParent,
                               InputOutput, CopyFromParent,
                               CWOverrideRedirect | CWSaveUnder | CWEventMask | CWBorderPixel, &attributes);
  level.surface = cairo_xlib_surface_create(mDisplay, level.window, DefaultVisual(mDisplay, DefaultScreen(mDisplay)),
                                            level.w, level.h);
  XMapRaised(mDisplay, level.window);
  // Waits until the server has created and mapped the window, so that the grab Open may take on
  // it, and the first drawing, act on a mapped window.
  XSync(mDisplay, False);
  mLevels.push_back(level);
  Draw(mLevels.back());
  return true;
}

// Pops from the top until only level entries remain: CloseLevelsFrom(0) removes all of them, and
// an index at or past the size removes nothing.
void X11PopupMenu::CloseLevelsFrom(size_t level)
{
  while (mLevels.size() > level)
  {
    Level& last = mLevels.back();
    cairo_surface_destroy(last.surface);
    XDestroyWindow(mDisplay, last.window);
    mLevels.pop_back();
  }
  XFlush(mDisplay);
}

// A null item is never selectable, and neither is a disabled item or a plain separator.
bool X11PopupMenu::Selectable(const IPopupMenu& menu, int item) const
{
  const IPopupMenu::Item* pItem = menu.GetItem(item);
  return pItem && pItem->GetEnabled() && (pItem->GetIsSubmenu() || !pItem->GetIsSeparator());
}

// Repaints the whole level each time: the background, a 1-pixel border, then each item inside its
// tops band.
void X11PopupMenu::Draw(const Level& level)
{
  X11ImagePainter painter(level.surface, level.w, level.h);
  cairo_t* cr = painter.Context();
  cairo_set_source_rgb(cr, 0.96, 0.96, 0.96);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0.55, 0.55, 0.55);
  cairo_set_line_width(cr, 1.0);
  // The half-pixel offsets put the 1-pixel line on pixel centres, so it covers exactly one row and
  // column.
  cairo_rectangle(cr, 0.5, 0.5, level.w - 1.0, level.h - 1.0);
  cairo_stroke(cr);
  SetFont(cr, mScale);
  cairo_font_extents_t font{};
  cairo_font_extents(cr, &font);

  const IPopupMenu& menu = *level.menu;
  for (int i = 0; i < menu.NItems(); i++)
  {
    const IPopupMenu::Item* item = menu.GetItem(i);
    const double top = level.tops[static_cast<size_t>(i)];
    const double height = level.tops[static_cast<size_t>(i) + 1] - top;
    if (item->GetIsSeparator() && !item->GetIsSubmenu())
    {
      cairo_set_source_rgb(cr, 0.75, 0.75, 0.75);
      cairo_move_to(cr, 4.0 * mScale, std::floor(top + height / 2.0) + 0.5);
      cairo_line_to(cr, level.w - 4.0 * mScale, std::floor(top + height / 2.0) + 0.5);
      cairo_stroke(cr);
      continue;
    }
    // A highlighted index that is not selectable is drawn as plain.
    const bool highlighted = i == level.highlighted && Selectable(menu, i);
    if (highlighted)
    {
      cairo_set_source_rgb(cr, 0.2, 0.45, 0.85);
      cairo_rectangle(cr, 1.0, top, level.w - 2.0, height);
      cairo_fill(cr);
    }
    if (!item->GetEnabled())
      cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
    else if (highlighted)
      cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
    else
      cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    // Centres the font's ascent-plus-descent box in the row. For height 20, ascent 12 and descent
    // 3, the baseline is top + 2.5 + 12 = top + 14.5.
    const double baseline = top + (height - (font.ascent + font.descent)) / 2.0 + font.ascent;
    if (item->GetChecked())
    {
      const double cx = kCheckColumn * mScale / 2.0, cy = top + height / 2.0, s = 4.0 * mScale;
      cairo_move_to(cr, cx - s, cy);
      cairo_line_to(cr, cx - s / 3.0, cy + s * 0.7);
      cairo_line_to(cr, cx + s, cy - s * 0.8);
      cairo_set_line_width(cr, 1.5 * mScale);
      cairo_stroke(cr);
    }
    const double indent = (item->GetFlags() & IPopupMenu::kTitle) ? kIndent * mScale : 0.0;
    cairo_move_to(cr, kCheckColumn * mScale + indent, baseline);
    cairo_show_text(cr, MenuItemLabel(menu, i).c_str());
    if (item->GetIsSubmenu())
    {
      const double ax = level.w - kArrowColumn * mScale / 2.0, ay = top + height / 2.0, s = 3.5 * mScale;
      cairo_move_to(cr, ax - s / 2.0, ay - s);
      cairo_line_to(cr, ax + s / 2.0, ay);
      cairo_line_to(cr, ax - s / 2.0, ay + s);
      cairo_close_path(cr);
      cairo_fill(cr);
    }
  }
  painter.CopyToWindow();
  XFlush(mDisplay);
}

// Searches from the deepest level upward, so where a submenu overlaps its parent, the submenu
// wins. A point inside a level but in its top or bottom margin returns true with item -1.
bool X11PopupMenu::HitTest(int rootX, int rootY, size_t& level, int& item) const
{
  for (size_t l = mLevels.size(); l-- > 0;)
  {
    const Level& candidate = mLevels[l];
    const int x = rootX - candidate.x, y = rootY - candidate.y;
    if (x < 0 || y < 0 || x >= candidate.w || y >= candidate.h)
      continue;
    level = l;
    item = -1;
    for (size_t i = 0; i + 1 < candidate.tops.size(); i++)
      if (y >= candidate.tops[i] && y < candidate.tops[i + 1])
        item = static_cast<int>(i);
    return true;
  }
  return false;
}

// An unchanged highlight returns early, so repeated motion over one item neither redraws nor
// closes its open submenu. Any change closes every deeper level first.
void X11PopupMenu::Highlight(size_t level, int item)
{
  Level& target = mLevels[level];
  if (target.highlighted == item)
    return;
  CloseLevelsFrom(level + 1);
  target.highlighted = item;
  Draw(target);
}

bool X11PopupMenu::OpenSubmenu(size_t level)
{
  Level& parent = mLevels[level];
  const IPopupMenu::Item* item = parent.menu->GetItem(parent.highlighted);
  if (!item || !item->GetIsSubmenu() || !item->GetEnabled() || item->GetSubmenu()->NItems() == 0)
    return false;
  // A deeper level that is already open belongs to this highlighted item, because Highlight closes
  // deeper levels whenever the highlight changes; true means a submenu is open.
  if (mLevels.size() > level + 1)
    return true;
  // The submenu overlaps the parent's right edge by 2 pixels and lines up with the item's top;
  // OpenLevel then clamps it onto the screen.
  return OpenLevel(*item->GetSubmenu(), parent.x + parent.w - 2,
                   parent.y + parent.tops[static_cast<size_t>(parent.highlighted)]);
}

X11PopupMenu::EOutcome X11PopupMenu::Choose(size_t level, int item)
{
  // When ChooseMenuItem gives no menu, the menu stays open rather than being dismissed.
  if (IPopupMenu* chosen = ChooseMenuItem(*mLevels[level].menu, item))
  {
    mChosen = chosen;
    return EOutcome::Done;
  }
  return EOutcome::Open;
}

X11PopupMenu::EOutcome X11PopupMenu::OnKey(XEvent& event)
{
  // Index 0 takes the unshifted keysym, so Shift+Down still moves. Keys act only on the deepest
  // open level.
  const KeySym keysym = XLookupKeysym(&event.xkey, 0);
  const size_t deepest = mLevels.size() - 1;
  Level& level = mLevels[deepest];
  const int n = level.menu->NItems();
  auto step = [&](int direction) {
    int item = level.highlighted;
    for (int tries = 0; tries < n; tries++)
    {
      // Wraps around. With nothing highlighted, Down starts at 0 and Up at n-1; otherwise the step
      // is taken mod n, e.g. n=5, item 4, Down gives 0. After n tries with nothing selectable, the
      // highlight is left as it was.
      item = item < 0 ? (direction > 0 ? 0 : n - 1) : (item + direction + n) % n;
      if (Selectable(*level.menu, item))
      {
        Highlight(deepest, item);
        return;
      }
    }
  };
  switch (keysym)
  {
    case XK_Down: step(1); return EOutcome::Open;
    case XK_Up: step(-1); return EOutcome::Open;
    case XK_Right:
      if (OpenSubmenu(deepest) && mLevels.size() > deepest + 1)
        Highlight(deepest + 1, -1);
      return EOutcome::Open;
    case XK_Left:
      // Left never closes the root level.
      if (deepest > 0)
        CloseLevelsFrom(deepest);
      return EOutcome::Open;
    case XK_Return:
    case XK_KP_Enter:
      // Return with nothing highlighted does nothing. On a submenu item, it opens the submenu
      // instead of choosing.
      if (level.highlighted < 0)
        return EOutcome::Open;
      if (OpenSubmenu(deepest))
        return EOutcome::Open;
      return Choose(deepest, level.highlighted);
    case XK_Escape: mChosen = nullptr; return EOutcome::Done;
    default: return EOutcome::Open;
  }
}

X11PopupMenu::EOutcome X11PopupMenu::HandleEvent(XEvent& event)
{
  if (mLevels.empty())
    return EOutcome::NotMine;
  // Only Expose uses this test; pointer and key events arrive through the grab, wherever they
  // happen.
  const bool ours = std::any_of(mLevels.begin(), mLevels.end(),
                                [&](const Level& level) { return level.window == event.xany.window; });
  size_t level = 0;
  int item = -1;
  switch (event.type)
  {
    case Expose:
      for (const Level& l : mLevels)
        if (l.window == event.xany.window)
          Draw(l);
      // An Expose for any other window is NotMine, so the host still repaints its own windows.
      return ours ? EOutcome::Open : EOutcome::NotMine;
    case MotionNotify:
      // Root coordinates let HitTest work whichever window received the event. Over a level, the
      // selectable item under the pointer (or nothing) is highlighted and its submenu opened.
      if (HitTest(event.xmotion.x_root, event.xmotion.y_root, level, item))
      {
        Highlight(level, Selectable(*mLevels[level].menu, item) ? item : -1);
        OpenSubmenu(level);
      }
      return EOutcome::Open;
    case ButtonPress:
      if (!HitTest(event.xbutton.x_root, event.xbutton.y_root, level, item))
      {
        mChosen = nullptr; // a press outside the menu dismisses it
        return EOutcome::Done;
      }
      // A press on a disabled item, a separator or a margin keeps the menu open and changes
      // nothing.
      if (item >= 0 && Selectable(*mLevels[level].menu, item))
      {
        Highlight(level, item);
        if (OpenSubmenu(level))
          return EOutcome::Open;
        return Choose(level, item);
      }
      return EOutcome::Open;
    // Releases are consumed without acting, so only a press chooses.
    case ButtonRelease: return EOutcome::Open;
    case KeyPress: return OnKey(event);
    case KeyRelease: return EOutcome::Open;
    default: return EOutcome::NotMine;
  }
}

} // namespace iplug::igraphics
