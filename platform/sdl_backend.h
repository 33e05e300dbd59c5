// The window back end: the screen shown in an SDL2 window, the keyboard read from that window.
// The simulation calls KeyWaiting once per step, flat out, so a poll is a clock read and nothing
// more; the desktop is answered every few milliseconds and the picture refreshed no faster than
// the display does. Key presses and typed text arriving while the program polls are kept, so a
// line typed during a run is not lost when the program starts reading.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/backend.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace platform {

class SdlBackend final : public Backend {
 public:
  explicit SdlBackend(std::string title);
  ~SdlBackend() override;
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  // The base message, followed by SDL's reason when `code` is what the last open failed with.
  std::string ErrorMessage(int code) const override;
  // Closes the window and shuts SDL down; safe to call at any time, and more than once.
  void Close() override;

  // Whole-pixel scale factor of the window picture; 0 when no window is open.
  int Scale() const { return scale_; }

 protected:
  int OpenSurface(Screen& screen) override;
  bool PollKey() override {
    if (window_ != nullptr) {
      const Clock::time_point now = Clock::now();
      if (now >= next_pump_) Service(now);
    }
    return key_waiting_;
  }
  bool ReadKeyboardLine(std::string& line) override;

 private:
  using Clock = std::chrono::steady_clock;

  // Records why an open failed, undoes what it had done and returns `code`.
  int Fail(int code, std::string reason);
  // The slow part of a poll: answers the desktop and refreshes the picture when it is due.
  void Service(Clock::time_point now);
  void PumpEvents();
  void HandleEvent(const SDL_Event& event);
  // Shows the screen if it changed since last shown, or always when `force`.
  void Present(bool force);
  void PresentIfDue(Clock::time_point now);
  // Moves queued input into `line` up to and including the first line end; true if one was
  // there. `changed` is set when `line` was altered.
  bool TakePending(std::string& line, bool& changed);

  std::string title_;
  std::array<std::uint32_t, 16> argb_{};  // the palette as opaque texture pixels

  Screen* screen_ = nullptr;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  bool sdl_started_ = false;
  int scale_ = 0;

  int failed_code_ = kGraphicsOk;
  std::string failed_reason_;

  Clock::duration frame_period_{};
  Clock::time_point next_pump_{};
  Clock::time_point next_present_{};
  bool redraw_ = false;              // the window lost its picture, show it even if unchanged
  std::vector<std::uint8_t> shown_;  // the screen as last shown

  // Typed characters, '\b' for Backspace and '\n' for a line end, in the order they came.
  std::string pending_;
  bool key_waiting_ = false;
  bool closed_ = false;  // the user closed the window: input has ended
};

}  // namespace platform
