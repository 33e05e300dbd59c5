// The three prey kinds and their life cycle: a bug hatches into a cub on its last point, a cub
// grows into a slave, slaves mate with slaves next to them and breed litters of bugs. All three
// live in PreyList, see each other only as pixel colours, and die on a hunter's kill mark.
#pragma once

#include "colony/creature.h"
#include "colony/lists.h"
#include "support/neighbourhood.h"

namespace colony {

// Colours the kinds are drawn in, and what hunters and mates look for.
constexpr int kBugColour = 2;
constexpr int kCubColour = 3;
constexpr int kSlaveColour = 12;

class Cub;
class Slave;

// What the three kinds share: the kill-mark test and the one shape of a prey tick (erase, test
// for a mark, step, give way to a Successor on the last point at the end of the life span, draw
// again). Successor is void for the slave, which simply dies. Self is the kind itself, whose
// operations the tick calls directly.
template <class Self, class Successor>
class PreyKind : public Creature {
 public:
  using Creature::Creature;
  void Live(World& world) override;
  // Live, with Plain as MoveAs has it.
  template <bool Plain>
  void LiveAs(World& world);
  // Caught, and so dead, when a kill mark lies exactly on the creature's point.
  void Check(World& world) override;
};
class Bug;
extern template class PreyKind<Bug, Cub>;
extern template class PreyKind<Cub, Slave>;
extern template class PreyKind<Slave, void>;

class Bug final : public PreyKind<Bug, Cub> {
 public:
  static constexpr int kCensus = kCensusBugs;  // what CountSelf adds to
  // Init: home on the birth point; no maturity or gestation worth the name (999).
  Bug(World& world, std::int16_t y, std::int16_t x, std::int16_t& counter);
  explicit Bug(Restoring r) : PreyKind(r), HomeY(0), HomeX(0) {}
  // A point of the 10 x 10 block up and left of home, never home itself.
  void ChooseTarget(World& world) override;
  // Mated by a bug pixel anywhere in the block, its own point included. In the header and
  // always inline, as the slave's, so that the step takes it inline (clang, and so the browser
  // build, would otherwise call it).
  [[gnu::always_inline]] void LookForMate(World& world) override {
    if (support::AnyNeighbourIs(world.screen, X, Y, kBugColour)) Mated = true;
  }
  void Breed(World&) override {}
  void CountSelf(World& world) override;

  std::int16_t HomeY;
  std::int16_t HomeX;
};

class Cub final : public PreyKind<Cub, Slave> {
 public:
  static constexpr int kCensus = kCensusCubs;
  Cub(World& world, std::int16_t y, std::int16_t x, std::int16_t& counter);
  explicit Cub(Restoring r) : PreyKind(r) {}
  // Columns 100..399, rows 100..119.
  void ChooseTarget(World& world) override;
  void LookForMate(World&) override {}
  void Breed(World&) override {}
  void CountSelf(World& world) override;
};

class Slave final : public PreyKind<Slave, void> {
 public:
  static constexpr int kCensus = kCensusSlaves;
  Slave(World& world, std::int16_t y, std::int16_t x, std::int16_t& counter);
  explicit Slave(Restoring r) : PreyKind(r) {}
  // Columns 100..499, rows 120..319.
  void ChooseTarget(World& world) override;
  // Mated by a slave pixel anywhere in the block, its own point included; it runs for every
  // mature slave in every tick.
  [[gnu::always_inline]] void LookForMate(World& world) override {
    if (support::AnyNeighbourIs(world.screen, X, Y, kSlaveColour)) Mated = true;
  }
  // A litter of SlaveLitter bugs on the slave's point, unless memory is low.
  void Breed(World& world) override;
  void CountSelf(World& world) override;
};

}  // namespace colony
