// Golden runs: fixed seeds and step counts whose exact outcome is recorded here, so that a
// change of behaviour anywhere is caught at once. A mismatch prints the whole new record as a
// line to paste, so that an intended change is re-recorded knowingly, never by accident.
// The benchmarks run the same scenarios.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace golden {

// FNV-1a, the digest of a screen's pixels and of a run's per-tick counts.
struct Digest {
  std::uint64_t value = 0xcbf29ce484222325ull;
  void Add(std::uint64_t word) {
    for (int i = 0; i < 8; ++i) {
      value ^= (word >> (8 * i)) & 0xFF;
      value *= 0x100000001b3ull;
    }
  }
};
std::uint64_t PixelDigest(const std::uint8_t* pixels, std::size_t count);

enum class Program { kColony, kColonyfix };

// The hunter-heavy parameters: hunters live long, and in some seeds survive in the thousands.
inline constexpr std::string_view kHunterHeavy = "500 500 1200 2000 75 150 200 100 20 3 40";

struct ColonyOutcome {
  std::uint64_t screen = 0;  // PixelDigest of the final screen
  std::uint64_t ticks = 0;   // Digest of every tick's counts, marks and free heap units
  int bugs = 0, cubs = 0, slaves = 0, hunters = 0, created = 0;
  long long skipped = 0;
  bool operator==(const ColonyOutcome&) const = default;
};
std::ostream& operator<<(std::ostream& out, const ColonyOutcome& o);

struct ColonyScenario {
  std::string_view name;
  Program program;
  std::uint64_t seed;
  int ticks;
  std::string_view parameters;  // the eleven values; empty: the shipped file (colony only)
  ColonyOutcome expected;
};

struct ForageOutcome {
  std::uint64_t screen = 0;
  long long passes = 0, builds = 0;
  std::size_t free_bytes = 0;
  bool operator==(const ForageOutcome&) const = default;
};
std::ostream& operator<<(std::ostream& out, const ForageOutcome& o);

struct ForageScenario {
  std::string_view name;
  std::uint64_t seed;
  int population;
  int passes;
  ForageOutcome expected;
};

// Test names print the scenario's name, not its bytes.
inline void PrintTo(const ColonyScenario& s, std::ostream* out) {
  *out << s.name;
}
inline void PrintTo(const ForageScenario& s, std::ostream* out) {
  *out << s.name;
}

// Names parameterised tests after their scenario.
struct ScenarioName {
  template <class Info>
  std::string operator()(const Info& info) const {
    return std::string(info.param.name);
  }
};

// The recorded scenarios.
const std::vector<ColonyScenario>& ColonyScenarios();
const std::vector<ForageScenario>& ForageScenarios();

}  // namespace golden
