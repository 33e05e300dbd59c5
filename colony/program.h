// A colony program as data: what tells one colony program from another beyond the rules of its
// simulation (colony/rules.h): its name, where its parameters come from and how it opens its
// graphics.
#pragma once

#include <optional>
#include <string_view>

#include "colony/parameters.h"
#include "colony/rules.h"
#include "platform/graphics.h"

namespace colony {

struct Program {
  std::string_view name;  // as on the command line
  Rules rules;
  // The parameters set in the program; none: read from the parameter file (or --params).
  std::optional<Parameters> fixed_parameters = std::nullopt;
  platform::GraphicsOpening graphics = {};
};

// The colony: parameters from the file, a graphics failure reported on the console.
inline constexpr Program kColonyProgram{.name = "colony", .rules = kColonyRules};

}  // namespace colony
