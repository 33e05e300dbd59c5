// The progress line of a long headless run: steps done of the total, steps per second, the
// run's live counts and the time left, rewritten in place on a terminal a few times a second.
// Reads the clock only every so many steps, as many as the latest pace does in a fiftieth of the
// update interval, so the line costs nothing a run would notice.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace run {

class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;
  // The line is at most this often rewritten.
  static constexpr std::chrono::milliseconds kInterval{250};

  // `step` names one step ("tick"); `total` is the run's --ticks; the line goes to `out`; the
  // rate counts from `start`.
  ProgressLine(std::string step, std::int64_t total, std::FILE* out,
               Clock::time_point start = Clock::now());
  // What the line shows after the rate: the live counts, asked for only when the line is
  // rewritten.
  void SetCounts(std::function<std::string()> counts) { counts_ = std::move(counts); }

  // A run that goes on from a checkpoint: its first step is the one after `done`, and the rate
  // counts only the steps made from there.
  void StartFrom(long long done) {
    first_ = looked_at_ = done;
    next_look_ = done + 1;
  }
  // After step `done` of the run.
  void Step(long long done) {
    if (done >= next_look_) Look(done, Clock::now());
  }
  // Looks at the clock reading `now` after step `done`: rewrites the line when it is due.
  void Look(long long done, Clock::time_point now);
  // Blanks the line, so what the run writes next starts on a clean line.
  void End();

  // The text of the line: "tick 1200 of 20000 (5300/s, 3 s left): <counts>".
  static std::string Text(const std::string& step, long long done, std::int64_t total,
                          double per_second, const std::string& counts);

 private:
  std::string step_;
  std::int64_t total_;
  std::FILE* out_;
  std::function<std::string()> counts_;
  Clock::time_point start_;
  Clock::time_point shown_at_;
  long long first_ = 0;
  long long next_look_ = 1;
  long long looked_at_ = 0;
  Clock::time_point looked_;
  std::size_t width_ = 0;  // of the line now on the terminal
};

}  // namespace run
