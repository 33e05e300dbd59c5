// The recorder of the browser build: a page has no processes, so there is no ffmpeg to record
// with and --record is refused at the start, as natively when ffmpeg cannot be started. No
// recorder is ever made, so the rest of it is never reached; the pipe and process code, the
// video's tags and ffmpeg's arguments stay out of the programs the page loads.
#include <cstdlib>

#include "run/recorder.h"

namespace run {

Recorder::Recorder(std::int64_t every, std::chrono::milliseconds stall)
    : every_(every), stall_(stall) {}

std::unique_ptr<Recorder> Recorder::Start(const std::string& path, std::int64_t, std::string& error,
                                          const Notes&, std::chrono::milliseconds) {
  error = "cannot start ffmpeg for the recording " + path + ": the browser runs no programs";
  return nullptr;
}

Recorder::~Recorder() = default;

void Recorder::Frame(const platform::Screen&) {
  std::abort();
}

bool Recorder::Finish(const platform::Screen&, std::string&, const Notes&) {
  std::abort();
}

}  // namespace run
