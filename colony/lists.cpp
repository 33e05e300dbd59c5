#include "colony/lists.h"

#include <algorithm>
#include <cstdlib>

#include "colony/creature.h"
#include "colony/hunter.h"
#include "colony/prey.h"
#include "colony/world.h"
#include "platform/heap.h"
#include "platform/state.h"
#include "support/arithmetic.h"
#include "support/fields.h"
#include "support/stepping.h"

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
  pool_.Clear();
  dead_.clear();
  noted_ = false;
  ++version_;
}

void CreatureList::Dispose(platform::Heap& heap, std::size_t i) {
  const CreaturePool::Member& m = pool_.members()[i];
  pool_.Destroy(i);
  heap.Free(m.heap_block);
  heap.Delete(m.node);
}

void CreatureList::StepAll(World& world) {
  // Members a pass adds go to the top of the pool: room is made first for as many as the heap
  // could still give blocks to.
  pool_.PrepareForPass(world.heap.TotalFreeBytes());
  // Additions go to the back of the members, past where the pass started. The pool is walked
  // downward in order, which the processor fetches ahead by itself.
  std::vector<CreaturePool::Member>& members = pool_.members();
  pool_.BeginPass();
  in_pass_ = true;
  world.plain_steps = support::PlainAttempts(world.screen, world.random, world.rules.lean_bands);
#ifdef __EMSCRIPTEN__
  const bool plain = world.plain_steps;
#endif
  dead_.clear();
  for (std::size_t i = members.size(); i-- > 0;) {
#ifdef __EMSCRIPTEN__
    // In WebAssembly a virtual call is an indirect call through the table, checked against the
    // signature at every call: the four final kinds called by their pool tag run the core about
    // a seventh faster there. Natively the switch is no faster (callgrind counts 1.4 % more
    // instructions with it than with the virtual call), so the native build keeps the plain call.
    // A plain pass calls the kinds' plain steps at once, without their test of the flag.
    Creature* c = members[i].item;
    switch (plain ? members[i].kind->census : -1) {
      case kCensusBugs:
        static_cast<Bug*>(c)->LiveAs<true>(world);
        break;
      case kCensusCubs:
        static_cast<Cub*>(c)->LiveAs<true>(world);
        break;
      case kCensusSlaves:
        static_cast<Slave*>(c)->LiveAs<true>(world);
        break;
      case kCensusHunters:
        static_cast<Hunter*>(c)->LiveAs<true>(world);
        break;
      default:
        c->Live(world);
    }
#else
    members[i].item->Live(world);
#endif
    // Read back while the member is still in the cache: the purge need not visit the others.
    if (members[i].item->Dead) dead_.push_back(static_cast<std::uint32_t>(i));
  }
  // The members moved: once for the whole pass, since NearestBug asked during it rebuilds anyway.
  ++version_;
  in_pass_ = false;
  world.plain_steps = false;
  noted_ = true;
  pool_.EndPass();
}

void CreatureList::PurgeWalk(platform::Heap& heap) {
  // Disposal goes head to tail, in the order the heap has always seen; the chain is relinked
  // only where a run of members went, and the pool's records are closed up afterwards.
  ListNode<Creature>* kept = nullptr;  // the newest member kept so far
  bool gap = false;                    // members went since `kept`
  bool any = false;
  std::vector<CreaturePool::Member>& members = pool_.members();
  for (std::size_t i = members.size(); i-- > 0;) {
    CreaturePool::Member& m = members[i];
    if (m.item->Dead) {
      Dispose(heap, i);
      m.node = nullptr;
      gap = any = true;
      continue;
    }
    if (gap) (kept != nullptr ? kept->Next : Head) = m.node;
    kept = m.node;
    gap = false;
  }
  if (!any) return;
  if (gap) (kept != nullptr ? kept->Next : Head) = nullptr;
  pool_.RemoveDestroyed();
  ++version_;
}

