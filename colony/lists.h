// The singly linked lists that own the colony's individuals and kill marks.
// Members stand newest first: each new one goes to the head and nothing reorders a list. Nodes
// and marks live on the run's heap; a list disposes of them (Purge, Done) and of nothing else.
// Passes run head to tail, so a member added during StepAll is first stepped in the next pass.
// Beside the node chain (the list as the heap and the tests see it) each list keeps what its
// passes walk in dense storage of its own: a creature list's members live in its pool
// (colony/creature_pool.h), the heap holding a block for each as accounting; the mark list
// keeps a bitmap of the marked screen points; the prey's bugs are indexed by position on demand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "colony/bug_index.h"
#include "colony/creature_pool.h"
#include "platform/screen.h"
#include "support/list_node.h"

namespace platform {
class Heap;
class HeapClaims;
class StateReader;
class StateWriter;
}  // namespace platform

namespace colony {

class Creature;
class World;

using support::ListNode;

// A point a hunter marked; the prey standing on it in the next prey pass is caught.
struct KillMark {
  // Init: every mark is made spent, so the next purge of its list removes it.
  KillMark(std::int16_t y, std::int16_t x) : Y(y), X(x) {}
  std::int16_t Y;
  std::int16_t X;
  bool Spent = true;
};

class CreatureList {
 public:
  using Member = Creature;
  CreatureList() = default;
  CreatureList(const CreatureList&) = delete;
  CreatureList& operator=(const CreatureList&) = delete;

  // Forgets whatever it held without freeing it.
  void Init();
  // Room for `members` entries and a pool of `pool_bytes` without growing (the most a heap can
  // hold, twice over for the pool); no effect on behaviour.
  void Reserve(std::size_t members, std::size_t pool_bytes) {
    pool_.Reserve(members, pool_bytes);
    bugs_.Reserve(members);
  }
  // The bytes Reserve takes (address space: most of it is only touched as the list fills).
  static std::size_t ReservedBytes(std::size_t members, std::size_t pool_bytes) {
    return members * sizeof(CreaturePool::Member) + pool_bytes + BugIndex::ReservedBytes(members);
  }
  // Builds T(args...) in the pool and puts it at the head; `heap_block` (of sizeof(T)) accounts
  // for it on the heap, and the node is built in `node_block`.
  template <class T, class... Args>
  T* Emplace(void* heap_block, void* node_block, Args&&... args) {
    auto* node = ::new (node_block) ListNode<Creature>{nullptr, nullptr};
    T* member = pool_.Build<T>(node, heap_block, std::forward<Args>(args)...);
    // A member built outside a pass may come flagged (a saved state): the purge must look.
    if (!in_pass_) noted_ = false;
    Link(node);
    return member;
  }
  // Live on every member present when the pass begins, newest first. Notes the members that
  // end the pass flagged Dead, since only a member's own Live flags it.
  void StepAll(World& world);
  // The purge and then the census. The purge disposes of every member flagged Dead, head to
  // tail, and the others keep their order; right after a pass it visits only the members the
  // pass noted, otherwise (a list built or changed outside a pass) it walks the whole list.
  // The census zeroes the counters of the kinds this list holds (told by the head's colour)
  // and adds the number of members of each kind, which the pool keeps; a kind without a census
  // counter counts itself (CountSelf), head to tail.
  void PurgeAndCensus(World& world);
  // Rewrites the target with the point of the nearest bug closer than the sight range, measured
  // from the point the target holds on entry; ties go to the newest bug. With none in sight,
  // a random point within 20 before to 19 after the entry point on each axis. Answered from
  // the bug index, rebuilt when the list has changed since it was built.
  void NearestBug(World& world, std::int16_t& target_x, std::int16_t& target_y);
  // The same answer from a walk of the whole list: the reference the index is tested against.
  void NearestBugWalk(World& world, std::int16_t& target_x, std::int16_t& target_y) const;
  // Disposes of every member and node; the list is empty afterwards.
  void Done(platform::Heap& heap);
  // Members in the list, counted without a walk.
  std::size_t Size() const { return pool_.members().size(); }

