/*
 * Holds the input and echo logic that the back ends share. Keys queued in pressed_ come ahead of
 * the derived class's keyboard in ReadLine, PeekKey and TakeKey alike, while DrawEcho and TypeInto
 * are helpers for a back end's own line read.
 */
#include "platform/backend.h"

#include <chrono>
#include <thread>

#include "platform/screen.h"

namespace platform {

std::string Backend::ErrorMessage(int code) const {
  switch (code) {
    case kGraphicsOk:
      return "No error";
    case kNoDisplay:
      return "No display available";
    case kNoWindow:
      return "Cannot open a window";
    case kNoRenderer:
      return "Cannot draw into the window";
    case kNoDriver:
      return "Graphics drivers not found";
    default:
      return "Unknown graphics error " + std::to_string(code);
  }
}

void Backend::DrawEcho(Screen& screen, std::string_view text, std::size_t erase_chars) const {
  if (!echo_on_) return;
  const Screen::Viewport view = screen.CurrentViewport();
  const int colour = screen.Colour(), font = screen.TextFont(), size = screen.TextSize();
  // Each character is a cell of 8 by 8 pixels: erasing 3 clears echo_.x to echo_.x + 23.
  if (erase_chars > 0) {
    screen.SetViewport(echo_.x, echo_.y, echo_.x + static_cast<int>(erase_chars) * 8 - 1,
                       echo_.y + 7, true);
    screen.ClearViewport();
  }
  screen.SetViewport(0, 0, screen.MaxX(), screen.MaxY(), true);
  screen.SetColour(echo_.colour);
  screen.SetTextStyle(0, 0, 1);
  screen.OutTextXY(echo_.x, echo_.y, text);
  screen.SetTextStyle(font, 0, size);
  screen.SetColour(colour);
  screen.SetViewport(view.left, view.top, view.right, view.bottom, view.clip);
}

bool Backend::ReadLine(std::string& line) {
  line.clear();
  if (!pressed_.empty()) {
    const auto end = pressed_.find('\n');
    if (end != std::string::npos) {
      line = pressed_.substr(0, end);
      pressed_.erase(0, end + 1);
      return true;
    }
    // Queued keys without an Enter begin the line and the keyboard finishes it: 30 queued and 0
    // typed give 300. The queued part still counts as a line when the keyboard has reached its
    // end.
    line = std::move(pressed_);
    pressed_.clear();
  }
  std::string rest;
  const bool got = ReadKeyboardLine(rest);
  line += rest;
  return got || !line.empty();
}

Key Backend::PeekKey() {
  if (!pressed_.empty()) return {Key::Kind::kCharacter, pressed_.front()};
  if (StopRequested()) return {Key::Kind::kOther};
  if (!PollKey()) return {};
  return PeekKeyboard();
}

void Backend::TakeKey() {
  if (!pressed_.empty())
    pressed_.erase(0, 1);
  else
    TakeKeyboard();
}

void Backend::Wait(double ms) {
  // WaitForInput has no view of the private pressed_, so a queued key has to skip the sleep here.
  if (ms > 0 && pressed_.empty() && !StopRequested()) WaitForInput(ms);
}

void Backend::WaitForInput(double ms) {
  std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms));
}

bool Backend::TypeInto(std::string& line, char c, bool& changed) {
  if (c == '\n') return true;
  if (c == '\b') {
    // Backspace on an empty line leaves changed as it was. Nothing here sets it to false, so the
    // caller does that beforehand.
    if (line.empty()) return false;
    line.pop_back();
  } else {
    line += c;
  }
  changed = true;
  return false;
}

}  // namespace platform
