// The fixed-parameter build: the colony's sources under rules of its own. Its simulation has lean
// bands of 600 and 900 (creatures head more directly for their targets) and litters of exactly
// three young within 20; its program has the parameters set in it, and a graphics failure ends
// it without a word, its drivers looked for in a fixed directory set when it is built.
#pragma once

#include "colony/program.h"
#include "colony/rules.h"

namespace colonyfix {

inline constexpr colony::Rules kRules{.lean_bands = {600, 900},
                                      .hunter_litter_spread = 20,
                                      .fixed_hunter_litter = 3,
                                      .fixed_parameters = colony::kFixedParameters};

extern const colony::Program kProgram;

}  // namespace colonyfix
