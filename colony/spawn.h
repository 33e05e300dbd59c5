// Making a new individual or mark and handing it to its list in one go.
// At start-up a creation that does not fit ends the run (heap overflow). Once the colony runs,
// it is skipped whole instead, counted in SkippedCreations: the member and its node are both
// allocated before anything is built, so there is never half of a creation.
#pragma once

#include <new>

#include "colony/lists.h"
#include "colony/world.h"

namespace colony {

// Builds Kind(world, y, x, CreatedCount) at the head of `list`; false when it was skipped.
template <class Kind>
bool Spawn(World& world, CreatureList& list, std::int16_t y, std::int16_t x) {
  if (!world.Running) {
    list.Add(world.heap, world.heap.New<Kind>(world, y, x, world.CreatedCount));
    return true;
  }
  void* body = world.heap.TryAllocate(sizeof(Kind));
  void* node = body != nullptr ? world.heap.TryAllocate(sizeof(ListNode<Creature>)) : nullptr;
  if (node == nullptr) {
    world.heap.Free(body);
    ++world.SkippedCreations;
    return false;
  }
  Kind* member = ::new (body) Kind(world, y, x, world.CreatedCount);
  list.AddNode(::new (node) ListNode<Creature>{member, nullptr});
  return true;
}

// A kill mark at row y, column x at the head of KillMarks, skipped the same way when full.
inline bool SpawnMark(World& world, std::int16_t y, std::int16_t x) {
  if (!world.Running) {
    world.KillMarks.Add(world.heap, world.heap.New<KillMark>(y, x));
    return true;
  }
  void* body = world.heap.TryAllocate(sizeof(KillMark));
  void* node = body != nullptr ? world.heap.TryAllocate(sizeof(ListNode<KillMark>)) : nullptr;
  if (node == nullptr) {
    world.heap.Free(body);
    ++world.SkippedCreations;
    return false;
  }
  world.KillMarks.AddNode(::new (node) ListNode<KillMark>{::new (body) KillMark(y, x), nullptr});
  return true;
}

}  // namespace colony
