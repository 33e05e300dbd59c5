#include "platform/headless_backend.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

#ifndef __EMSCRIPTEN__
namespace {
// A wait looks every so often whether the run was interrupted: a signal that came just before
// the wait began would not wake it.
constexpr int kWaitSliceMs = 100;
}  // namespace
#endif

bool HeadlessBackend::Fill(bool wait) {
  if (at_end_) return false;
  int ready = 1;
#ifdef __EMSCRIPTEN__
  // emscripten's files under node (the programs built for it) cannot be polled: a headless run
  // there sees no key until it reads a line, which waits for one.
  if (!wait) return true;
#else
  pollfd p{fd_, POLLIN, 0};
  for (;;) {
    ready = poll(&p, 1, wait ? kWaitSliceMs : 0);
    if (ready < 0 && errno == EINTR) ready = 0;
    if (ready != 0 || !wait) break;
    // An interrupted line read ends as input does.
    if (StopRequested()) return false;
  }
#endif
  if (ready <= 0) return ready == 0;  // nothing there yet is not the end
  char chunk[4096];
  ssize_t got;
  do {
    got = read(fd_, chunk, sizeof chunk);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) {
    at_end_ = true;
    return false;
  }
  buffer_.append(chunk, static_cast<std::size_t>(got));
  return true;
}

bool HeadlessBackend::PollKey() {
  if (buffer_.empty()) Fill(false);
  return !buffer_.empty();
}

Key HeadlessBackend::PeekKeyboard() {
  if (buffer_.empty()) Fill(false);
  if (buffer_.empty()) return {};
  return {Key::Kind::kCharacter, buffer_.front()};
}

void HeadlessBackend::TakeKeyboard() {
  if (!buffer_.empty()) buffer_.erase(0, 1);
}

void HeadlessBackend::WaitForInput(double ms) {
  if (!buffer_.empty()) return;
#ifdef __EMSCRIPTEN__
  Backend::WaitForInput(ms);  // as above: nothing to be woken by
#else
  if (at_end_) {
    Backend::WaitForInput(ms);
    return;
  }
  pollfd p{fd_, POLLIN, 0};
  // Woken by input; a stop request is seen at the next look, which a long wait would delay.
  const int slice = static_cast<int>(ms < kWaitSliceMs ? ms : kWaitSliceMs);
  if (poll(&p, 1, slice < 1 ? 1 : slice) < 0 && errno != EINTR) Backend::WaitForInput(ms);
#endif
}

bool HeadlessBackend::ReadKeyboardLine(std::string& line) {
  line.clear();
  for (;;) {
    // Each byte is looked at once, however long the line grows before its end comes.
    const auto end = buffer_.find('\n', scanned_);
    if (end != std::string::npos && end <= kMaxLineBytes + 1) {
      line.assign(buffer_, 0, end);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      buffer_.erase(0, end + 1);
      scanned_ = 0;
      return true;
    }
    scanned_ = buffer_.size();
    if (buffer_.size() > kMaxLineBytes) {
      line.assign(buffer_, 0, kMaxLineBytes + 1);
      buffer_.erase(0, kMaxLineBytes + 1);
      scanned_ = 0;
      return true;
    }
    if (!Fill(true)) {
      // The last line may lack its end.
      line = std::move(buffer_);
      buffer_.clear();
      scanned_ = 0;
      return !line.empty();
    }
  }
}

}  // namespace platform
