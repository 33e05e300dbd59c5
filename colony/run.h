// The colony run in its three phases (start-up, ticks, shutdown) and the whole program run
// around them: parameters, trace file, graphics, the tick loop until a key.
#pragma once

#include <string>

#include "colony/parameters.h"
#include "colony/rules.h"

namespace run {
class RunContext;
}  // namespace run

namespace colony {

class World;

// The eleven parameters under `rules`: the fixed ones, or read from `file` (--params) when it
// is given, else from the parameter file under `drive_c`. A file failure ends the run (Halt)
// before anything else.
Parameters LoadParameters(const Rules& rules, const std::string& drive_c,
                          const std::string& file = "");

// After the screen is open: the panel, the empty lists, 60 slaves and then 60 hunters at random
// points of rows 200..249, columns 50..549 (row drawn first). Then the colony is running.
void StartUp(World& world);
// One tick: prey live, purge, census; marks shown and purged; hunters live, purge, census;
// statistics; calendar step.
void Tick(World& world);
// Every list disposes of what it holds; the screen keeps the last picture.
void ShutDown(World& world);

// One line on the state of the run, for headless runs and experiments.
std::string Summary(const World& world, long long ticks);
// The true live counts of the kinds, for the progress line: "bugs 7328, cubs 3415, ...".
std::string LiveCounts(const World& world);

// The whole run of a colony program under `rules`: the outputs of an experiment, parameters,
// statistics header, trace file, graphics, start-up, ticks until a key is waiting (each with
// its statistics row, recorded frame and progress), shutdown; the summary line and row. A colony
// program with fixed parameters refuses --params (exit 64). Returns the exit code; failures end it
// by Halt.
int RunColony(run::RunContext& context, const Rules& rules, const std::string& drive_c);

}  // namespace colony
