// Making a new individual or mark and handing it to its list in one go.
// At start-up a creation that does not fit ends the run (heap overflow). Once the colony runs,
// it is skipped whole instead, counted in skipped_creations: the member and its node are both
// allocated before anything is built, so there is never half of a creation.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

#include "colony/lists.h"
#include "colony/world.h"

namespace colony {

// The heap blocks that stand for a member and its node, member first: at start-up a refusal
// ends the run (Halt); once the colony runs it skips the creation, counted, with neither block
// kept.
inline bool TakeBlocks(World& world, std::size_t body_bytes, std::size_t node_bytes, void*& body,
                       void*& node) {
  if (!world.start_up_done) {
    body = world.heap.Allocate(body_bytes);
    node = world.heap.Allocate(node_bytes);
    return true;
  }
  body = world.heap.TryAllocate(body_bytes);
  node = body != nullptr ? world.heap.TryAllocate(node_bytes) : nullptr;
  if (node != nullptr) return true;
  world.heap.Free(body);
  ++world.skipped_creations;
  return false;
}

// Builds T(args...) at the head of `list`; false when it was skipped. The blocks stand for the
// member, which is built in the list's pool.
template <class T, class... Args>
bool AddNew(World& world, CreatureList& list, Args&&... args) {
  void *body, *node;
  if (!TakeBlocks(world, sizeof(T), sizeof(ListNode<Creature>), body, node)) return false;
  list.Emplace<T>(body, node, std::forward<Args>(args)...);
  return true;
}

template <class T, class... Args>
bool AddNew(World& world, KillMarkList& list, Args&&... args) {
  using Node = ListNode<KillMark>;
  void *body, *node;
  if (!TakeBlocks(world, sizeof(T), sizeof(Node), body, node)) return false;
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
