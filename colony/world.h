// One colony run's whole state: what the program-wide names of the simulator stand for.
// Owns the counters, the calendar, the rules and parameters, the graph heights and the three
// lists; the screen, the random generator and the heap are the run's (colony::Simulation holds
// them with the world) and outlive it. Tests build as many independent worlds as they like.
#pragma once

#include <cstdint>

#include "colony/lists.h"
#include "colony/parameters.h"
#include "colony/rules.h"
#include "platform/heap.h"
#include "platform/random.h"
#include "platform/screen.h"
#include "support/stepping.h"

namespace colony {

class World {
 public:
  World(platform::Screen& screen, platform::Random& random, platform::Heap& heap,
        const Rules& rules, const Parameters& params)
      : screen(screen), random(random), heap(heap), rules(rules), params(params) {
    const std::size_t most = MostMembers(heap.CapacityBytes());
    PreyList.Reserve(most, 2 * heap.CapacityBytes());
    HunterList.Reserve(most, 2 * heap.CapacityBytes());
  }
  // Every member takes at least two granules, itself and its node: room for all of them, so
  // that stepping never has to grow the lists' own storage.
  static std::size_t MostMembers(std::size_t heap_bytes) {
    return heap_bytes / (2 * platform::Heap::kGranule);
  }
  // The bytes the lists of a world on a heap of `heap_bytes` reserve.
  static std::size_t ReservedBytes(std::size_t heap_bytes) {
    return 2 * CreatureList::ReservedBytes(MostMembers(heap_bytes), 2 * heap_bytes);
  }
  // Releases whatever the lists still hold.
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  platform::Screen& screen;
  platform::Random& random;
  platform::Heap& heap;

  const Rules rules;
  Parameters params;
  // The rules' bands as a table, for the plain steps.
  const support::TowardTable toward{rules.lean_bands};

  std::int16_t CreatedCount = 1;  // the next Id; shown as "Total since start"
  std::int16_t GraphTick = 0;
  std::int16_t Day = 1;
  std::int16_t Year = 0;
  std::int16_t BugCount = 0;
  std::int16_t CubCount = 0;
  std::int16_t SlaveCount = 0;
  std::int16_t HunterCount = 0;
  // Height in pixels of each kind's latest graph point, 0..30.
  std::int16_t BugHeight = 0;
  std::int16_t CubHeight = 0;
  std::int16_t SlaveHeight = 0;
  std::int16_t HunterHeight = 0;

  CreatureList PreyList;
  CreatureList HunterList;
  KillMarkList KillMarks;

  // Set by a list's pass while every step of it may take the plain way (the viewport at the
  // screen's corner, no script answering the draws, the bands in order: none of which a step can
  // change), so that the steps do not each ask again.
  bool plain_steps = false;

  // Set once the start-up colony is made: from then on a creation that finds the heap full is
  // skipped (and counted) instead of ending the run.
  bool start_up_done = false;
  std::uint32_t skipped_creations = 0;

  // The same counts without the panel's 16-bit wrap, for experiments: the live counts rebuilt
  // by each Census, the individuals actually made since start-up (skipped ones and marks not
  // counted) and the kill marks hunters made in the current tick.
  struct TrueCounts {
    std::int64_t bugs = 0, cubs = 0, slaves = 0, hunters = 0;
    std::int64_t created = 0;
    std::int64_t kill_marks = 0;
    std::int64_t Alive() const { return bugs + cubs + slaves + hunters; }
  };
  TrueCounts true_counts;
};

}  // namespace colony
