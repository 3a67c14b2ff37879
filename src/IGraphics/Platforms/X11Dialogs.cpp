/*
 * Runs desktop dialogs as child processes and turns their exit codes and printed output into
 * answers. MessageBox and FileDialog build a command line for the first of zenity or kdialog found
 * on PATH. Start then spawns it with its stdout on a non-blocking pipe that the UI thread watches,
 * and keeps its pid, pipe and callback in mRunning. OnReadable collects the output until the pipe
 * closes, reaps the child and calls the callback. Open instead launches xdg-open detached and
 * never reports back.
 */
#include "X11Dialogs.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>

// Handed to posix_spawnp so each dialog gets this process's own environment.
extern char** environ;

namespace iplug::igraphics {

namespace {

/** The program's full path from PATH; empty when it is not there. */
std::string FindOnPath(const char* program)
{
  const char* path = std::getenv("PATH");
  // With no PATH set, the usual system folders are searched.
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
  {
    const std::filesystem::path candidate = std::filesystem::path(dir) / program;
    // Empty entries, as in "a::b", are skipped rather than taken as the current folder; the first
    // executable match wins.
    if (!dir.empty() && access(candidate.c_str(), X_OK) == 0)
      return candidate.string();
  }
  return "";
}

/** The extensions as the tool's filter: "*.a *.b". */
std::string Patterns(const std::string& extensions)
{
  // Splits on whitespace: "wav  aif" gives "*.wav *.aif"; an empty or blank string gives an empty
  // filter, which the command builders leave out.
  std::stringstream words(extensions);
  std::string word, patterns;
  while (words >> word)
    patterns += (patterns.empty() ? "*." : " *.") + word;
  return patterns;
}

} // namespace

X11Dialogs::~X11Dialogs()
{
  // Each open dialog is unwatched and its pipe closed before the child is killed, then waited for
  // so no zombie stays; its callback is never run.
  for (Running& running : mRunning)
  {
    mUI.UnwatchFd(running.fd);
    close(running.fd);
    kill(running.pid, SIGTERM);
    waitpid(running.pid, nullptr, 0);
  }
}

std::string X11Dialogs::FindTool()
{
  // zenity is preferred when both are installed; only the bare name is returned, since
  // posix_spawnp searches PATH again.
  for (const char* tool : {"zenity", "kdialog"})
    if (!FindOnPath(tool).empty())
      return tool;
  return "";
}

std::vector<std::string> X11Dialogs::MessageBoxCommand(const std::string& tool, const std::string& title,
                                                       const std::string& text, EMsgBoxType type)
{
  // A question dialog with relabelled buttons, built the same way for several types; exit code 0
  // stands for the first button.
  auto labels = [&](const char* yes, const char* no) -> std::vector<std::string> {
    if (tool == "zenity")
      return {"zenity", "--question", "--title", title, "--text", text, "--ok-label", yes, "--cancel-label", no};
    return {"kdialog", "--title", title, "--yesno", text, "--yes-label", yes, "--no-label", no};
  };
  switch (type)
  {
    case EMsgBoxType::OK:
      if (tool == "zenity")
        return {"zenity", "--info", "--title", title, "--text", text};
      return {"kdialog", "--title", title, "--msgbox", text};
    case EMsgBoxType::OKCancel: return labels("OK", "Cancel");
    case EMsgBoxType::YesNo: return labels("Yes", "No");
    case EMsgBoxType::RetryCancel: return labels("Retry", "Cancel");
    case EMsgBoxType::YesNoCancel:
      // zenity has no three-button question, so Cancel is added as an extra button, which zenity
      // reports by printing its label rather than through the exit code.
      if (tool == "zenity")
      {
        std::vector<std::string> command = labels("Yes", "No");
        command.insert(command.end(), {"--extra-button", "Cancel"});
        return command;
      }
      // kdialog's --yesnocancel keeps its own button labels.
      return {"kdialog", "--title", title, "--yesnocancel", text};
    // Types not listed give an empty command, which MessageBox reports as false.
    default: return {};
  }
}

EMsgBoxResult X11Dialogs::MessageBoxResult(const std::string& tool, EMsgBoxType type, int exitCode,
                                           const std::string& output)
{
  const bool first = exitCode == 0;
  switch (type)
  {
    // A plain OK box has one answer, however it was closed.
    case EMsgBoxType::OK: return EMsgBoxResult::OK;
    case EMsgBoxType::OKCancel: return first ? EMsgBoxResult::OK : EMsgBoxResult::Cancel;
    case EMsgBoxType::YesNo: return first ? EMsgBoxResult::Yes : EMsgBoxResult::No;
    case EMsgBoxType::RetryCancel: return first ? EMsgBoxResult::Retry : EMsgBoxResult::Cancel;
    case EMsgBoxType::YesNoCancel:
      if (first)
        return EMsgBoxResult::Yes;
      // zenity prints the extra button's label; kdialog answers 2 for Cancel. Closing
      // the dialog any other way cancels.
      if ((tool == "zenity" && output.rfind("Cancel", 0) == 0) || (tool == "kdialog" && exitCode == 2) || exitCode < 0)
        return EMsgBoxResult::Cancel;
      // Only exit code 1 without a printed Cancel counts as No; any other code is Cancel.
      return exitCode == 1 ? EMsgBoxResult::No : EMsgBoxResult::Cancel;
    default: return EMsgBoxResult::Cancel;
  }
}

bool X11Dialogs::MessageBox(const std::string& title, const std::string& text, EMsgBoxType type, MessageBoxDone done)
{
  const std::string tool = FindTool();
  const std::vector<std::string> command = tool.empty() ? std::vector<std::string>{}
                                                        : MessageBoxCommand(tool, title, text, type);
  // With no tool installed no command is built and nothing is spawned.
  if (command.empty())
    return false;
  // tool and type are copied into the callback, so the answer is decoded by the same rules that
  // built the command after this call has returned.
  return Start(command, [tool, type, done = std::move(done)](int exitCode, const std::string& output) {
    if (done)
      done(MessageBoxResult(tool, type, exitCode, output));
  });
}

std::vector<std::string> X11Dialogs::FileDialogCommand(const std::string& tool, EFileAction action,
                                                       const std::string& start, const std::string& extensions)
{
  // Saving asks nothing about replacing a file: the caller asks, knowing what the file
  // is (a preset), and the user should be asked once.
  const std::string patterns = Patterns(extensions);
  // Any tool other than the two leaves the command empty, so FileDialog returns false, also when
  // FindTool found nothing.
  std::vector<std::string> command;
  if (tool == "zenity")
  {
    command = {"zenity", "--file-selection", "--filename", start};
    if (action == EFileAction::Save)
      command.push_back("--save");
    if (!patterns.empty())
      command.insert(command.end(), {"--file-filter", patterns});
  }
  else if (tool == "kdialog")
  {
    // kdialog takes the start path and then the filter as plain arguments.
    command = {"kdialog", action == EFileAction::Save ? "--getsavefilename" : "--getopenfilename", start};
    if (!patterns.empty())
      command.push_back(patterns);
  }
  return command;
}

bool X11Dialogs::FileDialog(EFileAction action, const std::string& fileName, const std::string& folder,
                            const std::string& extensions, FileDone done)
{
  // Folder "/tmp/p" and name "a.fxp" give "/tmp/p/a.fxp"; an empty folder starts from the current
  // one, "./a.fxp".
  const std::string start = (std::filesystem::path(folder.empty() ? "." : folder) / fileName).string();
  const std::vector<std::string> command = FileDialogCommand(FindTool(), action, start, extensions);
  if (command.empty())
    return false;
  return Start(command, [done = std::move(done)](int exitCode, const std::string& output) {
    // Only the first line of output is the chosen path; any non-zero exit or an empty line gives
    // an empty path and an empty folder.
    std::string path = output.substr(0, output.find('\n'));
    if (exitCode != 0 || path.empty())
      path.clear();
    std::string chosenFolder;
    if (!path.empty())
      chosenFolder = std::filesystem::path(path).parent_path().string() + "/";
    if (done)
      done(path, chosenFolder);
  });
}

bool X11Dialogs::Open(const std::string& target)
{
  // Looked up before forking, because the search allocates and must not run between fork and exec.
  const std::string program = FindOnPath("xdg-open");
  if (program.empty())
    return false;
  // O_CLOEXEC keeps this descriptor out of other programs started meanwhile; the dup2 copies in
  // the grandchild do not carry the flag, so they survive exec.
  const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (devNull < 0)
    return false;
  // Everything the children need is made before forking: between fork and exec only
  // async-signal-safe calls are allowed in a process with other threads (the host's).
  const char* argv[] = {"xdg-open", target.c_str(), nullptr};
  // Twice: the grandchild, in a session of its own, belongs to init and not to the
  // host, is never waited for and lives on when the editor or the host closes; the
  // child ends at once and is reaped here.
  const pid_t child = fork();
  if (child == 0)
  {
    if (fork() == 0)
    {
      setsid();
      dup2(devNull, STDIN_FILENO);
      dup2(devNull, STDOUT_FILENO);
      dup2(devNull, STDERR_FILENO);
      // The host's descriptors (audio devices, sockets) are not the browser's business.
      close_range(3, ~0U, 0);
      execv(program.c_str(), const_cast<char* const*>(argv));
      // _exit rather than exit, so the host's exit handlers and the stdio buffers copied by fork
      // never run in the child.
      _exit(127);
    }
    // The child exits at once whether or not the second fork worked, so the wait below returns
    // promptly.
    _exit(0);
  }
  // The parent's copy is closed whether or not fork succeeded.
  close(devNull);
  if (child < 0)
    return false;
  int status = 0;
  // Restarted when a signal interrupts the wait; the status is not inspected, so true means only
  // that the first fork succeeded.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR)
  {
  }
  return true;
}

bool X11Dialogs::Start(const std::vector<std::string>& argv, std::function<void(int, const std::string&)> done)
{
  int fds[2];
  // Both ends get O_CLOEXEC; the dup2 file action gives the dialog its own stdout copy without the
  // flag.
  if (pipe2(fds, O_CLOEXEC) != 0)
    return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  // The tool's diagnostics go to /dev/null so they never mix with the answer read from stdout.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  // args points into argv's strings, which outlive this call; the bare tool name is searched on
  // PATH.
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end is closed in every case, so the read end sees end of file once the
  // dialog exits.
  close(fds[1]);
  if (spawned != 0)
  {
    close(fds[0]);
    return false;
  }
  // Non-blocking, so OnReadable can drain all that is available and tell "nothing more yet"
  // (EAGAIN) apart from end of file.
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  mRunning.push_back(Running{pid, fds[0], "", std::move(done)});
  const int fd = fds[0];
  // The entry is found again by its fd, not by an index or iterator, because mRunning shifts and
  // may reallocate as dialogs start and end.
  mUI.WatchFd(fd, [this, fd] { OnReadable(fd); });
  return true;
}

void X11Dialogs::OnReadable(int fd)
{
  // A notification for an fd no longer in mRunning is ignored.
  auto it = std::find_if(mRunning.begin(), mRunning.end(), [fd](const Running& r) { return r.fd == fd; });
  if (it == mRunning.end())
    return;
  char buffer[4096];
  ssize_t n = 0;
  // Output past 64 KiB is read and dropped so the pipe keeps draining; the size check comes before
  // appending, so up to one more buffer may be kept.
  while ((n = read(fd, buffer, sizeof buffer)) > 0)
    if (it->output.size() < 65536)
      it->output.append(buffer, static_cast<size_t>(n));
  // EAGAIN means the dialog is still running; end of file (0) or any other read error is taken as
  // its end.
  if (n < 0 && errno == EAGAIN)
    return;
  // The dialog closed its output: it has ended.
  Running finished = std::move(*it);
  mRunning.erase(it);
  mUI.UnwatchFd(fd);
  close(fd);
  int status = 0;
  waitpid(finished.pid, &status, 0);
  // A dialog ended by a signal reports -1, which MessageBoxResult reads as Cancel (OK for a plain
  // OK box) and FileDialog as no path.
  const int exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  finished.done(exitCode, finished.output);
}

} // namespace iplug::igraphics
