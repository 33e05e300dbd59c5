#include "colony/lists.h"

#include <algorithm>

#include "colony/creature.h"
#include "colony/hunter.h"
#include "colony/prey.h"
#include "colony/world.h"
#include "platform/heap.h"
#include "support/arithmetic.h"
#include "support/fields.h"

namespace colony {

namespace {

template <class T>
void Dispose(platform::Heap& heap, ListNode<T>* node) {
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

// Members a pass fetches ahead of the one it is at.
constexpr std::size_t kAhead = 8;

// The wander target: within 20 before to 19 after the point on each axis, column drawn first.
void Wander(World& world, std::int16_t from_x, std::int16_t from_y, std::int16_t& target_x,
            std::int16_t& target_y) {
  target_x = static_cast<std::int16_t>(from_x - 20 + world.random.Next(40));
  target_y = static_cast<std::int16_t>(from_y - 20 + world.random.Next(40));
}

template <class T>
void DisposeAll(platform::Heap& heap, ListNode<T>*& head) {
  while (head != nullptr) {
    ListNode<T>* gone = head;
    head = gone->Next;
    Dispose(heap, gone);
  }
}

}  // namespace

void CreatureList::Init() {
  Head = nullptr;
  members_.clear();
  ++version_;
}

void CreatureList::Add(platform::Heap& heap, Creature* member) {
  AddNode(heap.New<ListNode<Creature>>(ListNode<Creature>{member, nullptr}));
}

void CreatureList::StepAll(World& world) {
  // Additions go to the back of members_, past where the pass started. Members are scattered
  // through the heap, so the one a few steps ahead is fetched while this one lives.
  for (std::size_t i = members_.size(); i-- > 0;) {
    if (i >= kAhead) __builtin_prefetch(members_[i - kAhead].item, 1);
    members_[i].item->Live(world);
    ++version_;
  }
}

template <class OnKept>
void CreatureList::PurgeWalk(platform::Heap& heap, OnKept&& on_kept) {
  // Disposal goes head to tail, in the order the heap has always seen; the chain is relinked
  // only where a run of members went, and members_ is closed up afterwards.
  ListNode<Creature>* kept = nullptr;  // the newest member kept so far
  bool gap = false;                    // members went since `kept`
  bool any = false;
  for (std::size_t i = members_.size(); i-- > 0;) {
    if (i >= kAhead) __builtin_prefetch(members_[i - kAhead].item);
    Entry& e = members_[i];
    if (e.item->Dead) {
      Dispose(heap, e.node);
      e.node = nullptr;
      gap = any = true;
      continue;
    }
    on_kept(*e.item, kept == nullptr);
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
  PurgeWalk(heap, [](Creature&, bool) {});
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
    if (i >= kAhead) __builtin_prefetch(members_[i - kAhead].item);
    members_[i].item->CountSelf(world);
  }
}

void CreatureList::PurgeAndCensus(World& world) {
  // The first member kept is the new head, whose colour the census goes by.
  bool counted = false;
  PurgeWalk(world.heap, [&](Creature& c, bool head) {
    if (head) ZeroCounts(world, c.Colour);
    c.CountSelf(world);
    counted = true;
  });
  if (!counted) ZeroCounts(world, -1);
}

void CreatureList::NearestBug(World& world, std::int16_t& target_x, std::int16_t& target_y) {
  if (indexed_version_ != version_) {
    bugs_.Begin();
    for (std::size_t i = 0; i < members_.size(); ++i) {
      if (i + kAhead < members_.size()) __builtin_prefetch(members_[i + kAhead].item);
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
  DisposeAll(heap, Head);
  members_.clear();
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
  if (static_cast<unsigned>(mark.X) < kWidth && static_cast<unsigned>(mark.Y) < kHeight) {
    const std::size_t bit = static_cast<std::size_t>(mark.Y) * kWidth + mark.X;
    marked_[bit / 64] |= std::uint64_t{1} << (bit % 64);
  } else {
    ++off_screen_;
  }
}

void KillMarkList::ClearPoints() {
  for (const ListNode<KillMark>* node = Head; node != nullptr; node = node->Next) {
    const KillMark& m = *node->Item;
    if (static_cast<unsigned>(m.X) < kWidth && static_cast<unsigned>(m.Y) < kHeight) {
      const std::size_t bit = static_cast<std::size_t>(m.Y) * kWidth + m.X;
      marked_[bit / 64] &= ~(std::uint64_t{1} << (bit % 64));
    }
  }
  off_screen_ = 0;
  count_ = 0;
}

void KillMarkList::MarkAll() {
  for (const ListNode<KillMark>* node = Head; node != nullptr; node = node->Next) {
    Mark(*node->Item);
    ++count_;
  }
}

void KillMarkList::Add(platform::Heap& heap, KillMark* mark) {
  AddNode(heap.New<ListNode<KillMark>>(ListNode<KillMark>{mark, nullptr}));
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
