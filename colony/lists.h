// The singly linked lists that own the colony's individuals and kill marks.
// Members stand newest first: each new one goes to the head and nothing reorders a list. Nodes
// and marks live on the run's heap; a list disposes of them (Purge, Done) and of nothing else.
// Passes run head to tail, so a member added during StepAll is first stepped in the next pass.
// Beside the node chain (the list as the heap and the tests see it) each list keeps what its
// passes walk in dense storage of its own. A creature list builds its members in a pool of its
// own, in list order; the heap still gives each member its block, in the same order and size as
// ever, but as accounting only, so that the heap's free space and its refusals are unchanged.
// A member keeps its address until the pool compacts, which only a pass's start (once the room
// of members gone outgrows a quarter of the pool's and 64 KiB) or a full pool does.
// The mark list keeps a bitmap of the marked screen points, and the prey's bugs are indexed by
// position on demand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "colony/bug_index.h"
#include "platform/screen.h"
#include "support/list_node.h"

namespace platform {
class Heap;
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

// Places in a creature pool are this many bytes apart at least, and aligned to it.
inline constexpr std::size_t kPoolAlign = 8;

// The census counters a kind may name as its kCensus, so that a census counts it without a
// call; a kind without one counts itself (CountSelf).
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
  void Reserve(std::size_t members, std::size_t pool_bytes);
  // Builds T(args...) in the pool and puts it at the head, with the heap blocks `body` (of
  // sizeof(T)) and `node` that stand for it on the heap.
  template <class T, class... Args>
  T* Emplace(void* body, void* node, Args&&... args) {
    static_assert(alignof(T) <= kPoolAlign);
    void* place = Place(kPoolKind<T>.bytes);
    T* member = ::new (place) T(std::forward<Args>(args)...);
    Link(::new (node) ListNode<Creature>{member, nullptr}, body, &kPoolKind<T>);
    return member;
  }
  // Live on every member present when the pass begins, newest first.
  void StepAll(World& world);
  // Disposes of every member flagged Dead; the others keep their order.
  void Purge(platform::Heap& heap);
  // Zeroes the counters of the kinds this list holds, then counts every member.
  void Census(World& world);
  // Purge and then Census, in one walk: the same disposals in the same order, the same counts.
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
  std::size_t Size() const { return members_.size(); }

  ListNode<Creature>* Head = nullptr;

 private:
  // The purge, calling on_kept(member, kind, is_new_head) on each member kept, newest first.
  template <class OnKept>
  void PurgeWalk(platform::Heap& heap, OnKept&& on_kept);
  // The zeroing half of the census, by the colour of the head (-1: no head).
  void ZeroCounts(World& world, int head_colour) const;
  // `bytes` at the top of the pool, compacting or growing it first when it is full (never
  // during a pass: the pass begins with room for everything the heap could still hold).
  void* Place(std::size_t bytes);
  void Link(ListNode<Creature>* node, void* body, const PoolKind* kind);
  // Moves the members down over the room of those gone, in order, and repoints their nodes.
  void Compact(std::size_t pool_bytes);
  void Dispose(platform::Heap& heap, std::size_t i);

  struct Entry {
    Creature* item;
    ListNode<Creature>* node;
    void* body;  // the member's block on the heap, never touched
    const PoolKind* kind;
  };
  // The members oldest first, the reverse of the chain, so that an addition is a push at the
  // back and a pass from the back meets the members in list order; their places in the pool
  // rise in the same order.
  std::vector<Entry> members_;
  std::unique_ptr<std::byte[]> pool_;
  std::size_t pool_bytes_ = 0;
  std::size_t pool_top_ = 0;   // bytes of the pool in use or left by members gone
  std::size_t pool_live_ = 0;  // bytes of the members present
  bool in_pass_ = false;
  // Changes whenever a member may have been added, removed, moved or recoloured.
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
