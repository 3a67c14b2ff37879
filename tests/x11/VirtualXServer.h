#pragma once

// A virtual X server (Xvfb) for the editor's tests: started on a display number that
// is free (Xvfb picks it and tells us through -displayfd), ended with the object.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

extern char** environ;

class VirtualXServer
{
public:
  /** The Xvfb program on PATH; empty when it is not installed. */
  static std::string FindXvfb()
  {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
    {
      const std::filesystem::path candidate = std::filesystem::path(dir) / "Xvfb";
      if (access(candidate.c_str(), X_OK) == 0)
        return candidate.string();
    }
    return "";
  }

  /** Starts Xvfb with one screen of the given size; Name() is empty when it could not
   *  start (or Xvfb is missing). */
  explicit VirtualXServer(const char* screen = "1280x1024x24")
  {
    const std::string xvfb = FindXvfb();
    if (xvfb.empty())
      return;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
      return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The write end goes to the server as fd 3; its output goes nowhere.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Nothing else of ours: a pipe the server kept open would keep its reader waiting.
    posix_spawn_file_actions_addclosefrom_np(&actions, 4);
    const char* argv[] = {"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-ac", "-noreset", nullptr};
    const int spawned = posix_spawn(&mPid, xvfb.c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0)
    {
      mPid = -1;
      close(fds[0]);
      return;
    }
    // Xvfb writes the display number once it accepts connections.
    std::string number;
    pollfd readable{fds[0], POLLIN, 0};
    while (poll(&readable, 1, 10000) > 0)
    {
      char c;
      if (read(fds[0], &c, 1) != 1 || c == '\n')
        break;
      number += c;
    }
    close(fds[0]);
    if (number.empty())
      Kill();
    else
      mName = ":" + number;
  }

  ~VirtualXServer() { Kill(); }

  VirtualXServer(const VirtualXServer&) = delete;
  VirtualXServer& operator=(const VirtualXServer&) = delete;

  /** ":N", or empty when the server is not running. */
  const std::string& Name() const { return mName; }

  /** Ends the server at once, as a crash or a closed session would. */
  void Kill()
  {
    if (mPid > 0)
    {
      kill(mPid, SIGKILL);
      waitpid(mPid, nullptr, 0);
    }
    mPid = -1;
    mName.clear();
  }

private:
  pid_t mPid = -1;
  std::string mName;
};
