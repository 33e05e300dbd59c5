// The singly linked lists that own the colony's individuals and kill marks.
// Members stand newest first: Add puts a member at the head and nothing reorders a list. Nodes
// and members live on the run's heap; a list disposes of them (Purge, Done) and of nothing else.
// Passes run head to tail, so a member added during StepAll is first stepped in the next pass.
#pragma once

#include <cstdint>

#include "support/list_node.h"

namespace platform {
class Heap;
class Screen;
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

  void Init() { Head = nullptr; }
  // Takes ownership of `member` and puts it at the head; the node comes from the heap, fatally.
  void Add(platform::Heap& heap, Creature* member);
  // Puts an already-built node at the head (for creations that must fit whole or not at all).
  void AddNode(ListNode<Creature>* node) {
    node->Next = Head;
    Head = node;
  }
  // Live on every member present when the pass begins, newest first.
  void StepAll(World& world);
  // Disposes of every member flagged Dead; the others keep their order.
  void Purge(platform::Heap& heap);
  // Zeroes the counters of the kinds this list holds, then counts every member.
  void Census(World& world);
  // Rewrites the target with the point of the nearest bug closer than the sight range, measured
  // from the point the target holds on entry; ties go to the newest bug. With none in sight,
  // a random point within 20 before to 19 after the entry point on each axis.
  void NearestBug(World& world, std::int16_t& target_x, std::int16_t& target_y) const;
  // Disposes of every member and node; the list is empty afterwards.
  void Done(platform::Heap& heap);

  ListNode<Creature>* Head = nullptr;
};

class KillMarkList {
 public:
  using Member = KillMark;
  KillMarkList() = default;
  KillMarkList(const KillMarkList&) = delete;
  KillMarkList& operator=(const KillMarkList&) = delete;

  void Init() { Head = nullptr; }
  void Add(platform::Heap& heap, KillMark* mark);
  void AddNode(ListNode<KillMark>* node) {
    node->Next = Head;
    Head = node;
  }
  // Disposes of every mark flagged Spent.
  void Purge(platform::Heap& heap);
  // Draws the number of marks in the field at column 30, row 10.
  void ShowCount(platform::Screen& screen) const;
  // Sets `flag` when a mark lies exactly on column x, row y; never clears it.
  void HasMark(std::int16_t x, std::int16_t y, bool& flag) const;
  void Done(platform::Heap& heap);

  ListNode<KillMark>* Head = nullptr;
};

}  // namespace colony
