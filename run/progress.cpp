#include "run/progress.h"

#include <algorithm>
#include <cmath>

namespace run {

ProgressLine::ProgressLine(std::string step, std::int64_t total, std::FILE* out,
                           Clock::time_point start)
    : step_(std::move(step)),
      total_(total),
      out_(out),
      start_(start),
      shown_at_(start),
      looked_(start) {}

std::string ProgressLine::Text(const std::string& step, long long done, std::int64_t total,
                               double per_second, const std::string& counts) {
  std::string text = step + " " + std::to_string(done) + " of " + std::to_string(total);
  if (per_second > 0) {
    const auto left = static_cast<long long>(std::ceil((total - done) / per_second));
    text += " (" + std::to_string(std::llround(per_second)) + "/s, " + std::to_string(left) +
            " s left)";
  }
  if (!counts.empty()) text += ": " + counts;
  return text;
}

void ProgressLine::Look(long long done, Clock::time_point now) {
  using Seconds = std::chrono::duration<double>;
  // The next look comes after what the latest pace does in a fiftieth of the interval, so a run
  // whose steps slow down as its population grows is still shown in time.
  const double seconds = Seconds(now - looked_).count();
  const long long steps = done - looked_at_;
  long long stride = 1;
  if (seconds > 0 && steps > 0)
    stride =
        std::max<long long>(1, std::llround(steps / seconds * Seconds(kInterval).count() / 50));
  looked_ = now;
  looked_at_ = done;
  next_look_ = done + stride;
  if (now - shown_at_ < kInterval) return;
  shown_at_ = now;
  const double elapsed = Seconds(now - start_).count();
  const std::string text = Text(step_, done, total_, elapsed > 0 ? (done - first_) / elapsed : 0,
                                counts_ ? counts_() : "");
  // Blanks cover what is left of a longer line before.
  std::fprintf(out_, "\r%s%*s", text.c_str(),
               static_cast<int>(width_ > text.size() ? width_ - text.size() : 0), "");
  std::fflush(out_);
  width_ = text.size();
}

void ProgressLine::End() {
  if (width_ == 0) return;
  std::fprintf(out_, "\r%*s\r", static_cast<int>(width_), "");
  std::fflush(out_);
  width_ = 0;
}

}  // namespace run
