// The three phases of a colony run on its world: start-up, one tick, shutdown.
// colony::Simulation runs them; tests of a single phase call them on a world of their own.
#pragma once

#include <string>

namespace colony {

class World;

// After the screen is open: the panel, the empty lists, 60 slaves and then 60 hunters at random
// points of rows 200..249, columns 50..549 (row drawn first). Then the start-up is done.
void StartUp(World& world);
// One tick: prey live, purge, census; marks shown and purged; hunters live, purge, census;
// the panel; calendar step.
void Tick(World& world);
// Every list disposes of what it holds; the screen keeps the last picture.
void ShutDown(World& world);

}  // namespace colony
