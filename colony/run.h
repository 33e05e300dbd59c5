// The colony run in its three phases: start-up, ticks, shutdown.
// The program's main owns the order around these (parameters, trace file, seed, graphics);
// these own what happens inside the world.
#pragma once

#include <string>

#include "colony/parameters.h"

namespace platform {
class Backend;
class Screen;
}  // namespace platform

namespace colony {

class World;

// The eleven parameters of this build: read from the parameter file under `drive_c`, or the
// fixed values of the fixed build. A file failure ends the run (Halt) before anything else.
Parameters LoadParameters(const std::string& drive_c);
// Opens the graphics screen the way this build does; a failure ends the run (Halt, exit 1).
void OpenScreen(platform::Backend& backend, platform::Screen& screen,
                const std::string& driver_dir);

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

}  // namespace colony
