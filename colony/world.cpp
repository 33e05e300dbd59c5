/*
 * Empties the three lists into the heap, which must still exist.
 */
#include "colony/world.h"

namespace colony {

World::~World() {
  PreyList.Done(heap);
  KillMarks.Done(heap);
  HunterList.Done(heap);
}

}  // namespace colony
