// The order every program's run is set up in, stated once: the checkpoint to go on from (read
// and checked before anything is made), the outputs opened (the program's own files refused as
// outputs), the program's notes (and where a
// resumed run came from), the outputs that start with the notes (a statistics header), the
// graphics opened on the run's screen and the run built, then what the context asks of the run
// from then on (its step count, progress counts, checkpoint state and inspector). A program
// fills a RunSetup with what is its own; SetUpRun does the rest, in this order, for every one.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics.h"
#include "platform/screen.h"
#include "platform/state.h"
#include "run/checkpoint_file.h"
#include "run/run_context.h"
#include "run/watch.h"

namespace run {

// Called with the screen once it exists and before anything is drawn on it.
using OpenScreen = std::function<void(const std::shared_ptr<platform::Screen>&)>;

// `Sim` is the program's simulation: it has shared_screen() and Save().
template <class Sim>
struct RunSetup {
  std::string_view program;  // as on its command line, and in its checkpoints
  std::string_view step;     // what --ticks counts ("tick", "pass")
  platform::GraphicsOpening graphics = {};
  // Files the program makes whatever the flags (colony's trace file), which no output may be.
  std::vector<RunContext::OwnFile> own_files = {};
  // The run saved in a checkpoint, from its state.
  std::function<std::unique_ptr<Sim>(platform::StateReader&)> restore = nullptr;
  // The steps a run stands at (a resumed run counts on from there).
  std::function<long long(const Sim&)> steps = nullptr;
  // The program's own notes (seed, parameters, heap, ...): of the run resumed, or (null) of the
  // run about to be built.
  std::function<void(const Sim* resumed)> notes = nullptr;
  // Outputs of the program's own that start once the notes are known (none: nothing).
  std::function<void(bool resumed)> start_outputs = nullptr;
  // A new run, its screen opened through `open` before anything is drawn on it.
  std::function<std::unique_ptr<Sim>(const OpenScreen& open)> build = nullptr;
  // What the progress line shows of the run, and what a click on a point finds.
  std::function<std::string(const Sim&)> progress = nullptr;
  std::function<Inspection(const Sim&, int x, int y)> inspect = nullptr;
};

// Sets up the run of `setup` in `context`; a failure ends the run by Halt (a checkpoint that
// cannot be resumed before anything is made).
template <class Sim>
std::unique_ptr<Sim> SetUpRun(RunContext& context, const RunSetup<Sim>& setup) {
  const Options& options = context.options();
  std::unique_ptr<Sim> sim;
  // A run that goes on from a checkpoint has no start-up: what it would make is in the file.
  if (!options.resume.empty())
    sim = Resume(options.resume, setup.program, setup.restore, setup.steps, options.ticks,
                 setup.step);
  for (const RunContext::OwnFile& file : setup.own_files) context.AddOwnFile(file.what, file.path);
  context.OpenOutputs();
  setup.notes(sim.get());
  if (sim) {
    context.AddNote("resumed_from", options.resume);
    context.AddNote("resumed_tick", std::to_string(setup.steps(*sim)));
  }
  if (setup.start_outputs) setup.start_outputs(sim != nullptr);
  const OpenScreen open = [&](const std::shared_ptr<platform::Screen>& screen) {
    context.OpenGraphics(screen, setup.graphics);
  };
  if (sim)
    open(sim->shared_screen());
  else
    sim = setup.build(open);
  context.StartFrom(setup.steps(*sim));
  Sim* run = sim.get();
  context.SetProgressCounts([run, progress = setup.progress] { return progress(*run); });
  context.SetCheckpointState(std::string(setup.program), [run] { return run->Save(); });
  context.watch().SetInspector(
      [run, inspect = setup.inspect](int x, int y) { return inspect(*run, x, y); });
  return sim;
}

}  // namespace run
