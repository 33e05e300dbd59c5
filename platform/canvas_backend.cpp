// The browser's window back end: the screen shown on the page's <canvas>, keys from its keydown
// events. Built with emscripten and -sASYNCIFY, so the programs' loops stay as they are: a poll
// counts the step, and once a frame period has run it hands the browser the turn (which draws
// the picture at the display's rate and delivers keys) and carries on from the same point.
// The page side lives in canvas_backend.js; it keeps each program instance's state on its
// Module, so this file holds no state of its own outside the back end object.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/backend.h"
#include "platform/screen.h"

// canvas_backend.js. The two that sleep are listed in -sASYNCIFY_IMPORTS.
extern "C" {
// 0, or 1 when the page gave no canvas, 2 when it cannot be drawn on; `reason` gets a line.
int CanvasOpen(const std::uint8_t* pixels, const std::uint32_t* palette, char* reason,
               int reason_size);
void CanvasClose(double steps);
// Publishes the step count, has the picture drawn at the next frame and sleeps one turn.
void CanvasYield(double steps);
int CanvasKeyWaiting();
// The next typed character ('\b' Backspace, '\n' Enter), or -1; taken from the queue.
int CanvasTakeChar();
// Sleeps until a character is typed (at once if one is queued).
void CanvasWaitChar();
// A key is waiting only while typed characters are; returns whether one is.
int CanvasSettleKeys();
// Has the picture drawn at the next frame.
void CanvasShow();
}

namespace platform {

namespace {

// The simulation runs this long between turns of the browser (ms): about a display frame, so
// each turn can draw a new picture, and a turn's cost (about 1 ms) stays a small share.
constexpr double kRunPeriodMs = 15.0;
constexpr int kReasonSize = 160;

// Result codes of CanvasOpen.
constexpr int kNoCanvas = 1;
constexpr int kNoContext = 2;

class CanvasBackend final : public Backend {
 public:
  CanvasBackend() = default;
  ~CanvasBackend() override { Close(); }
  CanvasBackend(const CanvasBackend&) = delete;
  CanvasBackend& operator=(const CanvasBackend&) = delete;

  std::string ErrorMessage(int code) const override {
    std::string message = Backend::ErrorMessage(code);
    if (code != kGraphicsOk && code == Result() && !failed_reason_.empty())
      message += " (browser: " + failed_reason_ + ")";
    return message;
  }

  void Close() override {
    if (screen_ == nullptr) return;
    CanvasClose(static_cast<double>(steps_));
    screen_ = nullptr;
  }

 protected:
  int OpenSurface(Screen& screen) override {
    Close();
    char reason[kReasonSize] = "";
    const int result = CanvasOpen(screen.Pixels(), kPalette.data(), reason, kReasonSize);
    failed_reason_ = reason;
    if (result == kNoCanvas) return kNoDisplay;
    if (result == kNoContext) return kNoRenderer;
    screen_ = &screen;
    steps_ = 0;
    key_waiting_ = false;
    next_turn_ms_ = emscripten_get_now() + kRunPeriodMs;
    return kGraphicsOk;
  }

  bool PollKey() override {
    ++steps_;
    // Keys only arrive while the browser has the turn, so between turns the answer stands.
    if (screen_ != nullptr && emscripten_get_now() >= next_turn_ms_) {
      CanvasYield(static_cast<double>(steps_));
      key_waiting_ = CanvasKeyWaiting() != 0;
      next_turn_ms_ = emscripten_get_now() + kRunPeriodMs;
    }
    return key_waiting_;
  }

  bool ReadKeyboardLine(std::string& line) override {
    line.clear();
    if (screen_ == nullptr) return false;
    // What the program drew before asking (a prompt, a last figure) is shown while it waits.
    CanvasShow();
    std::size_t echoed = 0;
    for (;;) {
      bool ended = false, changed = false;
      for (int c; !ended && (c = CanvasTakeChar()) >= 0;)
        ended = TypeInto(line, static_cast<char>(c), changed);
      if (changed) {
        DrawEcho(*screen_, line, echoed);
        echoed = line.size();
        CanvasShow();
      }
      if (ended) break;
      CanvasWaitChar();
    }
    key_waiting_ = CanvasSettleKeys() != 0;
    next_turn_ms_ = emscripten_get_now() + kRunPeriodMs;
    return true;
  }

 private:
  Screen* screen_ = nullptr;  // while open
  std::string failed_reason_;
  long long steps_ = 0;  // polls since the open: the steps of the run, as the page shows them
  bool key_waiting_ = false;
  double next_turn_ms_ = 0;
};

}  // namespace

std::unique_ptr<Backend> MakeWindowBackend(const std::string&) {
  return std::make_unique<CanvasBackend>();
}

}  // namespace platform
