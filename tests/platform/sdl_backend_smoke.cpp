// Manual check of the window back end: opens a window showing a test picture and polls for a
// key flat out, the way a simulation run does, then reports how many polls a second that allowed.
//
//   sdl_backend_smoke [max_seconds] [--animate] [--read]
//
// --animate changes a pixel every poll so the picture is re-sent at the display rate;
// --read reads one line after the key (echoed at the bottom left) and prints it.
// Exit codes: 0 after a key, 1 if the window could not be opened, 2 if max_seconds passed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/screen.h"
#include "platform/sdl_backend.h"

namespace {

void DrawTestPicture(platform::Screen& screen) {
  // One band per palette entry shows at a glance that colours and scaling are right.
  for (int c = 0; c < 16; ++c) {
    screen.SetColour(c);
    for (int y = 0; y < 24; ++y) screen.Line(c * 40, 400 + y, c * 40 + 39, 400 + y);
  }
  screen.SetColour(platform::kYellow);
  screen.Line(0, 0, screen.MaxX(), screen.MaxY());
  screen.SetColour(platform::kLightCyan);
  screen.Line(screen.MaxX(), 0, 0, screen.MaxY());
  screen.SetColour(platform::kLightRed);
  screen.Circle(320, 200, 100);
  screen.SetColour(platform::kWhite);
  screen.OutTextXY(8, 8, "Press any key");
}

}  // namespace

int main(int argc, char** argv) {
  double max_seconds = 0;
  bool animate = false, read = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--animate") == 0) {
      animate = true;
    } else if (std::strcmp(argv[i], "--read") == 0) {
      read = true;
    } else {
      max_seconds = std::atof(argv[i]);
    }
  }

  platform::Screen screen;
  DrawTestPicture(screen);
  platform::SdlBackend backend("sdl_backend_smoke");
  const int code = backend.Open(screen);
  std::printf("open: %d %s\n", code, backend.ErrorMessage(code).c_str());
  if (code != platform::kGraphicsOk) return 1;
  std::printf("scale: %d\n", backend.Scale());
  std::fflush(stdout);

  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  double elapsed = 0;
  long long calls = 0;
  bool key = false;
  int x = 0, y = 40;
  for (;;) {
    ++calls;
    if (backend.KeyWaiting()) {
      key = true;
      break;
    }
    if (animate) {
      screen.PutPixel(x, y, static_cast<int>(calls >> 10));
      if (++x == screen.kWidth) x = 0, y = y == 390 ? 40 : y + 1;
    }
    // Reading our own clock only now and then keeps the measurement about the back end.
    if ((calls & 0xFFFF) == 0) {
      elapsed = std::chrono::duration<double>(Clock::now() - start).count();
      if (max_seconds > 0 && elapsed >= max_seconds) break;
    }
  }
  elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("%s after %lld polls in %.3f s: %.1f million polls/s (%.1f ns each)\n",
              key ? "key" : "timeout", calls, elapsed, static_cast<double>(calls) / elapsed / 1e6,
              elapsed * 1e9 / static_cast<double>(calls));
  std::fflush(stdout);
  if (!key) return 2;

  if (read) {
    backend.SetEcho({8, 460, platform::kWhite});
    std::string line;
    const bool got = backend.ReadLine(line);
    std::printf("line: %s [%s] key waiting after: %d\n", got ? "true" : "false", line.c_str(),
                backend.KeyWaiting() ? 1 : 0);
  }
  backend.Close();
  backend.Close();
  return 0;
}
