// What the run loop's question after each tick costs in a real window, as Google Benchmark
// measures it: the plain key poll of a run that is not watched, the watch's answer without
// --controls (the key poll and a look at the clicks: every window run now), and with
// --controls and no cap (the keys looked at, the state for the title). Needs a display (a
// virtual X server will do); compare the figures with a tick of about 300 us (colony_macro).
#include <benchmark/benchmark.h>

#include <cstdio>

#include "platform/screen.h"
#include "platform/sdl_backend.h"
#include "run/watch.h"

namespace {

// One window for all the cases, open for the whole run of the benchmark.
struct Window {
  platform::Screen screen;
  platform::SdlBackend backend{"watch_bench"};
  bool open = backend.Open(screen) == platform::kGraphicsOk;
};
Window& TheWindow() {
  static Window window;
  return window;
}

void KeyPoll(benchmark::State& state) {
  Window& w = TheWindow();
  if (!w.open) return state.SkipWithError("no window (is DISPLAY set?)");
  for (auto _ : state) benchmark::DoNotOptimize(w.backend.KeyWaiting());
}
BENCHMARK(KeyPoll);

void WatchUnwatched(benchmark::State& state) {
  Window& w = TheWindow();
  if (!w.open) return state.SkipWithError("no window (is DISPLAY set?)");
  run::Watch watch(run::Options{}, w.backend, "tick");
  long long step = 0;
  for (auto _ : state) benchmark::DoNotOptimize(watch.Continue(++step));
}
BENCHMARK(WatchUnwatched);

void WatchWithControls(benchmark::State& state) {
  Window& w = TheWindow();
  if (!w.open) return state.SkipWithError("no window (is DISPLAY set?)");
  run::Options options;
  options.controls = true;
  run::Watch watch(options, w.backend, "tick");
  long long step = 0;
  for (auto _ : state) benchmark::DoNotOptimize(watch.Continue(++step));
}
BENCHMARK(WatchWithControls);

}  // namespace

BENCHMARK_MAIN();
