#include "forage/run.h"

#include "platform/halt.h"
#include "platform/io_error.h"
#include "platform/screen.h"
#include "platform/state.h"
#include "platform/stroke_font.h"
#include "platform/tokens.h"
#include "run/checkpoint_file.h"
#include "run/cli.h"
#include "run/interrupt.h"
#include "run/run_context.h"
#include "run/run_setup.h"

namespace forage {

namespace {

constexpr char kEndOfInput = 26;

constexpr std::pair<run::Flag, std::string_view> kRefusals[] = {
    {run::Flag::kStats, "it keeps no per-tick counts"},
    {run::Flag::kParams, "it reads no parameter file"},
};

}  // namespace

run::ProgramFacts ProgramFacts() {
  run::ProgramFacts info{std::string(kProgramName), std::string(kWindowTitle), "pass"};
  info.flags = run::FlagSet::AllBut({run::Flag::kStats, run::Flag::kParams});
  info.refusals = kRefusals;
  return info;
}

std::int16_t ReadPopulationSize(platform::Backend& backend, std::string* typed) {
  std::string line;
  while (backend.ReadLine(line)) {
    // A line longer than a line read takes is no number (it would be a 106 anyway but for
    // blanks or leading zeros beyond any typing), and is not read to its end.
    if (line.size() > platform::kMaxLineBytes)
      throw platform::RunTimeError(platform::kInvalidNumericFormat, "ant population");
    platform::TokenReader reader(line);
    const platform::Token token = reader.Next();
    switch (token.status) {
      case platform::TokenStatus::kNumber:
        if (typed != nullptr) *typed = line;
        return token.value;
      case platform::TokenStatus::kBad:
        throw platform::RunTimeError(platform::kInvalidNumericFormat, "ant population");
      case platform::TokenStatus::kEnd:
        // The end-of-file character typed before any token ends the input, as at the console.
        if (line.find(kEndOfInput) != std::string::npos) return 0;
        break;
    }
  }
  return 0;
}

void ReadClosingLine(platform::Backend& backend) {
  std::string line;
  backend.ReadLine(line);
}

std::string Summary(const Simulation& sim, std::size_t free_bytes) {
  return std::string(kProgramName) + ": population " + std::to_string(sim.world().PopulationSize) +
         ", " + std::to_string(sim.passes()) + " passes, " + std::to_string(sim.builds()) +
         " builds, free memory " + std::to_string(free_bytes) + " bytes";
}

Session::Session(run::RunContext& context, const std::string& font_dir) : context_(context) {
  run::RunSetup<Simulation> run{.program = kProgramName, .step = "pass"};
  run.restore = [&font_dir](platform::StateReader& in) {
    return Simulation::Restore(in, font_dir);
  };
  run.steps = [](const Simulation& sim) { return sim.passes(); };
  const Setup setup{
      .seed = context.seed(), .heap_bytes = context.HeapBytes(kHeapBytes), .font_dir = font_dir};
  // The run's own notes as soon as they are known, so that a population that does not fit the
  // heap is said in the outputs it leaves. Its own heap is no whole number of KiB.
  run.notes = [&](const Simulation* resumed) {
    const Setup& s = resumed != nullptr ? resumed->setup() : setup;
    context.AddNote("seed", std::to_string(s.seed));
    context.AddNote("heap_bytes", std::to_string(s.heap_bytes));
    if (resumed != nullptr)
      context.AddNote("population", std::to_string(resumed->world().PopulationSize));
  };
  // A run that goes on from a checkpoint has no start screen to draw nor population to read.
  run.build = [&](const run::OpenScreen& open) {
    auto sim = std::make_unique<Simulation>(setup, open);
    platform::Backend& backend = context.backend();
    const EchoPoint echo = PopulationEcho(sim->fonts());
    backend.SetEcho({echo.x, echo.y, echo.colour});
    std::string typed;
    const std::int16_t size = ReadPopulationSize(backend, &typed);
    // Stopped at the prompt, the run has no population to go on with: a checkpoint of it would
    // resume with no ants and never ask. None is written (an old one stays as it was).
    if (const int signal = run::InterruptSignal();
        signal != 0 && !context.options().checkpoint.empty())
      throw platform::Halt(run::InterruptExitCode(signal),
                           "stopped at the population prompt: no checkpoint is written, as no "
                           "population was given");
    context.AddNote("population", std::to_string(size));
    sim->Populate(size, typed);
    return sim;
  };
  run.progress = [](const Simulation& sim) {
    return "population " + std::to_string(sim.world().PopulationSize);
  };
  run.inspect = [](const Simulation& sim, int x, int y) {
    const std::vector<ForagerView> found = ForagersAt(sim.world(), x, y);
    return run::Inspection{InspectionJson(sim.passes(), x, y, found), InspectionText(x, y, found)};
  };
  sim_ = run::SetUpRun(context, run);
  passes_ = sim_->passes();
  builds_ = sim_->builds();
}

Session::~Session() = default;

bool Session::Pass() {
  if (!begun_) {
    begun_ = true;
    if (!context_.watch().Begin(passes_)) return false;
  }
  if (sim_->Step() == Simulation::Pass::kStepping) {
    context_.CountStep(passes_);
    context_.AfterStep(passes_);
  } else {
    // A population that is never stepped still has to let a counted run end.
    context_.CountStep(builds_);
  }
  return context_.watch().Continue(passes_);
}

int Session::ShutDown() {
  context_.Checkpoint(passes_);
  context_.watch().InspectAtEnd();
  const std::size_t free_bytes = sim_->Finish();
  platform::Backend& backend = context_.backend();
  backend.SetEcho(kClosingEcho);
  ReadClosingLine(backend);
  context_.SetSummary(Summary(*sim_, free_bytes));
  return 0;
}

}  // namespace forage
