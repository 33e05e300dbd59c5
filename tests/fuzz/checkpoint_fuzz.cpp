// Fuzzes the checkpoint reader at each of its layers, chosen by the first byte: a whole file; a
// colony program's state; forage's state; a zlib stream. A file or state is refused or taken,
// never a crash; a state that is taken is the state that was read (saved again, it gives the
// same bytes) and can be stepped; the build's own inflater takes exactly the streams zlib takes
// whole, with the same bytes.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "colony/simulation.h"
#include "colonyfix/rules.h"
#include "forage/simulation.h"
#include "platform/halt.h"
#include "platform/state.h"
#include "run/checkpoint_file.h"
#include "run/deflate.h"

namespace {

void ColonyState(std::span<const std::uint8_t> state, const colony::Rules& rules) {
  std::unique_ptr<colony::Simulation> sim;
  try {
    platform::StateReader in(state);
    sim = colony::Simulation::Restore(rules, in);
    in.End();
  } catch (const platform::BadState&) {
    return;
  }
  if (sim->Save() != std::vector<std::uint8_t>(state.begin(), state.end())) std::abort();
  sim->Step(2);
}

void ForageState(std::span<const std::uint8_t> state) {
  std::unique_ptr<forage::Simulation> sim;
  try {
    platform::StateReader in(state);
    sim = forage::Simulation::Restore(in, "/nonexistent");
    in.End();
  } catch (const platform::BadState&) {
    return;
  }
  if (sim->Save() != std::vector<std::uint8_t>(state.begin(), state.end())) std::abort();
  if (sim->populated()) {
    // A pass over a population the state builds may need more heap than it has: that is the
    // heap report a run gives, not a fault.
    try {
      sim->Step();
      sim->Step();
    } catch (const platform::Halt& halt) {
      if (halt.Code() != platform::kHeapOverflowExit) std::abort();
    }
  }
}

void Stream(std::span<const std::uint8_t> stream) {
  std::vector<std::uint8_t> zlib_out(1 << 16);
  uLongf got = static_cast<uLongf>(zlib_out.size());
  uLong used = static_cast<uLong>(stream.size());
  const int z = uncompress2(zlib_out.data(), &got, stream.data(), &used);
  std::vector<std::uint8_t> ours;
  if (z == Z_OK && used == stream.size()) {
    zlib_out.resize(got);
    if (!run::Inflate(stream, got, ours) || ours != zlib_out) std::abort();
  } else if (z == Z_DATA_ERROR) {
    // Refused by zlib whatever the size: refused by us at any size too.
    for (std::size_t size : {std::size_t{0}, std::size_t{got}, std::size_t{1 << 16}})
      if (run::Inflate(stream, size, ours)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  switch (data[0] % 4) {
    case 0:
      try {
        const run::Checkpoint c = run::DecodeCheckpoint(rest);
        if (c.program == "forage")
          ForageState(c.state);
        else
          ColonyState(c.state, c.program == "colonyfix" ? colonyfix::kRules : colony::kColonyRules);
      } catch (const run::BadCheckpoint&) {
      }
      break;
    case 1:
      ColonyState(rest, data[0] & 4 ? colonyfix::kRules : colony::kColonyRules);
      break;
    case 2:
      ForageState(rest);
      break;
    default:
      Stream(rest);
  }
  return 0;
}
