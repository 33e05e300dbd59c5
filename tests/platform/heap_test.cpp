/*
 * Checks a heap that hands out memory in 16-byte granules, through its allocation calls and
 * through the layout it saves and loads. Free space lies either above a moving top or in holes
 * below it, so the tests compare the units above the top with the total free bytes to tell which
 * of the two changed. The layout tests write a heap's state to a byte stream, load it into a
 * second heap of the same size, and then claim the blocks in use by granule number, since
 * addresses differ between heaps. Hand-built layouts that break a rule must end in BadState.
 */
#include "platform/heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/halt.h"
#include "platform/state.h"

namespace {

using platform::Heap;

TEST(Heap, BlocksComeFromTheTopInWholeGranules) {
  Heap heap(100 * Heap::kGranule);
  EXPECT_EQ(heap.FreeUnitsAboveTop(), 100u);
  void* a = heap.Allocate(1);
  void* b = heap.Allocate(17);  // two granules
  // One byte takes a whole granule and 17 bytes take two, so 100 - 3 = 97 remain.
  EXPECT_EQ(heap.FreeUnitsAboveTop(), 97u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % 16, 0u);
  EXPECT_EQ(static_cast<char*>(b) - static_cast<char*>(a), 16);
  EXPECT_EQ(heap.BlocksInUse(), 2u);
}

TEST(Heap, FreeingBelowTheTopIsReusedButNotCountedAboveIt) {
  Heap heap(100 * Heap::kGranule);
  void* a = heap.Allocate(32);
  void* b = heap.Allocate(32);
  heap.Free(a);
  EXPECT_EQ(heap.FreeUnitsAboveTop(), 96u);
  // 96 units above the top and the two of a's hole make 98.
  EXPECT_EQ(heap.TotalFreeBytes(), 98u * 16);
  void* c = heap.Allocate(16);  // fits in a's hole, which is split
  EXPECT_EQ(c, a);
  EXPECT_EQ(heap.FreeUnitsAboveTop(), 96u);
  heap.Free(b);
  heap.Free(c);
  // Freeing b drops the top to granule 1, past the unused half of a's hole; freeing c then takes
  // it to 0.
  EXPECT_EQ(heap.FreeUnitsAboveTop(), 100u);
  EXPECT_EQ(heap.BlocksInUse(), 0u);
}

TEST(Heap, FreeingTheTopBlockLowersTheTopPastFreeBlocksUnderIt) {
  Heap heap(100 * Heap::kGranule);
  void* a = heap.Allocate(16);
  void* b = heap.Allocate(16);
  void* c = heap.Allocate(16);
  heap.Free(b);
  EXPECT_EQ(heap.FreeUnitsAboveTop(), 97u);
  heap.Free(c);  // the top drops below b's free block too
  // The top stood at 3 and falls to 1, the end of a, not just to 2 where c began.
  EXPECT_EQ(heap.FreeUnitsAboveTop(), 99u);
  EXPECT_EQ(heap.TotalFreeBytes(), 99u * 16);
  heap.Free(a);
  EXPECT_EQ(heap.FreeUnitsAboveTop(), 100u);
}

TEST(Heap, NeighbouringFreeBlocksMergeIntoOneReusableBlock) {
  Heap heap(10 * Heap::kGranule);
  std::vector<void*> blocks;
  for (int i = 0; i < 10; ++i) blocks.push_back(heap.Allocate(16));
  EXPECT_EQ(heap.TryAllocate(16), nullptr);
  heap.Free(blocks[3]);
  heap.Free(blocks[5]);
  // Block 4 is freed last so that it has to join a free neighbour on both sides at once.
  heap.Free(blocks[4]);
  // The heap was full, so nothing lies above the top: three granules in a row can come only from
  // the merged blocks 3 to 5.
  void* big = heap.TryAllocate(48);
  EXPECT_EQ(big, blocks[3]);
}

TEST(Heap, ExhaustionIsAHeapOverflowHaltOrANullTry) {
  Heap heap(4 * Heap::kGranule);
  EXPECT_EQ(heap.TryAllocate(5 * 16), nullptr);
  // 64 bytes are exactly the four granules, so from here even a single byte must fail.
  heap.Allocate(64);
  EXPECT_EQ(heap.TryAllocate(1), nullptr);
  try {
    heap.Allocate(1);
    FAIL() << "no halt";
  } catch (const platform::Halt& halt) {
    EXPECT_EQ(halt.Code(), 203);
    EXPECT_NE(halt.Report().find("heap overflow"), std::string::npos);
  }
}

// The virtual destructor lets a Base pointer destroy the derived object. Base is also smaller than
// Larger, so releasing by the pointer's static type would show in the unit count: on a usual
// 64-bit build, 16 bytes against 48, one granule against three.
struct Base {
  virtual ~Base() = default;
  std::int16_t a = 0;
};
struct Larger : Base {
  std::int64_t extra[4] = {};
};
// Counts destructor runs in a variable of the caller's, which must outlive the object.
struct Tracked : Base {
  explicit Tracked(int& count) : count(count) {}
  ~Tracked() override { ++count; }
  int& count;
};

TEST(Heap, DeleteThroughTheBaseReleasesTheWholeObject) {
  Heap heap(100 * Heap::kGranule);
  Base* b = heap.New<Larger>();
  EXPECT_EQ(heap.FreeUnitsAboveTop(), 100u - (sizeof(Larger) + 15) / 16);
  heap.Delete(b);
  EXPECT_EQ(heap.FreeUnitsAboveTop(), 100u);
  int destroyed = 0;
  Base* t = heap.New<Tracked>(destroyed);
  heap.Delete(t);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(heap.TryNew<Larger>() != nullptr, true);
  // A single granule cannot hold Larger, whose array alone is 32 bytes.
  Heap tiny(16);
  EXPECT_EQ(tiny.TryNew<Larger>(), nullptr);
}

// A long random mix of sizes must keep the books straight: free bytes add up and nothing
// handed out overlaps.
TEST(Heap, RandomMixKeepsBlocksApartAndAccountsForEveryByte) {
  Heap heap(4096 * Heap::kGranule);
  std::vector<std::pair<unsigned char*, std::size_t>> live;
  // A fixed seed and unsigned wrap-around give the same sequence of steps on each run, so a
  // failure can be repeated.
  std::uint32_t rng = 12345;
  auto next = [&] { return rng = rng * 1664525u + 1013904223u; };
  std::size_t used = 0;
  for (int step = 0; step < 20000; ++step) {
    // About two steps in three allocate, so the heap tends to fill up and later requests must be
    // met from holes.
    if (live.empty() || next() % 3 != 0) {
      const std::size_t size = 1 + next() % 100;
      auto* p = static_cast<unsigned char*>(heap.TryAllocate(size));
      if (p == nullptr) continue;
      // The fill byte is the block's index in live, cut to eight bits, so a write through an
      // overlapping block with another fill shows up when this one is checked.
      std::fill(p, p + size, static_cast<unsigned char>(live.size()));
      live.push_back({p, size});
      // Counts whole granules, as the heap does: 17 bytes add 32.
      used += (size + 15) / 16 * 16;
    } else {
      const std::size_t i = next() % live.size();
      for (std::size_t k = 0; k < live[i].second; ++k)
        ASSERT_EQ(live[i].first[k], live[i].first[0]) << "block overwritten";
      heap.Free(live[i].first);
      used -= (live[i].second + 15) / 16 * 16;
      // The last entry moves into the gap, which changes its index, so the blocks are filled anew
      // below to match their places.
      live[i] = live.back();
      live.pop_back();
      for (std::size_t j = 0; j < live.size(); ++j)
        std::fill(live[j].first, live[j].first + live[j].second, static_cast<unsigned char>(j));
    }
    // Holds however scattered the holes are, because the total counts free space below the top as
    // well as above it.
    ASSERT_EQ(heap.TotalFreeBytes() + used, heap.CapacityBytes());
  }
}

// A heap whose layout was saved and loaded into another makes every later choice as the first
// does: the same blocks, in the same places, from the same free lists.
TEST(HeapLayout, ALoadedHeapGoesOnAsTheSavedOne) {
  Heap a(4096 * Heap::kGranule), b(4096 * Heap::kGranule);
  std::vector<void*> blocks;
  for (int i = 0; i < 300; ++i) blocks.push_back(a.Allocate(16 + (i * 37) % 200));
  for (int i = 0; i < 300; i += 3) a.Free(blocks[i]);  // holes of many lengths and classes
  // This is the topmost block, so it lowers the top instead of leaving a hole; the claims below
  // therefore stop at 298.
  a.Free(blocks[299]);
  platform::StateWriter out;
  a.SaveLayout(out);
  platform::StateReader in(out.bytes());
  b.LoadLayout(in);
  in.End();
  EXPECT_EQ(b.FreeUnitsAboveTop(), a.FreeUnitsAboveTop());
  EXPECT_EQ(b.TotalFreeBytes(), a.TotalFreeBytes());
  EXPECT_EQ(b.BlocksInUse(), a.BlocksInUse());
  // The blocks still in use are claimed back by their owners, each once.
  platform::HeapClaims claims(b);
  std::vector<void*> kept_a, kept_b;
  for (int i = 0; i < 299; ++i) {
    if (i % 3 == 0) continue;
    kept_a.push_back(blocks[i]);
    // The granule number carries over from a to b, and the size must be the one first asked for.
    // The pointer returned belongs to b.
    kept_b.push_back(claims.Claim(a.GranuleOf(blocks[i]), 16 + (i * 37) % 200));
  }
  claims.Finish();
  for (int i = 0; i < 200; ++i) {
    const std::size_t bytes = 16 + (i * 53) % 300;
    void* x = a.TryAllocate(bytes);
    void* y = b.TryAllocate(bytes);
    ASSERT_EQ(x == nullptr, y == nullptr);
    if (x == nullptr) break;
    // Equal granules show that both heaps chose the same hole or both went to the top.
    EXPECT_EQ(a.GranuleOf(x), b.GranuleOf(y)) << i;
    // Freeing every other block keeps changing the free lists, so later choices depend on how each
    // heap frees as well as on what was loaded.
    if (i % 2 == 0) {
      a.Free(x);
      b.Free(y);
    }
  }
  for (std::size_t i = 0; i < kept_a.size(); ++i) {
    a.Free(kept_a[i]);
    b.Free(kept_b[i]);
  }
  EXPECT_EQ(b.TotalFreeBytes(), a.TotalFreeBytes());
}

// Layouts no heap ever has are refused, not loaded.
TEST(HeapLayout, ALayoutNoHeapHasIsRefused) {
  struct Block {
    std::uint32_t length;
    bool free;
  };
  // Writes a layout field by field: size, top, the blocks from the bottom up, then the free lists.
  // A block's start is not stored but follows from the lengths before it, while the lists name
  // blocks by their start granule.
  const auto layout = [](std::uint32_t granules, std::uint32_t top, std::vector<Block> blocks,
                         std::vector<std::vector<std::uint32_t>> lists) {
    platform::StateWriter out;
    out.Tag("HEAP");
    out.U32(granules);
    out.U32(top);
    out.U32(static_cast<std::uint32_t>(blocks.size()));
    for (const Block& b : blocks) {
      out.U32(b.length);
      out.Bool(b.free);
    }
    // The format has 64 lists; a case gives just the first few and the rest are written empty.
    lists.resize(64);
    for (const auto& list : lists) {
      out.U32(static_cast<std::uint32_t>(list.size()));
      for (std::uint32_t start : list) out.U32(start);
    }
    return out.Take();
  };
  // Class 2 is the list of free blocks two granules long.
  std::vector<std::vector<std::uint32_t>> two_at_1(3);
  // The hole starts at granule 1, right after a block one granule long.
  two_at_1[2] = {1};
  // The block lengths must add up to the top exactly: 1 + 2 = 3 falls short of a top of 4 and
  // overshoots a top of 2.
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"another size", layout(99, 0, {}, {})},
      {"a top past the end", layout(100, 101, {}, {})},
      {"blocks short of the top", layout(100, 4, {{1, false}, {2, false}}, {})},
      {"blocks past the top", layout(100, 2, {{1, false}, {2, false}}, {})},
      {"an empty block", layout(100, 1, {{0, false}, {1, false}}, {})},
      {"two free blocks side by side", layout(100, 4, {{1, true}, {2, true}, {1, false}}, {})},
      // The same with both listed: refused for being neighbours, which a heap merges.
      {"two listed free blocks side by side",
       layout(100, 4, {{1, true}, {2, true}, {1, false}}, {{}, {0}, {1}})},
      {"a free block under the top", layout(100, 3, {{1, false}, {2, true}}, two_at_1)},
      {"a free block in no list", layout(100, 4, {{1, false}, {2, true}, {1, false}}, {})},
      {"a list naming a block in use",
       layout(100, 4, {{1, false}, {2, false}, {1, false}}, two_at_1)},
      {"a block listed twice",
       layout(100, 4, {{1, false}, {2, true}, {1, false}}, {{}, {}, {1, 1}})},
      {"a block in another length's list",
       layout(100, 4, {{1, false}, {2, true}, {1, false}}, {{}, {1}})},
  };
  for (const auto& c : cases) {
    // Each case gets a new heap, so a refused load cannot affect the next one.
    Heap heap(100 * Heap::kGranule);
    platform::StateReader in(c.bytes);
    EXPECT_THROW(heap.LoadLayout(in), platform::BadState) << c.what;
  }
  // The same layout with its hole listed loads.
  Heap heap(100 * Heap::kGranule);
  const auto good = layout(100, 4, {{1, false}, {2, true}, {1, false}}, two_at_1);
  platform::StateReader in(good);
  heap.LoadLayout(in);
  EXPECT_EQ(heap.TotalFreeBytes(), 98u * Heap::kGranule);
  // Granule 1 shows the hole was used; a block taken at the top would start at 4.
  EXPECT_EQ(heap.GranuleOf(heap.Allocate(32)), 1u);  // the hole, from its list
}

