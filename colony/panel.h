// The statistics panel in the upper right and the four population graph bands below.
// DrawPanel draws the fixed part once; UpdatePanel rewrites the number fields and adds one
// point per kind every tick. Both draw onto the creatures' own screen, so their pixels are
// obstacles, and white ones count as hunters, like any others.
#pragma once

namespace colony {

class World;

// Legend swatches, labels, dotted baselines (the dotted style stays set); heights to 0.
void DrawPanel(World& world);
// Counts, total alive, created count and calendar; one graph point per kind at
// x = GraphTick / 10 + 20 with square-root heights capped at 30; a year line on day 1.
void UpdatePanel(World& world);

}  // namespace colony
