// The predators: white pixels that chase the nearest bug in sight, leave a kill mark on every
// prey pixel next to them (the prey dies in the next tick), mate only after feeding, die of
// crowding and breed litters of young around themselves. They live in HunterList.
#pragma once

#include "colony/creature.h"
#include "colony/lists.h"

namespace colony {

constexpr int kHunterColour = 15;

class Hunter final : public Creature {
 public:
  static constexpr int kCensus = kCensusHunters;  // what CountSelf adds to
  // Init: aims from its own point, so the first target is a bug in sight or a wander point.
  Hunter(World& world, std::int16_t y, std::int16_t x, std::int16_t& counter);
  explicit Hunter(Restoring r) : Creature(r) {}
  void ChooseTarget(World& world) override;
  // Only when fed: every white neighbour mates it, more than three kill it; Fed is cleared.
  void LookForMate(World& world) override;
  // A litter around the parent's point, unless memory is low.
  void Breed(World& world) override;
  void CountSelf(World& world) override;
  void Live(World& world) override;
  // Live, with Plain as MoveAs has it.
  template <bool Plain>
  void LiveAs(World& world);
  // A kill mark on every bug, cub and slave pixel of the 3 x 3 block around it.
  void Check(World& world) override;
};

}  // namespace colony
