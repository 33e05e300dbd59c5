#include "colony/run.h"

#include "colony/inspect.h"
#include "colony/run_summary.h"
#include "colony/stats_file.h"
#include "platform/halt.h"
#include "platform/state.h"
#include "run/checkpoint_file.h"
#include "run/cli.h"
#include "run/run_context.h"

namespace colony {

namespace {

constexpr std::pair<run::Flag, std::string_view> kFixedRefusals[] = {
    {run::Flag::kParams, "its parameters are fixed"}};

// The run the checkpoint of --resume holds; anything wrong with it ends the run (Halt) before
// anything is made.
std::unique_ptr<Simulation> Resumed(const run::Options& options, const Program& program) {
  const std::vector<std::uint8_t> state =
      run::ReadCheckpoint(options.resume, std::string(program.name));
  platform::StateReader in(state);
  std::unique_ptr<Simulation> sim;
  try {
    sim = Simulation::Restore(program.rules, in);
    in.End();
  } catch (const platform::BadState& bad) {
    throw platform::Halt(run::kBadCheckpointExit,
                         "cannot resume from " + options.resume + ": damaged (" + bad.what() + ")");
  }
  if (options.ticks && *options.ticks <= sim->tick())
    throw platform::Halt(run::kUsageExit, "--ticks " + std::to_string(*options.ticks) +
                                              ": the checkpoint is at tick " +
                                              std::to_string(sim->tick()) + " already");
  return sim;
}

}  // namespace

Parameters LoadParameters(const Program& program, const std::string& drive_c,
                          const std::string& file) {
  if (program.fixed_parameters) return *program.fixed_parameters;
  return file.empty() ? ReadParameters(drive_c) : ReadParameterFile(file);
}

run::ProgramInfo ProgramInfoOf(const Program& program) {
  run::ProgramInfo info{std::string(program.name), "Ant colony", "tick",
                        std::string(kSummaryColumns)};
  if (program.fixed_parameters) {
    info.flags = run::FlagSet::AllBut({run::Flag::kParams});
    info.refusals = kFixedRefusals;
  }
  return info;
}

std::string Summary(const Program& program, const Simulation& sim) {
  const World& w = sim.world();
  return std::string(program.name) + ": " + std::to_string(sim.tick()) + " ticks, year " +
         std::to_string(w.Year) + " day " + std::to_string(w.Day) + ": bugs " +
         std::to_string(w.BugCount) + ", cubs " + std::to_string(w.CubCount) + ", slaves " +
         std::to_string(w.SlaveCount) + ", hunters " + std::to_string(w.HunterCount) +
         ", total since start " + std::to_string(w.CreatedCount) + ", skipped creations " +
         std::to_string(w.skipped_creations);
}

std::string LiveCounts(const World& w) {
  const World::TrueCounts& c = w.true_counts;
  return "bugs " + std::to_string(c.bugs) + ", cubs " + std::to_string(c.cubs) + ", slaves " +
         std::to_string(c.slaves) + ", hunters " + std::to_string(c.hunters);
}

ProgramRun::ProgramRun(run::RunContext& context, const Program& program, const std::string& drive_c)
    : context_(context), program_(program) {
  const run::Options& options = context.options();
  // A run that goes on from a checkpoint has no start-up: what it would make is in the file.
  if (!options.resume.empty()) sim_ = Resumed(options, program);
  context.OpenOutputs();
  Setup setup;
  if (sim_) {
    setup = sim_->setup();
  } else {
    setup.rules = program.rules;
    setup.parameters = LoadParameters(program, drive_c, options.params);
    setup.seed = context.seed();
    setup.heap_bytes = context.HeapBytes(platform::Heap::kDefaultCapacity);
  }
  stats_ = context.StartStats();
  if (stats_ != nullptr)
    WriteStatsHeader(stats_, {program.name, run::Version(), setup.seed, setup.parameters,
                              setup.heap_bytes / 1024, options.resume, sim_ ? sim_->tick() : 0});
  trace_.emplace(kTraceFileName, sim_ ? TraceFile::Opening::kKeep : TraceFile::Opening::kCreate);
  const auto show = [&](const std::shared_ptr<platform::Screen>& screen) {
    context.OpenGraphics(screen, program.graphics);
  };
  if (sim_)
    show(sim_->shared_screen());
  else
    sim_ = std::make_unique<Simulation>(setup, show);
  ticks_ = sim_->tick();
  context.SetProgressCounts([this] { return LiveCounts(sim_->world()); });
  context.SetCheckpointState(std::string(program.name), [this] { return sim_->Save(); });
  context.watch().SetInspector([this](int x, int y) {
    const std::vector<Individual> found = IndividualsAt(sim_->world(), x, y);
    return run::Inspection{InspectionJson(sim_->tick(), x, y, found), InspectionText(x, y, found)};
  });
}

ProgramRun::~ProgramRun() = default;

bool ProgramRun::Tick() {
  if (!begun_) {
    begun_ = true;
    if (!context_.watch().Begin(ticks_)) return false;
  }
  sim_->Step(1);
  context_.CountStep(ticks_);
  if (stats_ != nullptr) {
    WriteStatsRow(stats_, sim_->row());
    // A watched run's rows reach the file as they come, for a chart that follows it.
    if (context_.watch().watched()) std::fflush(stats_);
  }
  context_.AfterStep(ticks_);
  return context_.watch().Continue(ticks_);
}

int ProgramRun::ShutDown() {
  context_.Checkpoint(ticks_);
  context_.watch().InspectAtEnd();
  sim_->ShutDown();
  trace_->Close();
  context_.SetSummary(Summary(program_, *sim_));
  context_.SetSummaryRow(sim_->SummaryRow());
  return 0;
}

}  // namespace colony