void CreatureList::PurgeNoted(platform::Heap& heap) {
  // The noted members stand newest first, so runs of neighbours in the chain come together:
  // each run goes, head to tail as in the walk, and the member before it (or the head) is
  // linked to the member after it. Neither of those is dead, or it would be in the run.
  if (dead_.empty()) return;
  std::vector<CreaturePool::Member>& members = pool_.members();
  for (std::size_t k = 0; k < dead_.size();) {
    const std::size_t newest = dead_[k];
    std::size_t oldest = newest;
    for (;;) {
      Dispose(heap, oldest);
      members[oldest].node = nullptr;
      ++k;
      if (k == dead_.size() || dead_[k] + 1 != oldest) break;
      oldest = dead_[k];
    }
    ListNode<Creature>* after = oldest > 0 ? members[oldest - 1].node : nullptr;
    (newest + 1 < members.size() ? members[newest + 1].node->Next : Head) = after;
  }
  pool_.RemoveDestroyedAt(dead_);
  ++version_;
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

void CreatureList::PurgeAndCensus(World& world) {
  if (noted_)
    PurgeNoted(world.heap);
  else
    PurgeWalk(world.heap);
  noted_ = false;
  dead_.clear();
  // The counts are the pool's, per kind; added to the zeroed 16-bit counters they wrap as a
  // count of one at a time would.
  ZeroCounts(world, Head != nullptr ? Head->Item->Colour : -1);
  const auto add = [](std::int16_t& panel, std::int64_t& true_count, std::size_t n) {
    panel = static_cast<std::int16_t>(panel + static_cast<std::int64_t>(n));
    true_count += static_cast<std::int64_t>(n);
  };
  World::TrueCounts& t = world.true_counts;
  if (const std::size_t n = pool_.CountOf(kCensusBugs); n != 0) add(world.BugCount, t.bugs, n);
  if (const std::size_t n = pool_.CountOf(kCensusCubs); n != 0) add(world.CubCount, t.cubs, n);
  if (const std::size_t n = pool_.CountOf(kCensusSlaves); n != 0)
    add(world.SlaveCount, t.slaves, n);
  if (const std::size_t n = pool_.CountOf(kCensusHunters); n != 0)
    add(world.HunterCount, t.hunters, n);
  if (pool_.Uncounted() != 0) {
    const std::vector<CreaturePool::Member>& members = pool_.members();
    for (std::size_t i = members.size(); i-- > 0;)
      if (members[i].kind->census < 0) members[i].item->CountSelf(world);
  }
}

void CreatureList::NearestBug(World& world, std::int16_t& target_x, std::int16_t& target_y) {
  // In a pass of this list the members stepped so far may have moved since the last change.
  if (in_pass_ || indexed_version_ != version_) {
    bugs_.Begin();
    const std::vector<CreaturePool::Member>& members = pool_.members();
    for (std::size_t i = 0; i < members.size(); ++i) {
      const Creature* c = members[i].item;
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
  for (std::size_t i = pool_.members().size(); i-- > 0;) Dispose(heap, i);
  Head = nullptr;
  pool_.Clear();
  dead_.clear();
  noted_ = false;
  ++version_;
}

namespace {

// The fields every individual has, in the order of the saved state.
void SaveFields(platform::StateWriter& out, const Creature& c) {
  for (std::int16_t v : {c.Id, c.Y, static_cast<std::int16_t>(c.Colour), c.X, c.TargetY, c.TargetX,
                         c.Age, c.LifeSpan, c.MatureAge})
    out.I16(v);
  out.Bool(c.Mated);
  out.I16(c.GestationCount);
  out.I16(c.Gestation);
  out.Bool(c.Dead);
  out.Bool(c.Caught);
  out.Bool(c.Fed);
}

void LoadFields(platform::StateReader& in, Creature& c) {
  c.Id = in.I16();
  c.Y = in.I16();
  c.Colour = static_cast<std::uint16_t>(in.Within(in.U16(), 0, 15, "a colour"));
  c.X = in.I16();
  c.TargetY = in.I16();
  c.TargetX = in.I16();
  c.Age = in.I16();
  c.LifeSpan = in.I16();
  c.MatureAge = in.I16();
  c.Mated = in.Bool();
  c.GestationCount = in.I16();
  c.Gestation = in.I16();
  c.Dead = in.Bool();
  c.Caught = in.Bool();
  c.Fed = in.Bool();
}

// The smallest a saved member can be: its kind, two blocks and the fields.
constexpr std::size_t kSavedMemberBytes = 1 + 4 + 4 + 9 * 2 + 1 + 2 * 2 + 3;

}  // namespace

void CreatureList::SaveState(platform::StateWriter& out, const platform::Heap& heap) const {
  const std::vector<CreaturePool::Member>& members = pool_.members();
  out.U32(static_cast<std::uint32_t>(members.size()));
  // Oldest first, the order in which LoadState adds them back at the head.
  for (const CreaturePool::Member& m : members) {
    out.U8(static_cast<std::uint8_t>(m.kind->census));
    out.U32(heap.GranuleOf(m.heap_block));
    out.U32(heap.GranuleOf(m.node));
    SaveFields(out, *m.item);
    if (m.kind->census == kCensusBugs) {
      const Bug& bug = static_cast<const Bug&>(*m.item);
      out.I16(bug.HomeY);
      out.I16(bug.HomeX);
    }
  }
}

void CreatureList::LoadState(platform::StateReader& in, platform::HeapClaims& claims,
                             World& world) {
  if (Head != nullptr) in.Fail("a list that is not empty");
  const bool hunters = this == &world.HunterList;
  const std::uint32_t n = in.Count(kSavedMemberBytes);
  for (std::uint32_t i = 0; i < n; ++i) {
    in.Poll();
    const int kind = in.U8();
    if (hunters ? kind != kCensusHunters : kind > kCensusSlaves)
      in.Fail("a kind of individual that does not belong in its list");
    const std::uint32_t body = in.U32(), node = in.U32();
    const auto add = [&]<class Kind>() -> Kind& {
      void* heap_block = claims.Claim(body, sizeof(Kind));
      void* node_block = claims.Claim(node, sizeof(ListNode<Creature>));
      Kind* member = Emplace<Kind>(heap_block, node_block, Restoring{});
      LoadFields(in, *member);
      return *member;
    };
    switch (kind) {
      case kCensusBugs: {
        Bug& bug = add.operator()<Bug>();
        bug.HomeY = in.I16();
        bug.HomeX = in.I16();
        break;
      }
      case kCensusCubs:
        add.operator()<Cub>();
        break;
      case kCensusSlaves:
        add.operator()<Slave>();
        break;
      default:
        add.operator()<Hunter>();
        break;
    }
  }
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

void KillMarkList::SaveState(platform::StateWriter& out, const platform::Heap& heap) const {
  out.U32(static_cast<std::uint32_t>(count_));
  for (const ListNode<KillMark>* node = Head; node != nullptr; node = node->Next) {
    out.U32(heap.GranuleOf(node->Item));
    out.U32(heap.GranuleOf(node));
    out.I16(node->Item->Y);
    out.I16(node->Item->X);
    out.Bool(node->Item->Spent);
  }
}

void KillMarkList::LoadState(platform::StateReader& in, platform::HeapClaims& claims) {
  if (Head != nullptr) in.Fail("a list that is not empty");
  struct Saved {
    void* mark;
    void* node;
    std::int16_t y, x;
    bool spent;
  };
  std::vector<Saved> saved(in.Count(13));
  for (Saved& s : saved) {
    s.mark = claims.Claim(in.U32(), sizeof(KillMark));
    s.node = claims.Claim(in.U32(), sizeof(ListNode<KillMark>));
    s.y = in.I16();
    s.x = in.I16();
    s.spent = in.Bool();
  }
  // Head first in the state: added back from the tail.
  for (auto s = saved.rbegin(); s != saved.rend(); ++s) {
    auto* mark = ::new (s->mark) KillMark(s->y, s->x);
    mark->Spent = s->spent;
    AddNode(::new (s->node) ListNode<KillMark>{mark, nullptr});
  }
}

}  // namespace colony
