// The recorder of the browser build: a page has no processes, so there is no ffmpeg to record
// with. A page that records (web/record_worker.js) sets Module.onRecordFrame and gets each
// frame as the screen's colour indices, the same frames, on the same steps, as ffmpeg gets them
// natively, and encodes them itself; elsewhere (no such hook, under node say) --record is
// refused at the start, as natively when ffmpeg cannot be started. The pipe and process code,
// the video's tags and ffmpeg's arguments stay out of the programs the page loads.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>

#include "platform/screen.h"
#include "run/recorder.h"

namespace {

constexpr int kPixels = platform::Screen::kWidth * platform::Screen::kHeight;

// NOLINTBEGIN: emscripten's macros define the functions the page's script implements.
EM_JS(int, PageRecords, (), { return Module.onRecordFrame ? 1 : 0; });
EM_JS(void, PageRecordFrame, (const std::uint8_t* pixels, int size),
      { Module.onRecordFrame(HEAPU8.slice(pixels, pixels + size)); });
// NOLINTEND

}  // namespace

namespace run {

Recorder::Recorder(std::int64_t every, std::chrono::milliseconds stall)
    : every_(every), stall_(stall) {}

std::unique_ptr<Recorder> Recorder::Start(const std::string& path, std::int64_t every,
                                          std::string& error, const Notes&,
                                          std::chrono::milliseconds stall) {
  if (PageRecords() == 0) {
    error = "cannot start ffmpeg for the recording " + path + ": the browser runs no programs";
    return nullptr;
  }
  std::unique_ptr<Recorder> recorder(new Recorder(every, stall));
  recorder->last_.assign(kPixels, 0);
  return recorder;
}

Recorder::~Recorder() = default;

void Recorder::Frame(const platform::Screen& screen) {
  const std::uint8_t* pixels = screen.Pixels();
  std::copy(pixels, pixels + kPixels, last_.begin());
  ++frames_;
  PageRecordFrame(pixels, kPixels);
}

// As natively: one more frame unless the last frame shows the screen already. The page writes
// the file from the frames.
bool Recorder::Finish(const platform::Screen& screen, std::string& error, const Notes&) {
  if (frames_ == 0 || !std::equal(last_.begin(), last_.end(), screen.Pixels())) Frame(screen);
  error.clear();
  return true;
}

}  // namespace run
