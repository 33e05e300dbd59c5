// The rules that tell one colony simulation from another, as one value the world holds.
// The colony and its fixed-parameter build run the same sources; what differs in the simulation
// (the lean step bands, the hunters' litters) is a Rules value per program. What differs in the
// program around it (its name, its parameters' source, its graphics) is colony::Program's.
#pragma once

#include <cstdint>
#include <optional>

#include "colony/parameters.h"
#include "support/bands.h"

namespace colony {

struct Rules {
  support::LeanBands lean_bands = support::kStandardLeanBands;
  // Young land within spread before to spread - 1 after the parent's row and column.
  std::int16_t hunter_litter_spread = 40;
  // Young per hunter litter; none: the HunterLitter parameter.
  std::optional<std::int16_t> fixed_hunter_litter = std::nullopt;
  // The parameters every run under these rules has (a saved run with others is not one of
  // them); none: any.
  std::optional<Parameters> fixed_parameters = std::nullopt;

  int HunterLitterSize(const Parameters& p) const {
    return fixed_hunter_litter ? *fixed_hunter_litter : p.HunterLitter;
  }
};

// The colony's: the standard lean bands, litters of HunterLitter within 40.
inline constexpr Rules kColonyRules{};

}  // namespace colony
