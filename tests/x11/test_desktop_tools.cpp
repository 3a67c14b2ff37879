// How the editor uses the desktop's programs: the file dialogs' command lines and
// xdg-open started detached from the host. No X server.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "IPlugUIThread.h"
#include "X11Dialogs.h"

namespace {

using namespace iplug;
using namespace iplug::igraphics;

TEST(X11Dialogs, SaveDialogsLeaveTheReplaceQuestionToTheCaller)
{
  using Command = std::vector<std::string>;
  struct Case
  {
    const char* tool;
    EFileAction action;
    const char* extensions;
    Command command;
  };
  const Case cases[] = {
    {"zenity", EFileAction::Save, "orvopreset",
     {"zenity", "--file-selection", "--filename", "/p/New.orvopreset", "--save", "--file-filter", "*.orvopreset"}},
    {"zenity", EFileAction::Open, "a  b",
     {"zenity", "--file-selection", "--filename", "/p/New.orvopreset", "--file-filter", "*.a *.b"}},
    {"zenity", EFileAction::Open, "", {"zenity", "--file-selection", "--filename", "/p/New.orvopreset"}},
    {"kdialog", EFileAction::Save, "orvopreset",
     {"kdialog", "--getsavefilename", "/p/New.orvopreset", "*.orvopreset"}},
    {"kdialog", EFileAction::Open, "", {"kdialog", "--getopenfilename", "/p/New.orvopreset"}},
    {"", EFileAction::Save, "", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(X11Dialogs::FileDialogCommand(c.tool, c.action, "/p/New.orvopreset", c.extensions), c.command)
      << c.tool << " " << static_cast<int>(c.action) << " '" << c.extensions << "'";
}

/** A folder with a stand-in xdg-open that reports on itself and stays running, first on PATH. */
class FakeXdgOpen
{
public:
  FakeXdgOpen()
  : mDir(std::filesystem::temp_directory_path() / ("orvo-xdg-" + std::to_string(getpid())))
  , mOldPath(std::getenv("PATH") ? std::getenv("PATH") : "")
  {
    std::filesystem::create_directories(mDir);
    const std::filesystem::path script = mDir / "xdg-open";
    // Line 1 the address; line 2 parent and session; then the targets of its descriptors.
    std::ofstream(script) << "#!/bin/sh\n"
                             "pid=$$\n"
                             "{ echo \"$1\"; cut -d' ' -f4,6 /proc/$pid/stat; "
                             "for fd in /proc/$pid/fd/*; do echo \"${fd##*/} $(readlink $fd)\"; done; } > '"
                          << Report().string() << ".tmp'\n"
                          << "mv '" << Report().string() << ".tmp' '" << Report().string() << "'\n"
                          << "exec sleep 30\n";
    chmod(script.c_str(), 0755);
    setenv("PATH", (mDir.string() + ":" + mOldPath).c_str(), 1);
  }
  ~FakeXdgOpen()
  {
    setenv("PATH", mOldPath.c_str(), 1);
    std::filesystem::remove_all(mDir);
  }

  std::filesystem::path Report() const { return mDir / "report"; }

private:
  std::filesystem::path mDir;
  std::string mOldPath;
};

/** The children of this process that ended and were not waited for. */
int ZombieChildren()
{
  int zombies = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc"))
  {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos)
      continue;
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    char state = 0;
    long parent = 0;
    fields >> state >> parent;
    zombies += state == 'Z' && parent == getpid();
  }
  return zombies;
}

TEST(X11Dialogs, XdgOpenRunsDetachedAndOutlivesTheEditor)
{
  FakeXdgOpen fake;
  // A descriptor of the host's without close-on-exec, as hosts leave some.
  const std::filesystem::path marker = fake.Report().parent_path() / "host-file";
  const int hostFd = open(marker.c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(hostFd, 0);
  {
    UIThread::Ref ui;
    X11Dialogs dialogs(*ui);
    ASSERT_TRUE(dialogs.Open("https://example.org/a b"));
  } // the editor closes at once: that must not end the program

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!std::filesystem::exists(fake.Report()) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream report(fake.Report());
  std::string url;
  long parent = 0, session = 0;
  std::getline(report, url);
  report >> parent >> session;
  std::map<int, std::string> fds;
  int fd = -1;
  std::string target;
  while (report >> fd >> target)
    fds[fd] = target;
  ASSERT_GT(session, 0) << "the stand-in xdg-open did not run";

  EXPECT_EQ(url, "https://example.org/a b");
  EXPECT_NE(parent, getpid()) << "the program is not ours to wait for";
  EXPECT_NE(session, getsid(0)) << "it runs in a session of its own";
  // The shell writes its report through fd 1 while it lists them: 0 and 2 tell.
  EXPECT_EQ(fds[0], "/dev/null");
  EXPECT_EQ(fds[2], "/dev/null");
  for (const auto& [number, path] : fds)
    EXPECT_NE(path, marker.string()) << "the host's descriptor " << number << " went with it";
  EXPECT_EQ(ZombieChildren(), 0) << "nothing is left for us to reap";
  // It still runs; end it.
  const pid_t sleeper = static_cast<pid_t>(session); // the session leader is the program itself
  EXPECT_EQ(kill(sleeper, 0), 0) << "closing the editor must not end it";
  kill(sleeper, SIGTERM);
  close(hostFd);
}

TEST(X11Dialogs, WithoutXdgOpenNothingStarts)
{
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", "/nonexistent", 1);
  UIThread::Ref ui;
  X11Dialogs dialogs(*ui);
  EXPECT_FALSE(dialogs.Open("/tmp"));
  setenv("PATH", oldPath.c_str(), 1);
}

} // namespace
