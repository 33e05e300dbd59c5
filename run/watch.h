// What a person watching a run can do besides ending it: cap its speed (--speed), pause, step
// and change the speed with keys (--controls), and click a point of the picture to see who
// stands there (always, in a window). Without --speed and --controls a run is not watched: it
// ends at the first key, as it always has, and a click only prints what is at the point.
//
// With --controls, after each step: Space pauses and resumes; '.' or the Right arrow steps one
// while paused (and pauses a run that is going); '+' and '-' move through kSpeedCaps and flat
// out; a modifier pressed alone (Shift on the way to '+') is passed over; any other key, a
// closed window or a stop request ends the run, and is left waiting for
// whatever reads the keyboard next (forage's closing line). A paused run whose input has ended
// (standard input at its end) can never go on, and ends.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/backend.h"
#include "run/cli.h"

namespace run {

// The speed caps '+' and '-' move through, in steps per second; above the last comes flat out.
inline constexpr std::array<std::int64_t, 6> kSpeedCaps = {1, 5, 20, 60, 250, 1000};

// The next cap above `speed` (0: flat out) for '+', and below it for '-'; flat out stays so on
// '+', the slowest cap stays on '-'.
std::int64_t FasterSpeed(std::int64_t speed);
std::int64_t SlowerSpeed(std::int64_t speed);

// What stands at a point: the JSON line a click prints, and one short line for a window title.
struct Inspection {
  std::string json;
  std::string text;
};

class Watch {
 public:
  using Inspector = std::function<Inspection(int x, int y)>;
  // A request for the run's whole state (the page's "Save run") at step `step`.
  using SaveRequest = std::function<void(long long step)>;

  // `step_name` is what the run counts ("tick", "pass"); `backend` must outlive the watch.
  Watch(const Options& options, platform::Backend& backend, std::string step_name);

  void SetInspector(Inspector inspector) { inspector_ = std::move(inspector); }
  void SetSaveRequest(SaveRequest save) { save_ = std::move(save); }

  // Whether keys or a speed cap act on the run (--controls, --speed).
  bool watched() const { return watched_; }

  // Before the first step, at step `step` (0, or a resumed run's): with --paused the run waits
  // there as it does when paused later. False when the run is to end before it steps at all.
  bool Begin(long long step);
  // After step `step`: the clicks since the last step inspected; unwatched, whether no key is
  // waiting; watched, the keys taken, the pause or the speed cap waited out. False when the run
  // is to end, with the key that ends it left waiting.
  bool Continue(long long step);
  // --inspect: the JSON line of its point, on standard output, after the last step.
  void InspectAtEnd() const;

  long long speed() const { return speed_; }
  bool paused() const { return paused_; }

 private:
  using Clock = std::chrono::steady_clock;

  // Takes the control keys waiting and acts on them; false at a key that ends the run.
  bool TakeControls();
  void InspectClicks();
  void Show() const;

  platform::Backend& backend_;
  const bool controls_;
  const std::optional<Point> inspect_;
  const std::string step_name_;
  Inspector inspector_;
  SaveRequest save_;
  bool watched_;
  bool paused_;
  bool step_once_ = false;  // a step asked for while paused
  long long speed_;         // steps per second at most; 0: flat out
  long long step_ = 0;
  Clock::time_point next_due_{};  // when a capped run may take its next step
};

}  // namespace run
