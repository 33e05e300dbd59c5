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
  return out << std::hex << "{0x" << o.screen << "ull, 0x" << o.ticks << "ull, " << std::dec
             << o.bugs << ", " << o.cubs << ", " << o.slaves << ", " << o.hunters << ", "
             << o.created << ", " << o.skipped << "}";
}

std::ostream& operator<<(std::ostream& out, const ForageOutcome& o) {
  return out << std::hex << "{0x" << o.screen << "ull, " << std::dec << o.passes << ", " << o.builds
             << ", " << o.free_bytes << "}";
}

// Recorded from the build these scenarios were first written against. Re-record a line only
// for a change of behaviour that is meant.
const std::vector<ColonyScenario>& ColonyScenarios() {
  static const std::vector<ColonyScenario> scenarios = {
      {"ColonySeed1",
       Program::kColony,
       1,
       2000,
       "",
       {0x6f99c56eeca7b40aull, 0x1ebfcbe0bfdc171full, 137, 4238, 6324, 0, -32484, 0}},
      {"ColonySeed2",
       Program::kColony,
       2,
       5000,
       "",
       {0xeefb8b12d3490c2ull, 0xf35f9de2577e2c01ull, 226, 4140, 6457, 0, 4340, 0}},
      {"ColonySeed3",
       Program::kColony,
       3,
       5000,
       "",
       {0x21e8e46ba89ffe6dull, 0x90e01f782cd49737ull, 2423, 5623, 3217, 0, 24906, 0}},
      {"ColonyfixSeed1",
       Program::kColonyfix,
       1,
       5000,
       "",
       {0x8949beb10f769ff7ull, 0xd17bba2755d49f96ull, 0, 0, 5587, 0, 8936, 0}},
      {"ColonyfixSeed2",
       Program::kColonyfix,
       2,
       5000,
       "",
       {0xa7aa4bb59089f4c6ull, 0xb3db7e2c2bde79a5ull, 0, 13, 6493, 0, 8659, 0}},
      {"ColonyfixSeed5",
       Program::kColonyfix,
       5,
       2000,
       "",
       {0x484d2ea42cf9fe03ull, 0xb032a2c1b73ab54eull, 6699, 3856, 1559, 0, 20401, 0}},
      {"HunterHeavySeed3",
       Program::kColony,
       3,
       3000,
       kHunterHeavy,
       {0x5973f449113a8c1bull, 0x98cde7bef0d923a1ull, 0, 0, 0, 10741, 16092, 12}},
      {"HunterHeavySeed26",
       Program::kColony,
       26,
       3000,
       kHunterHeavy,
       {0xea17eb00a9876e97ull, 0x51c2d98d55312754ull, 0, 0, 0, 8167, 10932, 0}},
  };
  return scenarios;
}

const std::vector<ForageScenario>& ForageScenarios() {
  static const std::vector<ForageScenario> scenarios = {
      {"Forage300Seed1", 1, 300, 3000, {0xc98ec656766ba492ull, 3000, 1, 1638352}},
      {"Forage300Seed2", 2, 300, 500, {0xafc3f9de33e6f67aull, 500, 1, 1638352}},
      {"Forage3000Seed4", 4, 3000, 400, {0xed01dc93c34d85f8ull, 400, 1, 1638352}},
  };
  return scenarios;
}

}  // namespace golden
