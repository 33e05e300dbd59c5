#include "colony/lists.h"

#include <algorithm>
#include <cstdlib>

#include "colony/creature.h"
#include "colony/hunter.h"
#include "colony/prey.h"
#include "colony/world.h"
#include "platform/heap.h"
#include "support/arithmetic.h"
#include "support/fields.h"

namespace colony {

namespace {

void Dispose(platform::Heap& heap, ListNode<KillMark>* node) {
  heap.Delete(node->Item);
  heap.Delete(node);
}

// The head run first, then runs inside the list, staying on a node while its follower goes.
void PurgeSpent(platform::Heap& heap, ListNode<KillMark>*& head) {
  while (head != nullptr && head->Item->Spent) {
    ListNode<KillMark>* gone = head;
    head = gone->Next;
    Dispose(heap, gone);
  }
  if (head == nullptr) return;
  ListNode<KillMark>* current = head;
  while (current->Next != nullptr) {
    ListNode<KillMark>* following = current->Next;
    if (following->Item->Spent) {
      current->Next = following->Next;
      Dispose(heap, following);
    } else {
      current = following;
    }
  }
}

// Room left by members gone that a pool keeps before it compacts, beside a quarter of the room
// of those present: small lists (tests) never move their members.
constexpr std::size_t kSlack = 64 * 1024;

// The wander target: within 20 before to 19 after the point on each axis, column drawn first.
void Wander(World& world, std::int16_t from_x, std::int16_t from_y, std::int16_t& target_x,
            std::int16_t& target_y) {
  target_x = static_cast<std::int16_t>(from_x - 20 + world.random.Next(40));
  target_y = static_cast<std::int16_t>(from_y - 20 + world.random.Next(40));
}

void DisposeAll(platform::Heap& heap, ListNode<KillMark>*& head) {
  while (head != nullptr) {
    ListNode<KillMark>* gone = head;
    head = gone->Next;
    Dispose(heap, gone);
  }
}

}  // namespace

void CreatureList::Init() {
  Head = nullptr;
  members_.clear();
  pool_top_ = pool_live_ = 0;
  ++version_;
}

void CreatureList::Reserve(std::size_t members, std::size_t pool_bytes) {
  members_.reserve(members);
  bugs_.Reserve(members);
  if (pool_bytes > pool_bytes_) Compact(pool_bytes);
}

void* CreatureList::Place(std::size_t bytes) {
  if (pool_top_ + bytes > pool_bytes_) {
    // Within a pass members must not move (one of them is running); StepAll made room.
    if (in_pass_) std::abort();
    Compact(std::max(pool_bytes_, 2 * (pool_live_ + bytes) + 4096));
  }
  void* place = &pool_[pool_top_];
  pool_top_ += bytes;
  pool_live_ += bytes;
  return place;
}

void CreatureList::Link(ListNode<Creature>* node, void* body, const PoolKind* kind) {
  node->Next = Head;
  Head = node;
  members_.push_back({node->Item, node, body, kind});
  ++version_;
}

void CreatureList::Compact(std::size_t pool_bytes) {
  std::unique_ptr<std::byte[]> fresh;
  std::byte* to = pool_.get();
  if (pool_bytes != pool_bytes_) {
    fresh.reset(new std::byte[pool_bytes]);
    to = fresh.get();
  }
  // Oldest first, so that a member moving down within the pool never lands on one not yet
  // moved; one overlapping its old place goes through a buffer.
  std::size_t top = 0;
  for (Entry& e : members_) {
    void* place = to + top;
    if (place != e.item) {
      const auto* from = reinterpret_cast<std::byte*>(e.item);
      if (fresh == nullptr && from < static_cast<std::byte*>(place) + e.kind->bytes) {
        alignas(kPoolAlign) std::byte buffer[512];
        if (e.kind->bytes > sizeof buffer) std::abort();
        e.kind->relocate(e.item, buffer);
        e.kind->relocate(std::launder(reinterpret_cast<Creature*>(buffer)), place);
      } else {
        e.kind->relocate(e.item, place);
      }
      e.item = std::launder(reinterpret_cast<Creature*>(place));
      e.node->Item = e.item;
    }
    top += e.kind->bytes;
  }
  if (fresh != nullptr) {
    pool_ = std::move(fresh);
    pool_bytes_ = pool_bytes;
  }
  pool_top_ = pool_live_ = top;
  ++version_;
}

void CreatureList::Dispose(platform::Heap& heap, std::size_t i) {
  Entry& e = members_[i];
  pool_live_ -= e.kind->bytes;
  e.item->~Creature();
  heap.Free(e.body);
  heap.Delete(e.node);
}

void CreatureList::StepAll(World& world) {
  // Members a pass adds go to the top of the pool: room is made first for as many as the heap
  // could still give blocks to, each taking at least as much of the heap as of the pool.
  if (pool_top_ + world.heap.TotalFreeBytes() > pool_bytes_ ||
      pool_top_ - pool_live_ > pool_live_ / 4 + kSlack)
    Compact(std::max(pool_bytes_, pool_live_ + world.heap.TotalFreeBytes()));
  // Additions go to the back of members_, past where the pass started. The pool is walked
  // downward in order, which the processor fetches ahead by itself.
  in_pass_ = true;
  for (std::size_t i = members_.size(); i-- > 0;) {
    members_[i].item->Live(world);
    ++version_;
  }
  in_pass_ = false;
}

template <class OnKept>
void CreatureList::PurgeWalk(platform::Heap& heap, OnKept&& on_kept) {
  // Disposal goes head to tail, in the order the heap has always seen; the chain is relinked
  // only where a run of members went, and members_ is closed up afterwards.
  ListNode<Creature>* kept = nullptr;  // the newest member kept so far
  bool gap = false;                    // members went since `kept`
  bool any = false;
  for (std::size_t i = members_.size(); i-- > 0;) {
    Entry& e = members_[i];
    if (e.item->Dead) {
      Dispose(heap, i);
      e.node = nullptr;
      gap = any = true;
      continue;
    }
    on_kept(*e.item, *e.kind, kept == nullptr);
    if (gap) (kept != nullptr ? kept->Next : Head) = e.node;
    kept = e.node;
    gap = false;
  }
  if (!any) return;
  if (gap) (kept != nullptr ? kept->Next : Head) = nullptr;
  std::erase_if(members_, [](const Entry& e) { return e.node == nullptr; });
  ++version_;
}

void CreatureList::Purge(platform::Heap& heap) {
  PurgeWalk(heap, [](Creature&, const PoolKind&, bool) {});
}

void CreatureList::ZeroCounts(World& world, int head_colour) const {
  // The head's colour tells which counters are this list's. A head with no live colour (an empty
  // list, or a hunter drawn black in its last tick) says nothing, and then the list's own role in
  // the world decides, so that the panel always shows the true live counts.
  const bool prey_head =
      head_colour == kBugColour || head_colour == kCubColour || head_colour == kSlaveColour;
  const bool hunter_head = head_colour == kHunterColour;
  if (hunter_head || (!prey_head && this == &world.HunterList)) {
    world.HunterCount = 0;
    world.true_counts.hunters = 0;
  }
  if (prey_head || (!hunter_head && this == &world.PreyList)) {
    world.BugCount = 0;
    world.CubCount = 0;
    world.SlaveCount = 0;
    world.true_counts.bugs = world.true_counts.cubs = world.true_counts.slaves = 0;
  }
}

void CreatureList::Census(World& world) {
  ZeroCounts(world, Head != nullptr ? Head->Item->Colour : -1);
  for (std::size_t i = members_.size(); i-- > 0;) {
    members_[i].item->CountSelf(world);
  }
}

void CreatureList::PurgeAndCensus(World& world) {
  // The first member kept is the new head, whose colour the census goes by. The four kinds are
  // counted by their pool tag and added after the walk (the 16-bit counters wrap alike); any
  // other kind counts itself.
  bool counted = false;
  std::int64_t tally[kCensusKinds] = {};
  PurgeWalk(world.heap, [&](Creature& c, const PoolKind& kind, bool head) {
    if (head) ZeroCounts(world, c.Colour);
    if (kind.census >= 0) [[likely]]
      ++tally[kind.census];
    else
      c.CountSelf(world);
    counted = true;
  });
  if (!counted) ZeroCounts(world, -1);
  auto add = [](std::int16_t& panel, std::int64_t& true_count, std::int64_t n) {
    panel = static_cast<std::int16_t>(panel + n);
    true_count += n;
  };
  World::TrueCounts& t = world.true_counts;
  if (tally[kCensusBugs] != 0) add(world.BugCount, t.bugs, tally[kCensusBugs]);
  if (tally[kCensusCubs] != 0) add(world.CubCount, t.cubs, tally[kCensusCubs]);
  if (tally[kCensusSlaves] != 0) add(world.SlaveCount, t.slaves, tally[kCensusSlaves]);
  if (tally[kCensusHunters] != 0) add(world.HunterCount, t.hunters, tally[kCensusHunters]);
}

void CreatureList::NearestBug(World& world, std::int16_t& target_x, std::int16_t& target_y) {
  if (indexed_version_ != version_) {
    bugs_.Begin();
    for (std::size_t i = 0; i < members_.size(); ++i) {
      const Creature* c = members_[i].item;
      if (c->Colour == kBugColour) bugs_.Add(c->X, c->Y, static_cast<std::uint32_t>(i));
    }
    bugs_.Finish();
    indexed_version_ = version_;
  }
  const std::int16_t from_x = target_x, from_y = target_y;
  std::int16_t x = 0, y = 0;
  bool found = false;
  if (!bugs_.Nearest(from_x, from_y, world.params.HunterSightRange, x, y, found)) {
    NearestBugWalk(world, target_x, target_y);
    return;
  }
  if (found) {
    target_x = x;
    target_y = y;
  } else {
    Wander(world, from_x, from_y, target_x, target_y);
  }
}

void CreatureList::NearestBugWalk(World& world, std::int16_t& target_x,
                                  std::int16_t& target_y) const {
  const std::int16_t from_x = target_x, from_y = target_y;
  std::int32_t best = world.params.HunterSightRange;
  bool found = false;
  for (const ListNode<Creature>* node = Head; node != nullptr; node = node->Next) {
    const Creature* c = node->Item;
    if (c->Colour != kBugColour) continue;
    std::int32_t d;
    support::Distance(d, from_x, c->X, from_y, c->Y);
    if (d < best) {
      best = d;
      target_x = c->X;
      target_y = c->Y;
      found = true;
    }
  }
  if (!found) Wander(world, from_x, from_y, target_x, target_y);
}

void CreatureList::Done(platform::Heap& heap) {
  // Head to tail, the order in which the heap has always seen them go.
  for (std::size_t i = members_.size(); i-- > 0;) Dispose(heap, i);
  Head = nullptr;
  members_.clear();
  pool_top_ = pool_live_ = 0;
  ++version_;
}

KillMarkList::KillMarkList() : marked_(kWidth * kHeight / 64, 0) {}

void KillMarkList::Init() {
  Head = nullptr;
  std::fill(marked_.begin(), marked_.end(), 0);
  off_screen_ = 0;
  count_ = 0;
}

void KillMarkList::Mark(const KillMark& mark) {
  if (std::size_t bit; BitOf(mark.X, mark.Y, bit))
    marked_[bit / 64] |= std::uint64_t{1} << (bit % 64);
  else
    ++off_screen_;
}

void KillMarkList::ClearPoints() {
  for (const ListNode<KillMark>* node = Head; node != nullptr; node = node->Next)
    if (std::size_t bit; BitOf(node->Item->X, node->Item->Y, bit))
      marked_[bit / 64] &= ~(std::uint64_t{1} << (bit % 64));
  off_screen_ = 0;
  count_ = 0;
}

void KillMarkList::MarkAll() {
  for (const ListNode<KillMark>* node = Head; node != nullptr; node = node->Next) {
    Mark(*node->Item);
    ++count_;
  }
}

void KillMarkList::Purge(platform::Heap& heap) {
  // Marks may share a point: every point is cleared while the marks can still be read, and
  // those of the marks kept (none, in a run: every mark is made spent) are set again.
  ClearPoints();
  PurgeSpent(heap, Head);
  MarkAll();
}

void KillMarkList::ShowCount(platform::Screen& screen) const {
  support::DrawNumber(screen, 30, 10, static_cast<std::int16_t>(count_));
}

void KillMarkList::HasMarkWalk(std::int16_t x, std::int16_t y, bool& flag) const {
  for (const ListNode<KillMark>* node = Head; node != nullptr; node = node->Next)
    if (node->Item->Y == y && node->Item->X == x) flag = true;
}

void KillMarkList::Done(platform::Heap& heap) {
  ClearPoints();
  DisposeAll(heap, Head);
}

}  // namespace colony
