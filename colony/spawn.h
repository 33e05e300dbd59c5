// Making a new individual or mark and handing it to its list in one go.
// At start-up a creation that does not fit ends the run (heap overflow). Once the colony runs,
// it is skipped whole instead, counted in skipped_creations: the member and its node are both
// allocated before anything is built, so there is never half of a creation.
#pragma once

#include <new>
#include <utility>

#include "colony/lists.h"
#include "colony/world.h"

namespace colony {

// Builds T(args...) at the head of `list`; false when it was skipped.
template <class T, class... Args>
bool AddNew(World& world, CreatureList& list, Args&&... args) {
  // The heap's blocks stand for the member and its node; the member is built in the list's pool.
  using Node = ListNode<Creature>;
  if (!world.running) {
    void* body = world.heap.Allocate(sizeof(T));
    list.Emplace<T>(body, world.heap.Allocate(sizeof(Node)), std::forward<Args>(args)...);
    return true;
  }
  void* body = world.heap.TryAllocate(sizeof(T));
  void* node = body != nullptr ? world.heap.TryAllocate(sizeof(Node)) : nullptr;
  if (node == nullptr) {
    world.heap.Free(body);
    ++world.skipped_creations;
    return false;
  }
  list.Emplace<T>(body, node, std::forward<Args>(args)...);
  return true;
}

template <class T, class... Args>
bool AddNew(World& world, KillMarkList& list, Args&&... args) {
  if (!world.running) {
    list.Add(world.heap, world.heap.New<T>(std::forward<Args>(args)...));
    return true;
  }
  void* body = world.heap.TryAllocate(sizeof(T));
  using Node = ListNode<KillMark>;
  void* node = body != nullptr ? world.heap.TryAllocate(sizeof(Node)) : nullptr;
  if (node == nullptr) {
    world.heap.Free(body);
    ++world.skipped_creations;
    return false;
  }
  T* member = ::new (body) T(std::forward<Args>(args)...);
  list.AddNode(::new (node) Node{member, nullptr});
  return true;
}

// A new Kind(world, y, x, CreatedCount) at the head of `list`.
template <class Kind>
bool Spawn(World& world, CreatureList& list, std::int16_t y, std::int16_t x) {
  if (!AddNew<Kind>(world, list, world, y, x, world.CreatedCount)) return false;
  ++world.true_counts.created;
  return true;
}

// A kill mark at row y, column x at the head of KillMarks.
inline bool SpawnMark(World& world, std::int16_t y, std::int16_t x) {
  if (!AddNew<KillMark>(world, world.KillMarks, y, x)) return false;
  ++world.true_counts.kill_marks;
  return true;
}

}  // namespace colony
