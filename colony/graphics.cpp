/*
 * Opens the screen through the back end and turns a failure into a thrown Halt, either after
 * printing the back end's message or silently.
 */
#include "colony/graphics.h"

#include <cstdio>

#include "platform/backend.h"
#include "platform/halt.h"

namespace colony {

void OpenGraphics(platform::Backend& backend, platform::Screen& screen) {
  backend.Open(screen, " ");
  const int result = backend.Result();
  if (result == platform::kGraphicsOk) return;
  std::printf("Graphics error:\n%s\nProgram aborted...\n", backend.ErrorMessage(result).c_str());
  // Flushed before the throw, so the message is out before the run unwinds.
  std::fflush(stdout);
  throw platform::Halt(kGraphicsExit, "");
}

void OpenGraphicsSilently(platform::Backend& backend, platform::Screen& screen,
                          const std::string& driver_dir) {
  if (backend.Open(screen, driver_dir) != platform::kGraphicsOk)
    throw platform::Halt(kGraphicsExit, "");
}

}  // namespace colony
