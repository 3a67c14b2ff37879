// The editor opcodes on a real X display, as a Linux host uses them: the size asked
// before the window opens, the editor opened in a window of the host's and closed
// again many times while audio plays and parameters change on other threads, odd
// parent windows, and nothing left behind once the plug-in is unloaded.

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "Battery.h"
#include "CheckUtil.h"
#include "ValidatorHost.h"

namespace validate
{

namespace
{

constexpr int kEditorBlock = 256;

/** The number of child windows of a window; -1 when it cannot be asked. */
int ChildWindows(Display* display, Window window)
{
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, window, &root, &parent, &children, &count))
    return -1;
  if (children)
    XFree(children);
  return static_cast<int>(count);
}

/** Waits up to a second for the parent to have the given number of children: the
 *  plug-in's own connection may still be delivering its requests. */
int WaitForChildren(Display* display, Window parent, int expected)
{
  int count = ChildWindows(display, parent);
  for (int i = 0; i < 100 && count != expected; ++i)
  {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    count = ChildWindows(display, parent);
  }
  return count;
}

/** The names of the process's threads, for a report. */
std::string ThreadNames()
{
  std::string names;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error))
  {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    names += (names.empty() ? "" : ", ") + name;
  }
  return names;
}

/** Errors of the validator's own connection (a plug-in's window destroyed under a
 *  query) are not the plug-in's fault and must not end the run. */
int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

/** Notes and parameter changes on two threads of their own for as long as it lives. */
class BusyHost
{
public:
  BusyHost(Instance& plug, uint32_t seed)
  : mPlug(plug)
  {
    mPlug.Start(44100, kEditorBlock);
    mAudio = std::thread([this] { Play(); });
    mAutomation = std::thread([this, seed] { Automate(seed); });
  }
  ~BusyHost()
  {
    mRunning = false;
    mAudio.join();
    mAutomation.join();
  }
  int64_t NonFiniteSamples() const { return mNonFinite; }

private:
  void Play()
  {
    Channels out(static_cast<size_t>(mPlug.NumOutputs()), std::vector<float>(kEditorBlock));
    for (int block = 0; mRunning; ++block)
    {
      std::vector<VstMidiEvent> events;
      if (block % 40 == 0)
        events.push_back(MidiEvent(0, 0x90, static_cast<uint8_t>(48 + block / 40 % 24), 100));
      if (block % 40 == 30)
        events.push_back(MidiEvent(0, 0x80, static_cast<uint8_t>(48 + block / 40 % 24), 0));
      mPlug.ProcessBlock(events, out, kEditorBlock);
      mNonFinite += NonFinite(out);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  void Automate(uint32_t seed)
  {
    std::mt19937 rng(seed);
    AEffect* effect = mPlug.Effect();
    while (mRunning && effect->numParams > 0)
    {
      effect->setParameter(effect, static_cast<VstInt32>(rng() % effect->numParams),
                           std::uniform_real_distribution<float>(0.f, 1.f)(rng));
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  }

  Instance& mPlug;
  std::atomic<bool> mRunning{true};
  std::atomic<int64_t> mNonFinite{0};
  std::thread mAudio;
  std::thread mAutomation;
};

} // namespace

void CheckEditor(const Options& options, Report& report)
{
  Display* display = XOpenDisplay(nullptr);
  if (!display)
  {
    report.Skip("editor", "no X display (set DISPLAY, or run the validator under xvfb-run)");
    return;
  }
  XSetErrorHandler(IgnoreXErrors);
  // ThreadSanitizer's runtime starts a helper thread of its own at the first thread a
  // (forked) process creates and keeps it: one made and joined first puts it into
  // the count before the plug-in is loaded, not after.
  std::thread([] {}).join();
  const int threadsBefore = CountEntries("/proc/self/task");
  Library library(options.path);
  {
    Instance plug(library);
    if (!(plug.Effect()->flags & effFlagsHasEditor))
    {
      report.Skip("editor", "the plug-in has no editor");
      XCloseDisplay(display);
      return;
    }

    ERect* rect = nullptr;
    plug.Dispatch(effEditGetRect, 0, 0, &rect);
    const int width = rect ? rect->right - rect->left : 0;
    const int height = rect ? rect->bottom - rect->top : 0;
    report.Check("editor: size before opening", width > 0 && height > 0 && width < 8192 && height < 8192,
                 Format("effEditGetRect gives %d x %d", width, height));

    const Window root = DefaultRootWindow(display);
    const Window parent = XCreateSimpleWindow(display, root, 0, 0, std::max(width, 100), std::max(height, 100), 0, 0, 0);
    XMapWindow(display, parent);
    XSync(display, False);

    const int cycles = options.full ? 100 : 10;
    int failedOpens = 0, wrongTrees = 0;
    int64_t nonFinite = 0;
    {
      BusyHost host(plug, options.seed);
      for (int i = 0; i < cycles; ++i)
      {
        if (!plug.Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(parent)))
        {
          ++failedOpens;
          continue;
        }
        // Hosts call effEditIdle often, rarely or never: each pattern in turn.
        const int idles = (i % 3) * 10;
        for (int k = 0; k < idles; ++k)
        {
          plug.Dispatch(effEditIdle);
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        wrongTrees += WaitForChildren(display, parent, 1) != 1;
        plug.Dispatch(effEditClose);
        wrongTrees += WaitForChildren(display, parent, 0) != 0;
      }
      nonFinite = host.NonFiniteSamples();
    }
    report.Check("editor: open and close", failedOpens == 0 && wrongTrees == 0 && nonFinite == 0,
                 Format("%d times while notes play and parameters change: %d failed opens, %d times the host's "
                        "window did not hold exactly one child while open and none after closing, %lld samples "
                        "not finite",
                        cycles, failedOpens, wrongTrees, static_cast<long long>(nonFinite)));

    // A window id that no longer exists, and none at all.
    const Window gone = XCreateSimpleWindow(display, root, 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(display, gone);
    XSync(display, False);
    const VstIntPtr openedOnGone = plug.Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(gone));
    if (openedOnGone)
      plug.Dispatch(effEditClose);
    const VstIntPtr openedOnNull = plug.Dispatch(effEditOpen, 0, 0, nullptr);
    if (openedOnNull)
      plug.Dispatch(effEditClose);
    report.Check("editor: parents that are no windows", !openedOnGone && !openedOnNull,
                 Format("effEditOpen answers %lld for a destroyed window and %lld for none (0 expected)",
                        static_cast<long long>(openedOnGone), static_cast<long long>(openedOnNull)));
    plug.Dispatch(effEditIdle);
    plug.Dispatch(effEditClose);
    XDestroyWindow(display, parent);
    XSync(display, False);
  }
  library.Close();

  int threadsAfter = CountEntries("/proc/self/task");
  for (int i = 0; i < 250 && threadsAfter > threadsBefore; ++i)
  {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    threadsAfter = CountEntries("/proc/self/task");
  }
  report.Check("editor: unloaded", threadsAfter <= threadsBefore,
               Format("%d threads before loading, %d after closing and unloading (%s)", threadsBefore, threadsAfter,
                      ThreadNames().c_str()));
  XCloseDisplay(display);
}

} // namespace validate
