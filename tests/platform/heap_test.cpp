#include "platform/heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/halt.h"

namespace {

using platform::Heap;

TEST(Heap, BlocksComeFromTheTopInWholeGranules) {
  Heap heap(100 * Heap::kGranule);
  EXPECT_EQ(heap.FreeUnitsAboveTop(), 100u);
  void* a = heap.Allocate(1);
  void* b = heap.Allocate(17);  // two granules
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
  EXPECT_EQ(heap.TotalFreeBytes(), 98u * 16);
  void* c = heap.Allocate(16);  // fits in a's hole, which is split
  EXPECT_EQ(c, a);
  EXPECT_EQ(heap.FreeUnitsAboveTop(), 96u);
  heap.Free(b);
  heap.Free(c);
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
  heap.Free(blocks[4]);
  void* big = heap.TryAllocate(48);
  EXPECT_EQ(big, blocks[3]);
}

TEST(Heap, ExhaustionIsAHeapOverflowHaltOrANullTry) {
  Heap heap(4 * Heap::kGranule);
  EXPECT_EQ(heap.TryAllocate(5 * 16), nullptr);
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

struct Base {
  virtual ~Base() = default;
  std::int16_t a = 0;
};
struct Larger : Base {
  std::int64_t extra[4] = {};
};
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
  Heap tiny(16);
  EXPECT_EQ(tiny.TryNew<Larger>(), nullptr);
}

// A long random mix of sizes must keep the books straight: free bytes add up and nothing
// handed out overlaps.
TEST(Heap, RandomMixKeepsBlocksApartAndAccountsForEveryByte) {
  Heap heap(4096 * Heap::kGranule);
  std::vector<std::pair<unsigned char*, std::size_t>> live;
  std::uint32_t rng = 12345;
  auto next = [&] { return rng = rng * 1664525u + 1013904223u; };
  std::size_t used = 0;
  for (int step = 0; step < 20000; ++step) {
    if (live.empty() || next() % 3 != 0) {
      const std::size_t size = 1 + next() % 100;
      auto* p = static_cast<unsigned char*>(heap.TryAllocate(size));
      if (p == nullptr) continue;
      std::fill(p, p + size, static_cast<unsigned char>(live.size()));
      live.push_back({p, size});
      used += (size + 15) / 16 * 16;
    } else {
      const std::size_t i = next() % live.size();
      for (std::size_t k = 0; k < live[i].second; ++k)
        ASSERT_EQ(live[i].first[k], live[i].first[0]) << "block overwritten";
      heap.Free(live[i].first);
      used -= (live[i].second + 15) / 16 * 16;
      live[i] = live.back();
      live.pop_back();
      for (std::size_t j = 0; j < live.size(); ++j)
        std::fill(live[j].first, live[j].first + live[j].second, static_cast<unsigned char>(j));
    }
    ASSERT_EQ(heap.TotalFreeBytes() + used, heap.CapacityBytes());
  }
}

}  // namespace
