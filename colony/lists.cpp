#include "colony/lists.h"

#include "colony/creature.h"
#include "colony/hunter.h"
#include "colony/prey.h"
#include "colony/world.h"
#include "platform/heap.h"
#include "support/arithmetic.h"
#include "support/fields.h"

namespace colony {

namespace {

bool Flagged(const Creature* c) {
  return c->Dead;
}
bool Flagged(const KillMark* m) {
  return m->Spent;
}

template <class T>
void Dispose(platform::Heap& heap, ListNode<T>* node) {
  heap.Delete(node->Item);
  heap.Delete(node);
}

// The head run first, then runs inside the list, staying on a node while its follower goes.
template <class T>
void PurgeFlagged(platform::Heap& heap, ListNode<T>*& head) {
  while (head != nullptr && Flagged(head->Item)) {
    ListNode<T>* gone = head;
    head = gone->Next;
    Dispose(heap, gone);
  }
  if (head == nullptr) return;
  ListNode<T>* current = head;
  while (current->Next != nullptr) {
    ListNode<T>* following = current->Next;
    if (Flagged(following->Item)) {
      current->Next = following->Next;
      Dispose(heap, following);
    } else {
      current = following;
    }
  }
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

void CreatureList::Add(platform::Heap& heap, Creature* member) {
  AddNode(heap.New<ListNode<Creature>>(ListNode<Creature>{member, nullptr}));
}

void CreatureList::StepAll(World& world) {
  // Additions go to the head, which the pass has already left behind.
  for (ListNode<Creature>* node = Head; node != nullptr; node = node->Next) node->Item->Live(world);
}

void CreatureList::Purge(platform::Heap& heap) {
  PurgeFlagged(heap, Head);
}

void CreatureList::Census(World& world) {
  // The head's colour tells which counters are this list's. A head with no live colour (an empty
  // list, or a hunter drawn black in its last tick) says nothing, and then the list's own role in
  // the world decides, so that the panel always shows the true live counts.
  const int colour = Head != nullptr ? Head->Item->Colour : -1;
  const bool prey_head = colour == kBugColour || colour == kCubColour || colour == kSlaveColour;
  const bool hunter_head = colour == kHunterColour;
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
  for (ListNode<Creature>* node = Head; node != nullptr; node = node->Next)
    node->Item->CountSelf(world);
}

void CreatureList::NearestBug(World& world, std::int16_t& target_x, std::int16_t& target_y) const {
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
  if (!found) {
    target_x = static_cast<std::int16_t>(from_x - 20 + world.random.Next(40));
    target_y = static_cast<std::int16_t>(from_y - 20 + world.random.Next(40));
  }
}

void CreatureList::Done(platform::Heap& heap) {
  DisposeAll(heap, Head);
}

void KillMarkList::Add(platform::Heap& heap, KillMark* mark) {
  AddNode(heap.New<ListNode<KillMark>>(ListNode<KillMark>{mark, nullptr}));
}

void KillMarkList::Purge(platform::Heap& heap) {
  PurgeFlagged(heap, Head);
}

void KillMarkList::ShowCount(platform::Screen& screen) const {
  std::int16_t count = 0;
  for (const ListNode<KillMark>* node = Head; node != nullptr; node = node->Next)
    count = static_cast<std::int16_t>(count + 1);
  support::DrawNumber(screen, 30, 10, count);
}

void KillMarkList::HasMark(std::int16_t x, std::int16_t y, bool& flag) const {
  for (const ListNode<KillMark>* node = Head; node != nullptr; node = node->Next)
    if (node->Item->Y == y && node->Item->X == x) flag = true;
}

void KillMarkList::Done(platform::Heap& heap) {
  DisposeAll(heap, Head);
}

}  // namespace colony
