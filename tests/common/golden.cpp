#include "common/golden.h"

namespace golden {

std::uint64_t PixelDigest(const std::uint8_t* pixels, std::size_t count) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (std::size_t i = 0; i < count; ++i) {
    h ^= pixels[i];
    h *= 0x100000001b3ull;
  }
  return h;
}

std::ostream& operator<<(std::ostream& out, const ColonyOutcome& o) {
  return out << std::hex << "{0x" << o.screen << ", 0x" << o.ticks << ", " << std::dec << o.bugs
             << ", " << o.cubs << ", " << o.slaves << ", " << o.hunters << ", " << o.created << ", "
             << o.skipped << "}";
}

std::ostream& operator<<(std::ostream& out, const ForageOutcome& o) {
  return out << std::hex << "{0x" << o.screen << ", " << std::dec << o.passes << ", " << o.builds
             << ", " << o.free_bytes << "}";
}

// Recorded from the build these scenarios were first written against. Re-record a line only
// for a change of behaviour that is meant. One scenario a line: name, program, seed, ticks,
// parameters; then the outcome as recorded.
// clang-format off
const std::vector<ColonyScenario>& ColonyScenarios() {
  using enum Program;
  static const std::vector<ColonyScenario> kScenarios = {
      {"ColonySeed1", kColony, 1, 2000, "", {0x6f99c56eeca7b40a, 0x1ebfcbe0bfdc171f, 137, 4238, 6324, 0, -32484, 0}},
      {"ColonySeed2", kColony, 2, 5000, "", {0xeefb8b12d3490c2, 0xf35f9de2577e2c01, 226, 4140, 6457, 0, 4340, 0}},
      {"ColonySeed3", kColony, 3, 5000, "", {0x21e8e46ba89ffe6d, 0x90e01f782cd49737, 2423, 5623, 3217, 0, 24906, 0}},
      {"ColonyfixSeed1", kColonyfix, 1, 5000, "", {0x8949beb10f769ff7, 0xd17bba2755d49f96, 0, 0, 5587, 0, 8936, 0}},
      {"ColonyfixSeed2", kColonyfix, 2, 5000, "", {0xa7aa4bb59089f4c6, 0xb3db7e2c2bde79a5, 0, 13, 6493, 0, 8659, 0}},
      {"ColonyfixSeed5", kColonyfix, 5, 2000, "", {0x484d2ea42cf9fe03, 0xb032a2c1b73ab54e, 6699, 3856, 1559, 0, 20401, 0}},
      {"HunterHeavySeed3", kColony, 3, 3000, kHunterHeavy, {0x5973f449113a8c1b, 0x98cde7bef0d923a1, 0, 0, 0, 10741, 16092, 12}},
      {"HunterHeavySeed26", kColony, 26, 3000, kHunterHeavy, {0xea17eb00a9876e97, 0x51c2d98d55312754, 0, 0, 0, 8167, 10932, 0}},
  };
  return kScenarios;
}

// Name, seed, population, passes; then the outcome as recorded.
const std::vector<ForageScenario>& ForageScenarios() {
  static const std::vector<ForageScenario> kScenarios = {
      {"Forage300Seed1", 1, 300, 3000, {0xd8b18c7c194d89ea, 3000, 1, 1638352}},
      {"Forage300Seed2", 2, 300, 500, {0x58e675d3ae6b46f2, 500, 1, 1638352}},
      {"Forage3000Seed4", 4, 3000, 400, {0x341202ff0d986d2d, 400, 1, 1638352}},
  };
  return kScenarios;
}
// clang-format on

}  // namespace golden
