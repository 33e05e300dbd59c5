// Where a creature list's members live: dense storage of the list's own, members built in list
// order, so that the list's passes walk memory in order instead of hopping about the heap.
// The heap still gives every member a block of its size, in the same order as ever, but as
// accounting only (the heap's free space, its refusals and the low-memory test stay exactly
// what they would be if it held the members); the member itself is here, beside the record of
// its heap block, its list node and its kind.
// A member keeps its address until the pool compacts, which only the start of a pass (once the
// room of members gone outgrows a quarter of the pool's and 64 KiB) or a full pool does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "support/list_node.h"

namespace colony {

class Creature;
using support::ListNode;

// Places in a pool are this many bytes apart at least, and aligned to it.
inline constexpr std::size_t kPoolAlign = 8;

// The census counters a kind may name as its kCensus, so that a census counts it without a
// call; a kind without one counts itself (CountSelf). Also the kind's tag in a saved state.
inline constexpr int kCensusBugs = 0, kCensusCubs = 1, kCensusSlaves = 2, kCensusHunters = 3;
inline constexpr int kCensusKinds = 4;
template <class T>
constexpr int CensusOf() {
  if constexpr (requires { T::kCensus; })
    return T::kCensus;
  else
    return -1;
}

// What the pool knows of a member's kind: its size there, its relocation, its census counter.
struct PoolKind {
  std::size_t bytes;
  void (*relocate)(Creature* from, void* to);
  int census;
};
template <class T>
void RelocateAs(Creature* from, void* to) {
  T* old = static_cast<T*>(from);
  ::new (to) T(*old);
  old->~T();
}
template <class T>
inline constexpr PoolKind kPoolKind{(sizeof(T) + kPoolAlign - 1) / kPoolAlign * kPoolAlign,
                                    &RelocateAs<T>, CensusOf<T>()};

class CreaturePool {
 public:
  // One member: where it lives, its node in the list's chain, the heap block that accounts for
  // it (never touched) and its kind.
  struct Member {
    Creature* item;
    ListNode<Creature>* node;
    void* heap_block;
    const PoolKind* kind;
  };

  CreaturePool() = default;
  CreaturePool(const CreaturePool&) = delete;
  CreaturePool& operator=(const CreaturePool&) = delete;

  // Room for `members` and `bytes` of them without growing; no effect on behaviour.
  void Reserve(std::size_t members, std::size_t bytes);
  // Builds T(args...) at the top and records it as the newest member.
  template <class T, class... Args>
  T* Build(ListNode<Creature>* node, void* heap_block, Args&&... args) {
    static_assert(alignof(T) <= kPoolAlign);
    void* place = Place(kPoolKind<T>.bytes);
    T* member = ::new (place) T(std::forward<Args>(args)...);
    node->Item = member;
    members_.push_back({member, node, heap_block, &kPoolKind<T>});
    Count(kPoolKind<T>.census, 1);
    return member;
  }
  // Before a pass that may add members taking up to `more_bytes` of heap: compacts when the
  // room of members gone is worth getting back, and makes room so that nothing moves during the
  // pass (each member takes at least as much of the heap as of the pool).
  void PrepareForPass(std::size_t more_bytes);
  void BeginPass() { in_pass_ = true; }
  void EndPass() { in_pass_ = false; }
  // Destroys member i; its record stays until Remove. The heap block and node are the list's.
  void Destroy(std::size_t i);
  // Drops the records from `from` on whose node is nullptr (the members destroyed), keeping the
  // others' order; those below `from` are known to hold none.
  void RemoveDestroyed(std::size_t from = 0);
  // Drops the records at `gone` (indices of destroyed members, highest first, each once), keeping
  // the others' order: the runs between them move down whole, with no test of each record kept.
  void RemoveDestroyedAt(const std::vector<std::uint32_t>& gone);
  // Forgets every member without destroying any.
  void Clear();

  // The members oldest first, the reverse of the chain, so that an addition is a push at the
  // back and a pass from the back meets the members in list order; their places rise in the
  // same order.
  std::vector<Member>& members() { return members_; }
  const std::vector<Member>& members() const { return members_; }
  // Members present of the kind with census counter `census`, kept as they come and go.
  std::size_t CountOf(int census) const { return counts_[census]; }
  // Members present of kinds without a census counter.
  std::size_t Uncounted() const { return uncounted_; }

 private:
  // `bytes` at the top, compacting or growing first when it is full (never during a pass).
  void* Place(std::size_t bytes);
  // Moves the members down over the room of those gone, in order, and repoints their nodes.
  void Compact(std::size_t pool_bytes);

  void Count(int census, int change) {
    std::size_t& n = census >= 0 ? counts_[census] : uncounted_;
    n = change > 0 ? n + 1 : n - 1;
  }

  std::vector<Member> members_;
  std::size_t counts_[kCensusKinds] = {};
  std::size_t uncounted_ = 0;
  std::unique_ptr<std::byte[]> storage_;
  std::size_t bytes_ = 0;
  std::size_t top_ = 0;   // bytes in use or left by members gone
  std::size_t live_ = 0;  // bytes of the members present
  bool in_pass_ = false;
};

}  // namespace colony
