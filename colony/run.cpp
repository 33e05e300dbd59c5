/*
 * Builds a simulation from a program description and a run context, drives it tick by tick and
 * reports its outcome. The Session constructor fills a RunSetup with callbacks and passes it to
 * SetUpRun, which hands back the simulation. Tick then steps it, writes a statistics row and asks
 * the watch whether to go on. ShutDown saves and inspects the colony before disposing of it, then
 * sets the summary.
 */
#include "colony/run.h"

#include "colony/fields.h"
#include "colony/inspect.h"
#include "colony/run_summary.h"
#include "colony/stats_file.h"
#include "colony/trace_file.h"
#include "platform/halt.h"
#include "platform/state.h"
#include "run/checkpoint_file.h"
#include "run/cli.h"
#include "run/run_context.h"
#include "run/run_setup.h"

namespace colony {

namespace {

constexpr std::pair<run::Flag, std::string_view> kFixedRefusals[] = {
    {run::Flag::kParams, "its parameters are fixed"}};

}  // namespace

Parameters LoadParameters(const Program& program, const std::string& drive_c,
                          const std::string& file) {
  // Fixed parameters win over everything, and no file is opened for them. An empty `file` means
  // that none was named, so the one under drive C: is read.
  if (program.fixed_parameters) return *program.fixed_parameters;
  return file.empty() ? ReadParameters(drive_c) : ReadParameterFile(file);
}

run::ProgramFacts ProgramFactsOf(const Program& program) {
  run::ProgramFacts info{std::string(program.name), "Ant colony", "tick",
                         platform::CsvHeader<SummaryRecord>(kSummaryFields)};
  info.memory_per_run = [](const run::Options& options) {
    // The option counts in KiB and the default capacity is already in bytes: 512 becomes 524,288.
    const Simulation::MemoryUse use = Simulation::MemoryFor(
        options.heap_kib ? *options.heap_kib * 1024 : platform::Heap::kDefaultCapacity);
    return run::RunMemory{use.resident, use.address_space};
  };
  // Taking the flag out of the accepted set goes together with the text that tells why it is
  // refused.
  if (program.fixed_parameters) {
    info.flags = run::FlagSet::AllBut({run::Flag::kParams});
    info.refusals = kFixedRefusals;
  }
  return info;
}

std::string Summary(const Program& program, const Simulation& sim) {
  // The last row's, as the statistics file has them: the panel's fields wrap at 32,767, and its
  // calendar is already a day on.
  const TickRow& row = sim.row();
  const World::TrueCounts& c = row.counts;
  return std::string(program.name) + ": " + std::to_string(sim.tick()) + " ticks, year " +
         std::to_string(row.year) + " day " + std::to_string(row.day) + ": bugs " +
         std::to_string(c.bugs) + ", cubs " + std::to_string(c.cubs) + ", slaves " +
         std::to_string(c.slaves) + ", hunters " + std::to_string(c.hunters) +
         ", total since start " + std::to_string(c.created) + ", skipped creations " +
         std::to_string(row.skipped_creations);
}

std::string LiveCounts(const World& w) {
  // These are the world's counters as they stand now, not those of the last row that Summary uses.
  const World::TrueCounts& c = w.true_counts;
  return "bugs " + std::to_string(c.bugs) + ", cubs " + std::to_string(c.cubs) + ", slaves " +
         std::to_string(c.slaves) + ", hunters " + std::to_string(c.hunters);
}

Session::Session(run::RunContext& context, const Program& program, const std::string& drive_c)
    : context_(context), program_(program) {
  // Shared by the callbacks below, several of which capture it or the constructor's arguments by
  // reference. Those must not be called once the constructor has returned; steps, progress and
  // inspect capture nothing.
  Setup setup;
  run::RunSetup<Simulation> run{.program = program.name,
                                .step = "tick",
                                .graphics = program.graphics,
                                .own_files = {{"the trace file", std::string(kTraceFileName)}}};
  run.restore = [&program](platform::StateReader& in) {
    return Simulation::Restore(program.rules, in);
  };
  run.steps = [](const Simulation& sim) { return sim.tick(); };
  run.notes = [&](const Simulation* resumed) {
    // A resumed run takes its setup from the saved simulation, so the notes tell the values it
    // really runs with, and the parameter file is not read again.
    if (resumed != nullptr) {
      setup = resumed->setup();
    } else {
      setup.rules = program.rules;
      setup.parameters = LoadParameters(program, drive_c, context.options().params);
      setup.seed = context.seed();
      setup.heap_bytes = context.HeapBytes(platform::Heap::kDefaultCapacity);
    }
    for (run::Note& note : RunNotes(setup.seed, setup.parameters, setup.heap_bytes / 1024))
      context.AddNote(std::move(note.key), std::move(note.value));
  };
  run.start_outputs = [&](bool resumed) {
    stats_ = context.StartStats();
    if (stats_ != nullptr) WriteStatsHeader(stats_, context.Provenance());
    // A resumed run keeps the trace file it finds, while a new run creates it.
    trace_.emplace(kTraceFileName,
                   resumed ? TraceFile::Opening::kKeep : TraceFile::Opening::kCreate);
  };
  // Reads the setup that notes has filled, so for a new run notes has to come first.
  run.build = [&](const run::OpenScreen& open) {
    return std::make_unique<Simulation>(setup, open);
  };
  run.progress = [](const Simulation& sim) { return LiveCounts(sim.world()); };
  run.inspect = [](const Simulation& sim, int x, int y) {
    const std::vector<Individual> found = IndividualsAt(sim.world(), x, y);
    return run::Inspection{InspectionJson(sim.tick(), x, y, found), InspectionText(x, y, found)};
  };
  sim_ = run::SetUpRun(context, run);
  // Taken from the simulation, so a run resumed at tick 500 counts on from there instead of from
  // 0.
  ticks_ = sim_->tick();
}

Session::~Session() = default;

bool Session::Tick() {
  // The watch is begun once, on the first call and before any step. If it declines, the caller's
  // loop ends with no tick done and goes on to ShutDown.
  if (!begun_) {
    begun_ = true;
    if (!context_.watch().Begin(ticks_)) return false;
  }
  sim_->Step(1);
  context_.CountStep(ticks_);
  if (stats_ != nullptr) {
    // Written before the watch is asked whether to continue, so the tick on which a run stops
    // still has its row.
    WriteStatsRow(stats_, sim_->row());
    // A watched run's rows reach the file as they come, for a chart that follows it. In the
    // browser the window back end flushes the program's files whenever the page can look (its
    // turns, an output or an inspection told): a flush each tick there is a call out to the
    // page's file system each tick.
#ifndef __EMSCRIPTEN__
    if (context_.watch().watched()) std::fflush(stats_);
#endif
  }
  context_.AfterStep(ticks_);
  return context_.watch().Continue(ticks_);
}

int Session::ShutDown() {
  // The checkpoint and the last inspection need the living colony, so both come before the
  // simulation's ShutDown empties the lists. The summary text can follow because its counts come
  // from the stored last row, not from the lists.
  context_.Checkpoint(ticks_);
  context_.watch().InspectAtEnd();
  sim_->ShutDown();
  trace_->Close();
  context_.SetSummary(Summary(program_, *sim_));
  context_.SetSummaryRow(sim_->SummaryRow());
  return 0;
}

}  // namespace colony
