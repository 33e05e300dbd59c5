#include "common/golden_forage.h"

#include "forage/simulation.h"

namespace golden {

ForageOutcome RunForageScenario(const ForageScenario& s, const std::string& font_dir) {
  forage::Simulation sim({.seed = s.seed, .font_dir = font_dir});
  // Typed as a person types it: the digits and Enter.
  sim.Populate(static_cast<std::int16_t>(s.population), std::to_string(s.population));
  // The run ends as the program's --ticks ends it: after that many stepping passes, or builds
  // of a population that is never stepped.
  for (;;) {
    const bool stepped = sim.Step() == forage::Simulation::Pass::kStepping;
    if ((stepped ? sim.passes() : sim.builds()) == s.passes) break;
  }
  ForageOutcome o;
  o.free_bytes = sim.Finish();
  o.screen =
      PixelDigest(sim.screen().Pixels(), platform::Screen::kWidth * platform::Screen::kHeight);
  o.passes = sim.passes();
  o.builds = sim.builds();
  return o;
}

}  // namespace golden
