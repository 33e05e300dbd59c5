#include "run/watch.h"

#include <algorithm>
#include <cstdio>

namespace run {

namespace {

// A paused run looks at its input this often (ms); keys and clicks wake it sooner.
constexpr double kPausedLookMs = 50;
// A capped run that fell behind (a slow step, a busy machine) makes up at most this much time
// at full speed, so that it never races to catch up after a long holdup.
constexpr auto kMostCatchUp = std::chrono::milliseconds(100);

bool Is(const platform::Key& key, char c) {
  return key.kind == platform::Key::Kind::kCharacter && key.character == c;
}

}  // namespace

std::int64_t FasterSpeed(std::int64_t speed) {
  if (speed == 0) return 0;
  for (std::int64_t cap : kSpeedCaps)
    if (cap > speed) return cap;
  return 0;
}

std::int64_t SlowerSpeed(std::int64_t speed) {
  if (speed == 0) return kSpeedCaps.back();
  for (auto cap = kSpeedCaps.rbegin(); cap != kSpeedCaps.rend(); ++cap)
    if (*cap < speed) return *cap;
  return kSpeedCaps.front();
}

Watch::Watch(const Options& options, platform::Backend& backend, std::string step_name)
    : backend_(backend),
      controls_(options.controls),
      inspect_(options.inspect),
      step_name_(std::move(step_name)),
      watched_(options.controls || options.speed.has_value()),
      paused_(options.paused),
      speed_(options.speed.value_or(0)) {}

bool Watch::Begin(long long step) {
  step_ = step;
  next_due_ = Clock::now();
  if (!watched_) return true;
  Show();
  return !paused_ || Continue(step);
}

bool Watch::Continue(long long step) {
  step_ = step;
  InspectClicks();
  if (!watched_) return !backend_.KeyWaiting();
  for (;;) {
    if (save_ && backend_.TakeSaveRequest()) save_(step_);
    if (controls_) {
      if (const std::optional<long long> speed = backend_.TakeSpeedRequest()) {
        speed_ = std::max(0LL, *speed);
        next_due_ = Clock::now();
      }
    }
    const bool go_on = TakeControls();
    Show();
    if (!go_on) return false;
    if (step_once_) {
      step_once_ = false;
      return true;
    }
    if (paused_) {
      if (backend_.InputEnded()) return false;
      backend_.Wait(kPausedLookMs);
    } else if (speed_ == 0) {
      return true;
    } else {
      const Clock::time_point now = Clock::now();
      if (now >= next_due_) {
        next_due_ = std::max(next_due_ + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(1.0 / speed_)),
                             now - kMostCatchUp);
        return true;
      }
      const double ms = std::chrono::duration<double, std::milli>(next_due_ - now).count();
      backend_.Wait(std::min(ms, kPausedLookMs));
    }
    InspectClicks();
  }
}

bool Watch::TakeControls() {
  for (;;) {
    const platform::Key key = backend_.PeekKey();
    if (key.kind == platform::Key::Kind::kNone) return true;
    // Without --controls every key ends the run, as it always has.
    if (!controls_) return false;
    if (key.kind == platform::Key::Kind::kModifier) {
      // Shift on the way to '+' is no key of its own.
    } else if (key.kind == platform::Key::Kind::kRight || Is(key, '.')) {
      if (paused_)
        step_once_ = true;
      else
        paused_ = true;
    } else if (Is(key, ' ')) {
      paused_ = !paused_;
      next_due_ = Clock::now();
    } else if (Is(key, '+')) {
      speed_ = FasterSpeed(speed_);
      next_due_ = Clock::now();
    } else if (Is(key, '-')) {
      speed_ = SlowerSpeed(speed_);
      next_due_ = Clock::now();
    } else {
      return false;
    }
    backend_.TakeKey();
    // One step at a time: the keys after a step's are for after it.
    if (step_once_) return true;
  }
}

void Watch::InspectClicks() {
  while (const std::optional<platform::Click> click = backend_.TakeClick()) {
    if (!inspector_) continue;
    const Inspection found = inspector_(click->x, click->y);
    std::printf("%s\n", found.json.c_str());
    std::fflush(stdout);
    backend_.ShowInspection(found.text, found.json);
  }
}

void Watch::InspectAtEnd() const {
  if (!inspect_ || !inspector_) return;
  std::printf("%s\n", inspector_(inspect_->x, inspect_->y).json.c_str());
  std::fflush(stdout);
}

void Watch::Show() const {
  if (watched_) backend_.ShowWatch({step_, step_name_, speed_, paused_});
}

}  // namespace run
