// The foragers and the list that holds a population of them.
// A forager is one yellow pixel walking from the common start point to the fixed feeding point,
// painting a dark-grey trail behind it. It knows nothing of the other foragers or the scenery:
// whether it may step onto a point it learns only by reading that pixel back. Lists own their
// foragers and nodes on the run's heap; nothing else keeps a pointer to a forager.
#pragma once

#include <cstdint>

#include "support/list_node.h"

namespace platform {
class Heap;
}

namespace forage {

class World;

// Where every forager is created and where every forager heads.
inline constexpr std::int16_t kStartY = 50;
inline constexpr std::int16_t kStartX = 30;
inline constexpr std::int16_t kTargetY = 300;
inline constexpr std::int16_t kTargetX = 400;

// Builds a forager with every field zero, for a saved state to fill in.
struct Restoring {};

class Forager {
 public:
  // Init: position (x, y), one more on `created_count` (wrapping in 16 bits), yellow, and the
  // target from ChooseTarget. Draws nothing: the forager shows up at its first Live.
  Forager(std::int16_t y, std::int16_t x, std::int16_t& created_count);
  explicit Forager(Restoring) : Y(0), X(0), Colour(0) {}
  // Done: nothing to release but the forager itself, which the list does; its last pixel and
  // its trail stay on the screen.
  virtual ~Forager() = default;
  Forager(const Forager&) = delete;
  Forager& operator=(const Forager&) = delete;

  // Virtual operations, in this order (Done, the destructor, comes last).
  // Only Init calls it: a forager keeps its target for good, also once it has arrived.
  virtual void ChooseTarget();
  // Trail pixel, Move, then the forager in its colour at wherever it now stands.
  virtual void Live(World& world);

  // At most three attempts on read-back pixels, each going on from the previous refused
  // candidate. A black candidate ends the attempts; the last candidate is taken when black or
  // dark grey, so a trail is entered only when nothing free turned up.
  void Move(World& world);

  std::int16_t Y;
  std::int16_t X;
  std::int16_t TargetY = 0;
  std::int16_t TargetX = 0;
  std::uint16_t Colour;
};

using ListNode = support::ListNode<Forager>;

class ForagerList {
 public:
  ForagerList() = default;
  virtual ~ForagerList() = default;
  ForagerList(const ForagerList&) = delete;
  ForagerList& operator=(const ForagerList&) = delete;

  // Forgets whatever it held without freeing it; only for a list that is empty or whose
  // members were disposed of by Done.
  void Init() { Head = nullptr; }
  // Takes ownership of `forager` and puts it at the head; a heap with no room for the node ends
  // the run (heap overflow).
  void Add(platform::Heap& heap, Forager* forager);
  // Puts `node`, built with its forager, at the head.
  void AddNode(ListNode* node) {
    node->Next = Head;
    Head = node;
  }
  // Live on every member, newest first; later members see the pixels earlier ones drew.
  void StepAll(World& world);
  // Disposes of every forager (through its virtual destructor) and node, newest first. The
  // screen is left as it is; the list is empty afterwards and may be filled again.
  virtual void Done(platform::Heap& heap);

  ListNode* Head = nullptr;
};

}  // namespace forage
