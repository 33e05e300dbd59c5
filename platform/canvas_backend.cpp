// The browser's window back end: the screen shown on the page's <canvas>, keys from its keydown
// events, clicks from its pointer events. Built with emscripten and -sASYNCIFY, so the programs'
// loops stay as they are: once a frame period has run, a poll hands the browser the turn (which
// draws the picture at the display's rate and delivers keys and clicks) and carries on from the
// same point. Input only arrives while the browser has the turn, so the back end asks the page
// for it once per turn, never once per step. A watched run's state is published to the page at
// each turn; an inspection and a checkpoint written mid-run are handed over at once.
// The page side lives in canvas_backend.js; it keeps each program instance's state on its
// Module, so this file holds no state of its own outside the back end object.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "platform/backend.h"
#include "platform/screen.h"

// canvas_backend.js. The three that sleep are listed in -sASYNCIFY_IMPORTS.
extern "C" {
// 0, or 1 when the page gave no canvas, 2 when it cannot be drawn on; `reason` gets a line.
int CanvasOpen(const std::uint8_t* pixels, const std::uint32_t* palette, char* reason,
               int reason_size);
void CanvasClose();
// Has the picture drawn at the next frame and sleeps one turn.
void CanvasYield();
// Has the picture drawn and sleeps up to `ms`, less when input comes.
void CanvasWait(double ms);
// What input waits, as kInput* bits.
int CanvasInput();
// The key waiting, as a kKey* code or a character; taken, with the character it typed.
int CanvasPeekKey();
void CanvasTakeKey();
// Whether the page asked for the run's state (its "Save run"), taken: 1 or 0.
int CanvasTakeSave();
// The speed cap the page asked for (its slider; 0 flat out), taken, or -1 when none.
double CanvasTakeSpeed();
// The next click, taken: 1 and its point, or 0.
int CanvasTakeClick(int* x, int* y);
// The next typed character ('\b' Backspace, '\n' Enter), or -1; taken from the queue.
int CanvasTakeChar();
// Sleeps until a character is typed or the input is closed (at once if either is so).
void CanvasWaitChar();
// After a line read: the keys are what was typed beyond the line, clicks are dropped; the
// kInput* bits then.
int CanvasSettleKeys();
// Has the picture drawn at the next frame.
void CanvasShow();
// Whether a line is being read (the page says what typing does meanwhile).
void CanvasReading(int reading);
// A watched run's state; an inspection; an output written while the run goes on.
void CanvasStatus(double step, const char* step_name, double speed, int paused);
void CanvasInspected(const char* text, const char* json);
void CanvasOutput(const char* path, double step);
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

// Bits of CanvasInput: a key, a click, a request for the run's state; the input is closed (the
// page's Stop: a closed window); a speed asked for.
constexpr int kInputKey = 1;
constexpr int kInputClick = 2;
constexpr int kInputSave = 4;
constexpr int kInputClosed = 8;
constexpr int kInputSpeed = 16;

// Codes of CanvasPeekKey beyond the characters.
constexpr int kKeyNone = -1;
constexpr int kKeyRight = 0x100;
constexpr int kKeyModifier = 0x101;
constexpr int kKeyOther = 0x102;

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
    Publish();
    CanvasClose();
    screen_ = nullptr;
  }

  void ShowWatch(const WatchState& state) override { watch_ = state; }
  void ShowInspection(std::string_view text, std::string_view json) override {
    FlushFiles();
    CanvasInspected(std::string(text).c_str(), std::string(json).c_str());
  }
  void OutputWritten(const std::string& path, long long step) override {
    FlushFiles();
    CanvasOutput(path.c_str(), static_cast<double>(step));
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
    input_ = 0;
    next_turn_ms_ = emscripten_get_now() + kRunPeriodMs;
    return kGraphicsOk;
  }

  bool PollKey() override {
    if (screen_ != nullptr && emscripten_get_now() >= next_turn_ms_) {
      Publish();
      CanvasYield();
      TurnTaken(CanvasInput());
    }
    return (input_ & (kInputKey | kInputClosed)) != 0;
  }

  Key PeekKeyboard() override {
    if ((input_ & kInputKey) == 0) return {Key::Kind::kOther};  // the input is closed
    const int code = CanvasPeekKey();
    switch (code) {
      case kKeyNone:
        return (input_ & kInputClosed) != 0 ? Key{Key::Kind::kOther} : Key{};
      case kKeyRight:
        return {Key::Kind::kRight};
      case kKeyModifier:
        return {Key::Kind::kModifier};
      case kKeyOther:
        return {Key::Kind::kOther};
      default:
        return {Key::Kind::kCharacter, static_cast<char>(code)};
    }
  }

  void TakeKeyboard() override {
    CanvasTakeKey();
    Refresh(CanvasInput());
  }

  std::optional<Click> PollClick() override {
    if ((input_ & kInputClick) == 0) [[likely]]
      return std::nullopt;
    int x = 0, y = 0;
    const bool got = CanvasTakeClick(&x, &y) != 0;
    Refresh(CanvasInput());
    if (!got) return std::nullopt;
    return Click{x, y};
  }

  // As of the last look at the input, so that a step that is asked nothing costs no call out.
  bool PollSaveRequest() override {
    if ((input_ & kInputSave) == 0) [[likely]]
      return false;
    input_ &= ~kInputSave;
    return CanvasTakeSave() != 0;
  }

  std::optional<long long> PollSpeedRequest() override {
    if ((input_ & kInputSpeed) == 0) [[likely]]
      return std::nullopt;
    input_ &= ~kInputSpeed;
    const double speed = CanvasTakeSpeed();
    if (speed < 0) return std::nullopt;
    return static_cast<long long>(speed);
  }

  void WaitForInput(double ms) override {
    if (screen_ == nullptr) return;
    Publish();
    CanvasWait(ms);
    TurnTaken(CanvasInput());
  }

  bool ReadKeyboardLine(std::string& line) override {
    line.clear();
    if (screen_ == nullptr) return false;
    Publish();
    CanvasReading(1);
    // What the program drew before asking (a prompt, a last figure) is shown while it waits.
    CanvasShow();
    std::size_t echoed = 0;
    bool ended = false;
    for (;;) {
      bool changed = false;
      for (int c; !ended && (c = CanvasTakeChar()) >= 0;)
        ended = TypeInto(line, static_cast<char>(c), changed);
      if (changed) {
        DrawEcho(*screen_, line, echoed);
        echoed = line.size();
        CanvasShow();
      }
      // A closed input ends the read as the end of a file does.
      if (ended || (CanvasInput() & kInputClosed) != 0) break;
      CanvasWaitChar();
    }
    CanvasReading(0);
    TurnTaken(CanvasSettleKeys());
    return ended || !line.empty();
  }

 private:
  // The page tells of a request for the state once; it is kept until taken.
  void Refresh(int input) { input_ = input; }
  void TurnTaken(int input) {
    Refresh(input);
    next_turn_ms_ = emscripten_get_now() + kRunPeriodMs;
  }
  // What the program wrote reaches its files whenever the page can look at them: the page
  // follows a watched run's rows in the file as it grows, and the program does not flush
  // them each step here.
  static void FlushFiles() { std::fflush(nullptr); }
  // The watched run's state, to the page, when it changed since it was last told, after the
  // rows written up to it.
  void Publish() {
    FlushFiles();
    if (watch_ == published_) return;
    published_ = watch_;
    const std::string name(watch_.step_name);
    CanvasStatus(static_cast<double>(watch_.step), name.c_str(), static_cast<double>(watch_.speed),
                 watch_.paused ? 1 : 0);
  }

  Screen* screen_ = nullptr;  // while open
  std::string failed_reason_;
  int input_ = 0;  // kInput* bits, as of the last turn or take
  double next_turn_ms_ = 0;
  WatchState watch_, published_;
};

}  // namespace

std::unique_ptr<Backend> MakeWindowBackend(const std::string&) {
  return std::make_unique<CanvasBackend>();
}

}  // namespace platform
