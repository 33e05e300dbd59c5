/*
 * Numbers each new creature from the caller's counter, then advances that counter.
 */
#include "colony/creature.h"

namespace colony {

Creature::Creature(std::int16_t y, std::int16_t x, std::int16_t& counter)
    : Id(counter), Y(y), X(x) {
  counter = static_cast<std::int16_t>(counter + 1);
}

}  // namespace colony
