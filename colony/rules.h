// The rules that tell one colony program from another, as one value the world holds.
// The colony and its fixed-parameter build run the same sources; what differs (the lean step
// bands, the hunters' litters, how the graphics are opened, where the parameters come from) is
// a Rules constant per program, chosen by that program's main when it is built.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "colony/parameters.h"
#include "platform/graphics.h"
#include "support/bands.h"

namespace colony {

struct Rules {
  std::string_view program_name;
  support::LeanBands lean_bands;
  // Young land within spread before to spread - 1 after the parent's row and column.
  std::int16_t hunter_litter_spread;
  // Young per hunter litter; none: the HunterLitter parameter.
  std::optional<std::int16_t> fixed_hunter_litter;
  platform::GraphicsOpening graphics;
  // The parameters set in the program; none: they are read from the parameter file.
  std::optional<Parameters> fixed_parameters;

  int HunterLitterSize(const Parameters& p) const {
    return fixed_hunter_litter ? *fixed_hunter_litter : p.HunterLitter;
  }
};

// The colony: parameters from the file, litters of HunterLitter within 40, a reported
// graphics failure.
inline constexpr Rules kColonyRules{
    "colony", support::kStandardLeanBands, 40, std::nullopt, {" ", true}, std::nullopt};

}  // namespace colony
