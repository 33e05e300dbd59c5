/*
 * Checks the driver directory, opens the screen through the back end and, on failure, ends the run
 * by throwing Halt.
 */
#include "platform/graphics.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/backend.h"
#include "platform/halt.h"

namespace platform {

void OpenGraphics(Backend& backend, Screen& screen, const GraphicsOpening& opening) {
  const std::string dir(opening.driver_dir);
  std::error_code ec;
  int result;
  std::string message;
  // A name of nothing but spaces skips the check; with `ec`, a path that cannot be examined counts
  // as no directory instead of throwing.
  if (dir.find_first_not_of(' ') != std::string::npos && !std::filesystem::is_directory(dir, ec)) {
    result = kNoDriver;
    message = backend.ErrorMessage(kNoDriver) + " in " + dir;
  } else {
    result = backend.Open(screen);
    message = backend.ErrorMessage(result);
  }
  if (result == kGraphicsOk) return;
  if (opening.report_failure) {
    std::printf("Graphics error:\n%s\nProgram aborted...\n", message.c_str());
    std::fflush(stdout);
  }
  // The empty report keeps main from writing anything to stderr.
  throw Halt(kGraphicsExit, "");
}

}  // namespace platform
