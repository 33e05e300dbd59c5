// One colony run as a value: built in one step from its setup, stepped, saved whole and built
// again from what was saved. Owns the run's screen, random generator, heap and world, the tick
// count and what the summary has seen, so that a caller (a program, a test, a benchmark, the
// Python module) holds a whole run and nothing else; many simulations are independent worlds.
// Draws only on its own screen; whoever shows it (a window) is handed the screen to show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "colony/parameters.h"
#include "colony/rules.h"
#include "colony/run_summary.h"
#include "colony/world.h"
#include "platform/heap.h"
#include "platform/random.h"
#include "platform/screen.h"

namespace platform {
class StateReader;
class StateWriter;
}  // namespace platform

namespace colony {

// A run as data, with a default for everything: the colony's rules with the shipped
// parameters, seed 1, the default heap.
struct Setup {
  Rules rules = kColonyRules;
  Parameters parameters = kFixedParameters;
  std::uint64_t seed = 1;
  std::size_t heap_bytes = platform::Heap::kDefaultCapacity;
};

// What the statistics file's row of one tick holds (its columns in order).
struct TickRow {
  long long tick = 0;
  std::int16_t year = 0, day = 0;  // as the panel showed them in the tick
  World::TrueCounts counts;        // the live counts, created, the tick's kill marks
  std::size_t heap_free_units = 0;
  bool low_memory = false;
  std::uint32_t skipped_creations = 0;
};

// Called with the screen once it exists and before anything is drawn on it: where a window is
// opened on it. A failure there (Halt) ends the building.
using ShowScreen = std::function<void(const std::shared_ptr<platform::Screen>&)>;

class Simulation {
 public:
  // The most ticks a run counts: Step goes no further, and a saved run that stands there (no
  // tick could follow) is refused.
  static constexpr long long kMostTicks = INT64_MAX;
  // The run after its start-up: the panel, then 60 slaves and 60 hunters. A heap too small for
  // them ends the building (Halt, heap overflow); a machine without the memory for the heap,
  // screens and lists ends it too (Halt, platform::OutOfMemory).
  explicit Simulation(const Setup& setup, const ShowScreen& show = {});
  // The run saved by Save, under `rules` (which the saved run's program had); anything in
  // `state` that does not fit a run is refused (platform::BadState) with nothing built, and a
  // machine without the memory for it as the constructor says.
  static std::unique_ptr<Simulation> Restore(const Rules& rules, platform::StateReader& state);

  // What a run on a heap of `heap_bytes` takes of the machine: its address space (the heap
  // with its bookkeeping, the room each list reserves, the screens), and its resident memory
  // once the heap is full (about one individual per 64 bytes of heap, each with its place in
  // its list's pool, its record and its index entries): 190 MiB were measured at 64 MiB.
  struct MemoryUse {
    std::uint64_t resident;
    std::uint64_t address_space;
  };
  static MemoryUse MemoryFor(std::size_t heap_bytes);
  ~Simulation();
  Simulation(const Simulation&) = delete;
  Simulation& operator=(const Simulation&) = delete;

  // Runs `ticks` ticks (none beyond kMostTicks).
  void Step(long long ticks = 1);
  // Ticks run since the start-up (in every run this one continues).
  long long tick() const { return tick_; }
  // The statistics row of the last tick (tick 0: the counts after the start-up).
  const TickRow& row() const { return row_; }
  const World::TrueCounts& counts() const { return world_->true_counts; }
  // The summary of the run so far, and its CSV row (the columns kSummaryFields).
  SummaryRecord Summary() const { return summary_.Record(setup_.seed, tick_, *world_); }
  std::string SummaryRow() const;
  const RunSummary& summary() const { return summary_; }
  const Setup& setup() const { return setup_; }
  // The rules' parameters from the next tick on; a checkpoint then holds these, so that a run
  // resumed from it goes on with them. Individuals made already keep the spans they were made
  // with, as they keep them when the parameter file is read.
  void SetParameters(const Parameters& parameters) {
    setup_.parameters = parameters;
    world_->params = parameters;
  }
  const platform::Screen& screen() const { return *screen_; }
  // The screen as whoever shows it holds it: it may outlive the simulation (the last picture).
  std::shared_ptr<platform::Screen> shared_screen() const { return screen_; }
  const platform::Heap& heap() const { return heap_; }
  World& world() { return *world_; }
  const World& world() const { return *world_; }

  // The whole state of the run, from which Restore builds the same run: the next ticks, rows,
  // screens and summary are those this one would give.
  void Save(platform::StateWriter& out) const;
  std::vector<std::uint8_t> Save() const;
  // The end of the run: every list disposes of what it holds (the screen keeps the last
  // picture). No tick may follow; Save then has nothing to save.
  void ShutDown();

 private:
  struct Restored {};
  Simulation(const Setup& setup, Restored);
  void UpdateRow(std::int16_t year, std::int16_t day);

  Setup setup_;
  std::shared_ptr<platform::Screen> screen_;
  platform::Random random_;
  platform::Heap heap_;
  std::unique_ptr<World> world_;
  RunSummary summary_;
  long long tick_ = 0;
  TickRow row_;
  bool shut_down_ = false;
};

}  // namespace colony
