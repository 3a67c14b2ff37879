#pragma once

#include <memory>

typedef struct _XDisplay Display;

namespace iplug::igraphics {

/** One X connection of the editor, opened on its user-interface thread and used only
 *  there.
 *
 *  Why one connection per open editor rather than one per process: the connection
 *  lives exactly as long as the editor window, so closing the editor leaves no X
 *  client behind, and an I/O error (the server going away) ends only the editor whose
 *  connection broke. The cost is one socket per open editor.
 *
 *  Xlib's error handlers are process-wide and belong to the host, which has
 *  connections of its own. While at least one of our connections is open we install
 *  handlers that deal with errors on our connections only and pass every other
 *  connection's errors on to the handlers they replaced; closing our last connection
 *  puts the replaced ones back (unless the host has installed others meanwhile, which
 *  then stay). A fatal I/O error on our connection marks it dead and, through the
 *  per-display exit handler of libX11 1.8, returns instead of ending the process.
 *
 *  libX11 1.8 initialises its thread support by itself before the first connection,
 *  so our connection on our own thread and the host's on its threads do not clash. */
class X11Connection
{
public:
  /** The display named by DISPLAY; null when there is none or it cannot be reached. */
  static std::unique_ptr<X11Connection> Open();
  ~X11Connection();

  X11Connection(const X11Connection&) = delete;
  X11Connection& operator=(const X11Connection&) = delete;

  Display* Get() const { return mDisplay; }
  /** The server went away: nothing may be sent on the connection any more. */
  bool IsDead() const;
  /** Waits for the server to answer everything sent so far and returns whether any of
   *  it failed with an X error since the last call; forgets those errors. */
  bool SyncFailed();
  /** The errors since the last call, forgotten; no round trip. */
  int TakeErrorCount();

private:
  explicit X11Connection(Display* display) : mDisplay(display) {}

  Display* mDisplay;
};

} // namespace iplug::igraphics
