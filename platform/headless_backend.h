// The memory-only back end: the screen is never shown and the keyboard is standard input.
// A byte waiting on standard input is a waiting key; end of input is no key, and ends line reads.
// A back end without input (a run of an ensemble) never has a key. Each byte is a key of its own
// for a watched run's controls (a space pauses, '.' steps, ...); there is no pointer.
#pragma once

#include <string>

#include "platform/backend.h"

namespace platform {

class HeadlessBackend : public Backend {
 public:
  // The `fd` of a back end that reads nothing: it is at the end of its input from the start.
  static constexpr int kNoInput = -1;

  // `fd` is the input to read, standard input unless a test gives another.
  explicit HeadlessBackend(int fd = 0) : fd_(fd), at_end_(fd < 0) {}

 protected:
  int OpenSurface(Screen&) override { return kGraphicsOk; }
  bool PollKey() override;
  bool ReadKeyboardLine(std::string& line) override;
  Key PeekKeyboard() override;
  void TakeKeyboard() override;
  bool InputOver() const override { return at_end_ && buffer_.empty(); }
  void WaitForInput(double ms) override;

 private:
  // Reads what is there into the buffer; `wait` blocks for it. False at end of input.
  bool Fill(bool wait);

  int fd_;
  std::string buffer_;       // read from the input but not yet taken by a line read
  std::size_t scanned_ = 0;  // bytes of the buffer known to hold no line end
  bool at_end_;
};

}  // namespace platform
