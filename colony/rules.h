// The rules that tell the fixed-parameter build from the colony, chosen at build time.
// COLONY_FIXED_BUILD selects the fixed build: its parameters are set in the program, hunters
// breed exactly three young with a spread of 20, and the graphics open silently. The lean step
// bands differ too; they live with the band routines.
#pragma once

#include "colony/parameters.h"

namespace colony::rules {

#ifdef COLONY_FIXED_BUILD
inline constexpr bool kFixedBuild = true;
inline constexpr const char* kProgramName = "colonyfix";
inline constexpr int kHunterLitterSpread = 20;
#else
inline constexpr bool kFixedBuild = false;
inline constexpr const char* kProgramName = "colony";
inline constexpr int kHunterLitterSpread = 40;
#endif

// Young per hunter litter: the parameter, or three in the fixed build.
constexpr int HunterLitterSize(const Parameters& p) {
  return kFixedBuild ? 3 : p.HunterLitter;
}

}  // namespace colony::rules
