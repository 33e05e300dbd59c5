#include "colony/simulation.h"

#include <algorithm>
#include <new>

#include "colony/fields.h"
#include "colony/phases.h"
#include "platform/halt.h"
#include "platform/state.h"
#include "support/memory_guard.h"

namespace colony {

namespace {

constexpr std::int16_t kLastDay = 364;

// Saving and loading both walk kParameterFields, so they stay in step with each other, but
// reordering that table changes the meaning of existing checkpoints.
void SaveParameters(platform::StateWriter& out, const Parameters& p) {
  for (const ParameterField& f : kParameterFields) out.I16(p.*f.field);
}

// Any values, unless the rules fix them: then those values and no others.
Parameters LoadParameters(platform::StateReader& in, const Rules& rules) {
  Parameters p;
  for (const ParameterField& f : kParameterFields) {
    p.*f.field = in.I16();
    if (rules.fixed_parameters && p.*f.field != (*rules.fixed_parameters).*f.field)
      in.Fail(std::string(f.name) + " " + std::to_string(p.*f.field) + " where it is fixed at " +
              std::to_string((*rules.fixed_parameters).*f.field));
  }
  return p;
}

// A heap of this build's range of sizes (as --heap-kib gives), in whole granules.
std::size_t CheckedHeapBytes(platform::StateReader& in, std::uint64_t bytes) {
  // The upper limit is 64 MiB. The size is checked before the heap is built from it, so a damaged
  // checkpoint cannot ask for an arbitrary amount.
  constexpr std::uint64_t kMost = std::uint64_t{64} * 1024 * 1024;
  if (bytes < platform::Heap::kGranule || bytes > kMost || bytes % platform::Heap::kGranule != 0)
    in.Fail("a heap of " + std::to_string(bytes) + " bytes");
  return static_cast<std::size_t>(bytes);
}

void SaveWorld(platform::StateWriter& out, const World& w) {
  out.Tag("WRLD");
  for (std::int16_t v :
       {w.CreatedCount, w.GraphTick, w.Day, w.Year, w.BugCount, w.CubCount, w.SlaveCount,
        w.HunterCount, w.BugHeight, w.CubHeight, w.SlaveHeight, w.HunterHeight})
    out.I16(v);
  out.Bool(w.start_up_done);
  out.U32(w.skipped_creations);
  const World::TrueCounts& c = w.true_counts;
  for (std::int64_t v : {c.bugs, c.cubs, c.slaves, c.hunters, c.created, c.kill_marks}) out.I64(v);
  w.screen.SaveState(out);
  w.random.SaveState(out);
  w.heap.SaveLayout(out);
  out.Tag("PREY");
  w.PreyList.SaveState(out, w.heap);
  out.Tag("MARK");
  w.KillMarks.SaveState(out, w.heap);
  out.Tag("HUNT");
  w.HunterList.SaveState(out, w.heap);
}

void LoadWorld(platform::StateReader& in, World& w) {
  in.Tag("WRLD");
  // The counters wrap as they will, but the calendar only ever holds a day of the year.
  for (std::int16_t* v : {&w.CreatedCount, &w.GraphTick, &w.Day, &w.Year, &w.BugCount, &w.CubCount,
                          &w.SlaveCount, &w.HunterCount})
    *v = in.I16();
  in.Within(w.Day, 0, kLastDay, "a day");
  for (std::int16_t* v : {&w.BugHeight, &w.CubHeight, &w.SlaveHeight, &w.HunterHeight})
    *v = static_cast<std::int16_t>(in.Within(in.I16(), 0, 30, "a graph height"));
  // Only a run after its start-up is ever saved.
  w.start_up_done = in.Bool();
  if (!w.start_up_done) in.Fail("a run before its start-up");
  w.skipped_creations = in.U32();
  World::TrueCounts& c = w.true_counts;
  for (std::int64_t* v : {&c.bugs, &c.cubs, &c.slaves, &c.hunters, &c.created, &c.kill_marks})
    *v = in.Within(in.I64(), 0, INT64_MAX, "a count");
  w.screen.LoadState(in);
  w.random.LoadState(in);
  w.heap.LoadLayout(in);
  platform::HeapClaims claims(w.heap);
  in.Tag("PREY");
  w.PreyList.LoadState(in, claims, w);
  in.Tag("MARK");
  w.KillMarks.LoadState(in, claims);
  in.Tag("HUNT");
  w.HunterList.LoadState(in, claims, w);
  claims.Finish();
}

}  // namespace

// Resident memory counts one and a half times the heap size on top of the heap's own footprint: a
// heap of 512 KiB adds 768 KiB. The address space counts the world's full reservation instead.
Simulation::MemoryUse Simulation::MemoryFor(std::size_t heap_bytes) {
  constexpr std::uint64_t kRest = 1024 * 1024;  // the bitmaps, the summary, the small lists
  const std::uint64_t heap = platform::Heap::FootprintBytes(heap_bytes);
  const std::uint64_t screens = 2 * sizeof(platform::Screen);  // the run's, and a last picture
  return {heap + heap_bytes * 3 / 2 + screens + kRest,
          heap + World::ReservedBytes(heap_bytes) + screens + kRest};
}

// What the machine refuses is said where it is asked for, in one line; the members made so far
// are gone again.
Simulation::Simulation(const Setup& setup, Restored) try
    : setup_(setup),
      screen_(std::make_shared<platform::Screen>()),
      random_(setup.seed),
      heap_(setup.heap_bytes),
      world_(std::make_unique<World>(*screen_, random_, heap_, setup.rules, setup.parameters)) {
} catch (const std::bad_alloc&) {
  // Uses the `setup` argument and not `setup_`, since the members no longer exist in the handler
  // of a constructor's try block.
  throw platform::OutOfMemory(setup.heap_bytes, MemoryFor(setup.heap_bytes).address_space);
}

// Delegates to the constructor that only builds the members, then shows the screen before StartUp
// draws on it. The row set at the end describes tick 0.
Simulation::Simulation(const Setup& setup, const ShowScreen& show) : Simulation(setup, Restored{}) {
  if (show) show(screen_);
  StartUp(*world_);
  UpdateRow(world_->Year, world_->Day);
}

Simulation::~Simulation() = default;

void Simulation::UpdateRow(std::int16_t year, std::int16_t day) {
  row_.tick = tick_;
  row_.year = year;
  row_.day = day;
  row_.counts = world_->true_counts;
  row_.heap_free_units = heap_.FreeUnitsAboveTop();
  row_.low_memory = support::LowMemory(heap_);
  row_.skipped_creations = world_->skipped_creations;
}

void Simulation::Step(long long ticks) {
  World& w = *world_;
  // No tick follows the last one the count holds (a run ends there, as at --ticks).
  ticks = std::min(ticks, kMostTicks - tick_);
  for (long long i = 0; i < ticks; ++i) {
    // The panel shows the calendar as it was before the tick's own step.
    const std::int16_t year = w.Year, day = w.Day;
    Tick(w);
    ++tick_;
    summary_.Observe(tick_, w.true_counts);
    UpdateRow(year, day);
  }
}

void Simulation::ShutDown() {
  // A second call does nothing, so the lists are disposed of once.
  if (shut_down_) return;
  colony::ShutDown(*world_);
  shut_down_ = true;
}

void Simulation::Save(platform::StateWriter& out) const {
  out.Tag("CLNY");
  out.U64(setup_.seed);
  SaveParameters(out, setup_.parameters);
  out.U64(setup_.heap_bytes);
  out.I64(tick_);
  // The row's own date is saved because the world's calendar is already a day further. UpdateRow
  // derives the rest of the row again on loading.
  out.I16(row_.year);
  out.I16(row_.day);
  summary_.SaveState(out);
  SaveWorld(out, *world_);
}

std::string Simulation::SummaryRow() const {
  return platform::CsvRow<SummaryRecord>(kSummaryFields, Summary());
}

std::vector<std::uint8_t> Simulation::Save() const {
  platform::StateWriter out;
  // The screen alone is 300 KB and a full world about three times that: room for it from the
  // start, so that the state is not copied each time it outgrows its buffer.
  out.Reserve(std::size_t{1} << 20);
  Save(out);
  return out.Take();
}

std::unique_ptr<Simulation> Simulation::Restore(const Rules& rules, platform::StateReader& in) {
  in.Tag("CLNY");
  Setup setup;
  setup.rules = rules;
  setup.seed = in.U64();
  setup.parameters = LoadParameters(in, rules);
  setup.heap_bytes = CheckedHeapBytes(in, in.U64());
  // A run at the last tick the count holds could take no step more.
  const long long tick = in.Within(in.I64(), 0, kMostTicks - 1, "a tick");
  const std::int16_t year = in.I16();
  const auto day = static_cast<std::int16_t>(in.Within(in.I16(), 0, kLastDay, "a day"));
  std::unique_ptr<Simulation> sim(new Simulation(setup, Restored{}));
  try {
    sim->summary_.LoadState(in);
    LoadWorld(in, *sim->world_);
  } catch (const std::bad_alloc&) {
    throw platform::OutOfMemory(setup.heap_bytes, MemoryFor(setup.heap_bytes).address_space);
  }
  sim->tick_ = tick;
  sim->UpdateRow(year, day);
  return sim;
}

}  // namespace colony
