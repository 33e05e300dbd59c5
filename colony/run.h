// The run of a colony program, as its main reads: the set-up (the experiment's outputs, the
// parameters or the checkpoint to go on from, the statistics header, the trace file, the
// graphics, the start-up), the ticks until a key, the shut-down (the checkpoint, the lists
// disposed of, the trace file closed, the summary). The simulation is colony::Simulation's;
// this is what a program adds around it.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "colony/parameters.h"
#include "colony/program.h"
#include "colony/simulation.h"
#include "colony/trace_file.h"
#include "run/program.h"

namespace run {
class RunContext;
}  // namespace run

namespace colony {

// The eleven parameters of `program`: the fixed ones, or read from `file` (--params) when it is
// given, else from the parameter file under `drive_c`. A file failure ends the run (Halt)
// before anything else.
Parameters LoadParameters(const Program& program, const std::string& drive_c,
                          const std::string& file = "");

// What the run layer is told of a colony program: its name, window title, summary columns, and
// the flags it refuses (--params, when its parameters are fixed).
run::ProgramFacts ProgramFactsOf(const Program& program);

// One line on the state of the run, for headless runs and experiments.
std::string Summary(const Program& program, const Simulation& sim);
// The true live counts of the kinds, for the progress line: "bugs 7328, cubs 3415, ...".
std::string LiveCounts(const World& world);

// A session: one run of the program in the context its main gives it, from set-up to shut-down
// (the program as data is Program, what the run layer is told of it ProgramFacts, the entry
// point run::ProgramMain).
class Session {
 public:
  // The set-up, in the order every program's is (run/run_setup.h); a failure ends the run by
  // Halt (a checkpoint that cannot be resumed before anything is created).
  Session(run::RunContext& context, const Program& program, const std::string& drive_c);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // One tick with its statistics row, recorded frame, checkpoint and progress; false once the
  // run is to end (a key, unless it is one of the controls; see run::Watch). A run that starts
  // paused (--paused) waits in the first call before its tick, and may end there.
  bool Tick();
  // The shut-down (with --inspect's line, before the lists are disposed of); the exit code.
  int ShutDown();

 private:
  run::RunContext& context_;
  const Program& program_;
  std::FILE* stats_ = nullptr;
  std::optional<TraceFile> trace_;
  std::unique_ptr<Simulation> sim_;
  long long ticks_ = 0;  // the tick count the step limit counts on
  bool begun_ = false;
};

}  // namespace colony
