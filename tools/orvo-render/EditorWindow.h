#pragma once

#include <optional>
#include <string>

namespace render
{

class Host;
class Plugin;

struct EditorOptions
{
  /** A PNG of the window, taken `after` seconds after the editor opened; then the
   *  window closes. Empty: none. */
  std::string screenshot;
  double after = 1.0;
  /** Close the window after this many seconds (a run that measures, for example). */
  std::optional<double> seconds;
};

/** Shows the plug-in's editor in a top-level X window as a DAW does: the window is
 *  the editor's parent (effEditOpen with its id), sized by effEditGetRect and resized
 *  when the plug-in asks (audioMasterSizeWindow); effEditIdle every 20 ms. Runs until
 *  the user closes the window, the screenshot is taken or the time is up. Throws
 *  HostError when there is no display or the plug-in has no editor. */
void RunEditor(Plugin& plugin, Host& host, const EditorOptions& options);

} // namespace render
