#include "X11Connection.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <map>
#include <mutex>

namespace iplug::igraphics {

namespace {

struct ConnectionState
{
  int errors = 0;
  bool dead = false;
};

/** Our open connections and the handlers ours replaced. Any thread: Xlib calls the
 *  handlers on whichever thread met the error, the host's threads included. */
struct Registry
{
  std::mutex mutex;
  std::map<Display*, ConnectionState> connections;
  XErrorHandler previousError = nullptr;
  XIOErrorHandler previousIOError = nullptr;
};

Registry& GetRegistry()
{
  static Registry registry;
  return registry;
}

int OnXError(Display* display, XErrorEvent* event)
{
  Registry& registry = GetRegistry();
  XErrorHandler previous;
  {
    std::lock_guard lock(registry.mutex);
    if (auto it = registry.connections.find(display); it != registry.connections.end())
    {
      it->second.errors++;
      return 0;
    }
    previous = registry.previousError;
  }
  return previous ? previous(display, event) : 0;
}

int OnXIOError(Display* display)
{
  Registry& registry = GetRegistry();
  XIOErrorHandler previous;
  {
    std::lock_guard lock(registry.mutex);
    if (auto it = registry.connections.find(display); it != registry.connections.end())
    {
      // Ours: the exit handler below ends only this editor.
      it->second.dead = true;
      return 0;
    }
    previous = registry.previousIOError;
  }
  return previous ? previous(display) : 0;
}

void OnXIOErrorExit(Display* display, void* /*userData*/)
{
  Registry& registry = GetRegistry();
  std::lock_guard lock(registry.mutex);
  if (auto it = registry.connections.find(display); it != registry.connections.end())
    it->second.dead = true;
}

/** With the registry's mutex held. */
void InstallHandlers(Registry& registry)
{
  registry.previousError = XSetErrorHandler(OnXError);
  registry.previousIOError = XSetIOErrorHandler(OnXIOError);
}

/** With the registry's mutex held. Handlers the host installed after ours stay. */
void RestoreHandlers(Registry& registry)
{
  if (XErrorHandler current = XSetErrorHandler(registry.previousError); current != OnXError)
    XSetErrorHandler(current);
  if (XIOErrorHandler current = XSetIOErrorHandler(registry.previousIOError); current != OnXIOError)
    XSetIOErrorHandler(current);
  registry.previousError = nullptr;
  registry.previousIOError = nullptr;
}

} // namespace

std::unique_ptr<X11Connection> X11Connection::Open()
{
  Registry& registry = GetRegistry();
  std::unique_lock lock(registry.mutex);
  // Installed before the connection exists, so that even its first request is covered.
  if (registry.connections.empty())
    InstallHandlers(registry);
  lock.unlock();

  Display* display = XOpenDisplay(nullptr);

  lock.lock();
  if (!display)
  {
    if (registry.connections.empty())
      RestoreHandlers(registry);
    return nullptr;
  }
  registry.connections[display] = ConnectionState{};
  lock.unlock();
  XSetIOErrorExitHandler(display, OnXIOErrorExit, nullptr);
  return std::unique_ptr<X11Connection>(new X11Connection(display));
}

X11Connection::~X11Connection()
{
  // After an I/O error libX11 must not be called for the connection again (its
  // display lock is not to be trusted): only the socket is closed, and the little
  // memory of the connection is left behind.
  if (IsDead())
    close(ConnectionNumber(mDisplay));
  else
    XCloseDisplay(mDisplay);
  Registry& registry = GetRegistry();
  std::lock_guard lock(registry.mutex);
  registry.connections.erase(mDisplay);
  if (registry.connections.empty())
    RestoreHandlers(registry);
}

bool X11Connection::IsDead() const
{
  Registry& registry = GetRegistry();
  std::lock_guard lock(registry.mutex);
  auto it = registry.connections.find(mDisplay);
  return it == registry.connections.end() || it->second.dead;
}

int X11Connection::TakeErrorCount()
{
  Registry& registry = GetRegistry();
  std::lock_guard lock(registry.mutex);
  auto it = registry.connections.find(mDisplay);
  if (it == registry.connections.end())
    return 0;
  const int errors = it->second.errors;
  it->second.errors = 0;
  return errors;
}

bool X11Connection::SyncFailed()
{
  if (IsDead())
    return true;
  XSync(mDisplay, False);
  return TakeErrorCount() > 0 || IsDead();
}

} // namespace iplug::igraphics