TEST(HeapLayout, EachBlockInUseIsClaimedOnceForAnObjectOfItsSize) {
  Heap a(100 * Heap::kGranule);
  void* one = a.Allocate(16);
  void* two = a.Allocate(32);
  a.Allocate(16);
  a.Free(a.Allocate(16));  // freed at the top: gone from the layout
  platform::StateWriter out;
  a.SaveLayout(out);
  // Builds a separate heap from the same saved bytes, with a reader of its own that starts at the
  // beginning.
  const auto load = [&out] {
    auto heap = std::make_unique<Heap>(100 * Heap::kGranule);
    platform::StateReader in(out.bytes());
    heap->LoadLayout(in);
    return heap;
  };
  // one lies at granule 0 and two at granules 1 and 2, so g2 + 1 falls inside two; the top is at
  // 4.
  const std::uint32_t g1 = a.GranuleOf(one), g2 = a.GranuleOf(two);
  {
    auto heap = load();
    platform::HeapClaims claims(*heap);
    claims.Claim(g1, 16);
    EXPECT_THROW(claims.Claim(g1, 16), platform::BadState);      // twice
    EXPECT_THROW(claims.Claim(g2, 16), platform::BadState);      // not its size
    EXPECT_THROW(claims.Claim(g2 + 1, 16), platform::BadState);  // inside a block
    EXPECT_THROW(claims.Claim(99, 16), platform::BadState);      // above the top
    // The refused claims above left this block unclaimed, so its right size still succeeds.
    claims.Claim(g2, 32);
    EXPECT_THROW(claims.Finish(), platform::BadState);  // the third block has no owner
  }
}

}  // namespace
