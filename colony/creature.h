// The base of the four colony kinds: the fields every individual has and its one shared
// behaviour, Move, the step of a tick with its ageing, mating and gestation bookkeeping.
// Each kind supplies the virtual operations; the world (screen, random generator, heap, lists
// and counters) is passed in, never kept. Lists own creatures; a creature keeps no references.
#pragma once

#include <cstdint>

namespace colony {

class World;

class Creature {
 public:
  // The base Init: Id := counter, position, Age and GestationCount 0, all flags false; then the
  // counter goes up by one. Each kind sets its colour, target, spans and gestation after this.
  Creature(std::int16_t y, std::int16_t x, std::int16_t& counter);
  // Done: nothing of its own; lists release the whole individual through the base type.
  virtual ~Creature() = default;
  Creature& operator=(const Creature&) = delete;

  // Virtual operations, in this order.
  virtual void ChooseTarget(World& world) = 0;
  virtual void LookForMate(World& world) = 0;
  virtual void Breed(World& world) = 0;
  virtual void CountSelf(World& world) = 0;
  virtual void Idle() {}
  virtual void Live(World& world) = 0;
  virtual void Check(World& world) = 0;

  bool AtTarget() const { return X == TargetX && Y == TargetY; }
  // One tick's step, called by Live after the creature's own pixel has been erased: ageing,
  // death flag, mating, gestation and breeding, then up to three attempts on read-back pixels.
  void Move(World& world);

  std::int16_t Id;
  std::int16_t Y;
  std::uint16_t Colour = 0;
  std::int16_t X;
  std::int16_t TargetY = 0;
  std::int16_t TargetX = 0;
  std::int16_t Age = 0;
  std::int16_t LifeSpan = 0;
  std::int16_t MatureAge = 0;
  bool Mated = false;
  std::int16_t GestationCount = 0;
  std::int16_t Gestation = 0;
  bool Dead = false;
  bool Caught = false;
  bool Fed = false;

 protected:
  // Only for a list moving its members within its own storage (CreatureList's relocation).
  Creature(const Creature&) = default;
};

}  // namespace colony
