#include "platform/random.h"

#include <chrono>

#include "platform/state.h"

namespace platform {

Random::Random(std::uint64_t seed) {
  // splitmix64 spreads any seed, 0 included, over the whole state.
  for (auto& word : state_.s) {
    seed += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = seed;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    word = z ^ (z >> 31);
  }
}

void Random::SaveState(StateWriter& out) const {
  out.Tag("RAND");
  for (std::uint64_t word : state_.s) out.U64(word);
}

void Random::LoadState(StateReader& in) {
  in.Tag("RAND");
  State loaded;
  for (std::uint64_t& word : loaded.s) word = in.U64();
  // xoshiro never leaves the all-zero state, nor ever reaches it.
  if ((loaded.s[0] | loaded.s[1] | loaded.s[2] | loaded.s[3]) == 0)
    in.Fail("a generator state of all zeros");
  // Assigned after all four words are read and tested; script_ is not part of the saved state.
  state_ = loaded;
}

std::uint64_t Random::ClockSeed() {
  return static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

}  // namespace platform
