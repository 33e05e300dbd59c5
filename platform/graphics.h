// Opening the graphics screen for a program run, or ending the run when it cannot be opened.
// Owns the check of the driver directory and the console message of a failure; the back end
// only opens its surface.
#pragma once

#include <string_view>

namespace platform {

class Backend;
class Screen;

// Exit code of a run whose graphics screen cannot be opened.
constexpr int kGraphicsExit = 1;

// How a program opens its screen.
struct GraphicsOpening {
  // Where the drivers are looked for: blank means the usual places, anything else must be an
  // existing directory.
  std::string_view driver_dir = " ";
  // A failure writes "Graphics error:", the reason and "Program aborted..." to standard output;
  // when false it writes nothing at all.
  bool report_failure = true;
};

// Opens `screen` on `backend`; a failure ends the run (Halt, exit 1) after its message, if any.
void OpenGraphics(Backend& backend, Screen& screen, const GraphicsOpening& opening = {});

}  // namespace platform
