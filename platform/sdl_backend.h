// The window back end: the screen shown in an SDL2 window, the keyboard read from that window.
// A display thread of its own owns everything SDL: the window, answering the desktop, the
// keyboard and presenting. The simulation's thread only copies its screen into a frame buffer
// when the display thread asks for the next frame, so scaling, conversion and presentation never
// hold up a tick, and a poll is two relaxed atomic loads. Key presses and typed text arriving
// while the program polls are kept, so a line typed during a run is not lost when it starts
// reading; each press is also kept as a key of its own, with the character it typed, for a
// watched run's controls. Left clicks on the picture are kept in screen pixels. A watched run's
// state and the last inspection are shown in the window's title.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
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
  bool WindowClosed() override;

  // Whole-pixel scale factor of the window picture; 0 when no window is open.
  int Scale() const { return scale_; }

  void ShowWatch(const WatchState& state) override {
    if (watched_ && state == watch_) return;
    watch_ = state;
    watched_ = true;
    title_changed_ = true;
  }
  void ShowInspection(std::string_view text, std::string_view json) override;

 protected:
  int OpenSurface(Screen& screen) override;
  bool PollKey() override {
    if (frame_wanted_.load(std::memory_order_relaxed)) [[unlikely]]
      HandOverFrame();
    return key_waiting_.load(std::memory_order_relaxed);
  }
  bool ReadKeyboardLine(std::string& line) override;
  Key PeekKeyboard() override;
  void TakeKeyboard() override;
  std::optional<Click> PollClick() override;
  void WaitForInput(double ms) override;

 private:
  using Clock = std::chrono::steady_clock;

  // The display thread: opens the window, gives the result of the open through `opened`, then
  // answers the desktop and presents frames until asked to stop.
  void Run(int* opened_code, bool* opened);
  // Display thread: the open itself; records why it failed, undoes what it had done and
  // returns the code.
  int OpenWindow();
  int Fail(int code, std::string reason);
  void CloseWindow();
  void HandleEvent(const SDL_Event& event);
  // Display thread: hands the keys, typed text and clicks of one batch of events over.
  void Publish();
  // Display thread: shows the latest frame handed over if it differs from the last shown, or
  // the last one again when the window lost its picture.
  void Present();
  // Simulation thread: copies the screen into the frame buffer for the display thread, and the
  // title when it changed.
  void HandOverFrame();
  // Simulation thread: the title for what the run shows.
  std::string Title() const;
  // Moves queued input into `line` up to and including the first line end; true if one was
  // there. `changed` is set when `line` was altered. Called with mutex_ held.
  bool TakePending(std::string& line, bool& changed);

  std::string title_;
  std::array<std::uint32_t, 16> argb_{};  // the palette as opaque texture pixels
  Screen* screen_ = nullptr;              // the simulation's, read only on its own thread
  std::thread thread_;

  // The display thread's own.
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  bool sdl_started_ = false;
  Clock::duration frame_period_{};
  bool redraw_ = false;                // the window lost its picture, show it even if unchanged
  std::vector<std::uint8_t> showing_;  // the frame being shown
  std::vector<std::uint8_t> shown_;    // the frame as last uploaded
  // Input of the batch of events being handled, handed over at its end: a key press waits
  // there for the character it types, which comes as an event of its own.
  std::string batch_typed_;
  std::vector<Key> batch_keys_;
  std::vector<Click> batch_clicks_;
  bool batch_closed_ = false;
  bool key_wants_text_ = false;  // the last key of the batch has had no character yet
  bool held_key_ = false;        // the last key down is held: its characters are no new press

  // The simulation thread's own.
  WatchState watch_;
  bool watched_ = false;  // ShowWatch was called: the title shows the run's state
  std::string inspection_;
  bool title_changed_ = false;
  Clock::time_point title_at_{};  // when the title was last handed over

  // Written by the display thread before the open's result is given, read after it.
  int scale_ = 0;
  int failed_code_ = kGraphicsOk;
  std::string failed_reason_;

  // Shared, under mutex_.
  std::mutex mutex_;
  std::condition_variable input_;    // input came, the window closed or the thread ended
  std::vector<std::uint8_t> frame_;  // the latest frame handed over
  bool frame_fresh_ = false;         // frame_ has not been taken yet
  // Typed characters, '\b' for Backspace and '\n' for a line end, in the order they came.
  std::string pending_;
  std::deque<Key> keys_;  // each key press, in the order they came
  std::deque<Click> clicks_;
  std::string title_wanted_;  // a title for the display thread to set, when not empty
  bool closed_ = false;       // the user closed the window: input has ended
  bool stop_ = false;         // Close asks the display thread to end
  bool running_ = false;      // the window is open
  // The display thread wants the next frame; a key is waiting.
  std::atomic<bool> frame_wanted_{false};
  std::atomic<bool> key_waiting_{false};
  std::atomic<bool> click_waiting_{false};
};

}  // namespace platform
