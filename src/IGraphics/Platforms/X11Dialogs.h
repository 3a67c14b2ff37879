#pragma once

#include <functional>
#include <string>
#include <vector>

#include "IGraphicsStructs.h"
#include "IPlugUIThread.h"

namespace iplug::igraphics {

/** Message boxes and file dialogs of the desktop, through zenity or kdialog (whichever
 *  is installed, as Linux plug-ins usually do): the program runs as a child process
 *  while the editor goes on, and its answer comes back on the user-interface thread
 *  when it ends. User-interface thread only; destroying the object ends the dialogs
 *  still open without answering them. */
class X11Dialogs
{
public:
  using MessageBoxDone = std::function<void(EMsgBoxResult result)>;
  using FileDone = std::function<void(const std::string& fileName, const std::string& folder)>;

  explicit X11Dialogs(UIThread& ui) : mUI(ui) {}
  ~X11Dialogs();

  X11Dialogs(const X11Dialogs&) = delete;
  X11Dialogs& operator=(const X11Dialogs&) = delete;

  /** "zenity", "kdialog" or empty, from PATH. */
  static std::string FindTool();

  /** False when no dialog could be shown (no tool, or a type without buttons). */
  bool MessageBox(const std::string& title, const std::string& text, EMsgBoxType type, MessageBoxDone done);
  /** An open or save dialog starting at the folder with the proposed name, limited to
   *  the extensions (separated by blanks; empty: any). False when none could be shown. */
  bool FileDialog(EFileAction action, const std::string& fileName, const std::string& folder,
                  const std::string& extensions, FileDone done);

  /** A web address or a file with the desktop's default application: xdg-open, started
   *  detached (its own session, stdio on /dev/null, not waited for, left running when
   *  the editor closes). False when xdg-open is not installed or cannot be started. */
  bool Open(const std::string& target);

  /** The command lines the tool is run with (for tests). */
  static std::vector<std::string> MessageBoxCommand(const std::string& tool, const std::string& title,
                                                    const std::string& text, EMsgBoxType type);
  /** The command line of an open or save dialog starting at start (a path), limited to
   *  the extensions (separated by blanks; empty: any); empty for an unknown tool. */
  static std::vector<std::string> FileDialogCommand(const std::string& tool, EFileAction action,
                                                    const std::string& start, const std::string& extensions);
  /** What the tool's exit code and output mean. */
  static EMsgBoxResult MessageBoxResult(const std::string& tool, EMsgBoxType type, int exitCode,
                                        const std::string& output);

private:
  struct Running
  {
    int pid = -1;
    int fd = -1;
    std::string output;
    std::function<void(int exitCode, const std::string& output)> done;
  };

  bool Start(const std::vector<std::string>& argv, std::function<void(int, const std::string&)> done);
  void OnReadable(int fd);

  UIThread& mUI;
  std::vector<Running> mRunning;
};

} // namespace iplug::igraphics
