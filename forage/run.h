// The run of the forage program, as its main reads: the set-up (the experiment's outputs, the
// graphics, the start screen, the typed population, or the checkpoint to go on from), the
// passes until a key, the shut-down (the checkpoint, the population destroyed, the
// free-memory figure and the closing line). The simulation is forage::Simulation's; this is what
// the program adds around it: the keyboard, the step limit, the outputs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "forage/simulation.h"
#include "platform/backend.h"
#include "run/program.h"

namespace run {
class RunContext;
}  // namespace run

namespace platform {
class StrokeFonts;
}  // namespace platform

namespace forage {

inline constexpr std::string_view kProgramName = "forage";
inline constexpr std::string_view kWindowTitle = "Foraging ants";

// Where the closing line is echoed: under the free-memory figure, once no ant walks any more.
inline constexpr platform::EchoPlace kClosingEcho{470, 124, 11};

// What the run layer is told of forage: its name, window title, and the flags of the colony
// programs it refuses.
run::ProgramFacts ProgramFacts();

// Lines until one holds a token; the rest of that line is dropped. The low 16 bits of the
// number; 0 when input ends first; a token that is no integer, or a line longer than
// platform::kMaxLineBytes, ends the run (Halt, exit 106).
// `typed`, when given, gets the line the number was on.
std::int16_t ReadPopulationSize(platform::Backend& backend, std::string* typed = nullptr);

// Waits for one line, which is the key that stopped the run when one is still waiting.
void ReadClosingLine(platform::Backend& backend);

// One line on the run, for headless runs and experiments.
std::string Summary(const Simulation& sim, std::size_t free_bytes);

// A session: one run of the program in the context its main gives it, from set-up to shut-down
// (what the run layer is told of forage is ProgramFacts(), the entry point run::ProgramMain).
class Session {
 public:
  // The set-up, in the order every program's is (run/run_setup.h); a failure ends the run by
  // Halt (a checkpoint that cannot be resumed before anything is created).
  Session(run::RunContext& context, const std::string& font_dir);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // One pass, counted (by the step limit: stepping passes, or builds of a population never
  // stepped), recorded and checkpointed; false once the run is to end (a key, unless it is one
  // of the controls; see run::Watch). The key that ends it is only looked at, never taken.
  bool Pass();
  // The shut-down; the exit code.
  int ShutDown();

  const Simulation& simulation() const { return *sim_; }

 private:
  run::RunContext& context_;
  std::unique_ptr<Simulation> sim_;
  long long passes_ = 0;  // the counts the step limit counts on
  long long builds_ = 0;
  bool begun_ = false;
};

}  // namespace forage
