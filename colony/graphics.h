// Opening the graphics screen for a program run, or ending the run when it cannot be opened.
#pragma once

#include <string>

namespace platform {
class Backend;
class Screen;
}  // namespace platform

namespace colony {

// Exit code of a run whose graphics screen cannot be opened.
constexpr int kGraphicsExit = 1;

// Opens `screen` on `backend`. On failure writes "Graphics error:", the back end's message for
// the code and "Program aborted..." to standard output, then ends the run (Halt, exit 1).
void OpenGraphics(platform::Backend& backend, platform::Screen& screen);

// As OpenGraphics, with the drivers looked for in `driver_dir`; a failure ends the run with
// exit 1 and writes nothing at all.
void OpenGraphicsSilently(platform::Backend& backend, platform::Screen& screen,
                          const std::string& driver_dir);

}  // namespace colony