  // The members in list order with their heap blocks, as a run's state holds them; LoadState
  // builds them again, into an empty list, at the blocks the restored heap has for them.
  void SaveState(platform::StateWriter& out, const platform::Heap& heap) const;
  void LoadState(platform::StateReader& in, platform::HeapClaims& claims, World& world);

  ListNode<Creature>* Head = nullptr;

 private:
  // The purge of the members a pass noted dead, and the purge of a walk of all members.
  void PurgeNoted(platform::Heap& heap);
  void PurgeWalk(platform::Heap& heap);
  // The zeroing half of the census, by the colour of the head (-1: no head).
  void ZeroCounts(World& world, int head_colour) const;
  void Link(ListNode<Creature>* node) {
    node->Next = Head;
    Head = node;
    ++version_;
  }
  // Member i goes: destroyed in the pool, its heap block and node freed, in that order.
  void Dispose(platform::Heap& heap, std::size_t i);

  CreaturePool pool_;
  // Members the last pass left flagged Dead, newest first; valid while noted_ is set (from the
  // end of a pass to the purge that follows it, unless the list is changed otherwise). Not
  // reserved: it grows to the most that died in one pass and stays so.
  std::vector<std::uint32_t> dead_;
  bool noted_ = false;
  bool in_pass_ = false;
  // Changes whenever a member may have been added, removed, moved or recoloured (for the moves of
  // a pass, once at its end).
  std::uint64_t version_ = 0;
  std::uint64_t indexed_version_ = ~std::uint64_t{0};
  BugIndex bugs_;
};

class KillMarkList {
 public:
  using Member = KillMark;
  KillMarkList(const KillMarkList&) = delete;
  KillMarkList& operator=(const KillMarkList&) = delete;

  KillMarkList();
  // Forgets whatever it held without freeing it.
  void Init();
  // Puts `node`, whose mark is built, at the head.
  void AddNode(ListNode<KillMark>* node) {
    node->Next = Head;
    Head = node;
    Mark(*node->Item);
    ++count_;
  }
  // Disposes of every mark flagged Spent.
  void Purge(platform::Heap& heap);
  // Draws the number of marks in the field at column 30, row 10.
  void ShowCount(platform::Screen& screen) const;
  // Sets `flag` when a mark lies exactly on column x, row y; never clears it. Answered from the
  // bitmap for screen points; a point off the screen is looked for in the list.
  void HasMark(std::int16_t x, std::int16_t y, bool& flag) const {
    // Once the hunters are gone there are no marks at all, in every tick.
    if (count_ == 0) return;
    if (std::size_t bit; BitOf(x, y, bit)) {
      if ((marked_[bit / 64] >> (bit % 64)) & 1) flag = true;
    } else if (off_screen_ != 0) {
      HasMarkWalk(x, y, flag);
    }
  }
  // The same answer from a walk of the whole list.
  void HasMarkWalk(std::int16_t x, std::int16_t y, bool& flag) const;
  void Done(platform::Heap& heap);
  std::size_t Size() const { return count_; }

  // The marks in list order with their heap blocks, as a run's state holds them; LoadState
  // builds them again, into an empty list, at the blocks the restored heap has for them.
  void SaveState(platform::StateWriter& out, const platform::Heap& heap) const;
  void LoadState(platform::StateReader& in, platform::HeapClaims& claims);

  ListNode<KillMark>* Head = nullptr;

 private:
  static constexpr int kWidth = platform::Screen::kWidth;
  static constexpr int kHeight = platform::Screen::kHeight;
  // The bit of screen point (x, y) in marked_; false for a point off the screen.
  static bool BitOf(int x, int y, std::size_t& bit) {
    if (static_cast<unsigned>(x) >= kWidth || static_cast<unsigned>(y) >= kHeight) return false;
    bit = static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x);
    return true;
  }
  void Mark(const KillMark& mark);
  // Clears the points of every mark held, and the counts; MarkAll sets them again.
  void ClearPoints();
  void MarkAll();

  // One bit per screen pixel, row-major: a mark lies there.
  std::vector<std::uint64_t> marked_;
  std::size_t off_screen_ = 0;  // marks held that lie off the screen
  std::size_t count_ = 0;
};

}  // namespace colony
