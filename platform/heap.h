// The program's own heap of fixed capacity.
// Owns one arena carved into 16-byte granules: blocks are handed out from the top upward, freed
// blocks below the top are merged with free neighbours and reused, and freeing the topmost block
// lowers the top. The room above the top is what the memory guard measures, and a block that
// does not fit is what ends a program with a heap overflow: the heap's accounting is part of
// every program's behaviour. Leaves object lifetimes to its callers: New/Delete construct and
// destroy in place.
// What lives in the blocks is up to the callers. forage's foragers and their nodes, and the
// colony's kill marks and list nodes, live here. The colony's creatures do not: each takes a
// block of its size here as accounting only (never touched), and lives in its list's pool
// (colony/creature_pool.h), so that the heap fills and refuses exactly as if it held them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform {

class StateReader;
class StateWriter;

class Heap {
 public:
  static constexpr std::size_t kGranule = 16;
  // Bytes a block is accounted beyond what is asked for. The programs' objects take their size
  // with 8-byte pointers; with 4-byte pointers (the browser build) they are up to 8 bytes
  // smaller, and counting those bytes makes a run there fill its heap granule for granule as a
  // 64-bit one does (web/heap_layout.cpp checks each kind kept on the heap).
  static constexpr std::size_t kPointerAllowance = sizeof(void*) == 4 ? 8 : 0;
  // Bytes a block for an object of `bytes` takes: whole granules, at least one.
  static constexpr std::size_t BlockBytes(std::size_t bytes) {
    return bytes == 0 ? kGranule : (bytes + kPointerAllowance + kGranule - 1) / kGranule * kGranule;
  }
  // Room for about 12,000 colony individuals with their list nodes.
  static constexpr std::size_t kDefaultCapacity = 768 * 1024;

  // `capacity` in bytes, rounded down to whole granules.
  explicit Heap(std::size_t capacity = kDefaultCapacity);
  // What a heap of `capacity` takes of the machine: its arena and, per granule, its block
  // lengths, block starts and free marks.
  static constexpr std::size_t FootprintBytes(std::size_t capacity) {
    const std::size_t granules = capacity / kGranule + 1;
    return granules * (kGranule + 2 * sizeof(std::uint32_t) + sizeof(std::uint8_t));
  }
  Heap(const Heap&) = delete;
  Heap& operator=(const Heap&) = delete;

  // A block of at least `bytes` bytes, 16-byte aligned; throws Halt (heap overflow, exit 203)
  // when nothing fits.
  void* Allocate(std::size_t bytes);
  // As Allocate, but nullptr when nothing fits.
  void* TryAllocate(std::size_t bytes);
  // Returns a block from Allocate or TryAllocate; nullptr is ignored.
  void Free(void* block);

  template <class T, class... Args>
  T* New(Args&&... args) {
    return ::new (Allocate(sizeof(T))) T(std::forward<Args>(args)...);
  }
  // nullptr, with nothing constructed, when the heap has no room.
  template <class T, class... Args>
  T* TryNew(Args&&... args) {
    void* block = TryAllocate(sizeof(T));
    return block == nullptr ? nullptr : ::new (block) T(std::forward<Args>(args)...);
  }
  // Runs the (virtual, where it is) destructor and frees the whole block, whatever the dynamic
  // type.
  template <class T>
  void Delete(T* object) {
    if (object == nullptr) return;
    void* block;
    if constexpr (std::is_polymorphic_v<T>)
      block = dynamic_cast<void*>(object);
    else
      block = object;
    object->~T();
    Free(block);
  }

  // Free space above the top of the blocks in use, in 16-byte units.
  std::size_t FreeUnitsAboveTop() const { return granules_ - top_; }
  // Every free byte: above the top and in freed blocks below it.
  std::size_t TotalFreeBytes() const { return (granules_ - top_ + free_below_top_) * kGranule; }
  std::size_t CapacityBytes() const { return granules_ * kGranule; }
  std::size_t BlocksInUse() const { return blocks_in_use_; }

  // Where each block starts, how long it is, which are free and the order of each free list, as
  // a run's state holds it: after LoadLayout (into a heap of the same capacity) every later
  // allocation and release goes exactly as it would have gone in the heap that was saved. What
  // the blocks in use hold is their owners' to save and to claim back (HeapClaims).
  void SaveLayout(StateWriter& out) const;
  void LoadLayout(StateReader& in);
  // The granule at which a block from Allocate starts: how a saved state names it.
  std::uint32_t GranuleOf(const void* block) const {
    return static_cast<std::uint32_t>((static_cast<const std::byte*>(block) - arena_.get()) /
                                      kGranule);
  }

 private:
  friend class HeapClaims;
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  static constexpr std::size_t kClasses = 64;  // exact lists for 1..63 granules, one for the rest

  struct FreeLinks {
    std::uint32_t prev, next;
  };
  FreeLinks& Links(std::uint32_t start) {
    return *std::launder(reinterpret_cast<FreeLinks*>(&arena_[start * kGranule]));
  }
  const FreeLinks& Links(std::uint32_t start) const {
    return *std::launder(reinterpret_cast<const FreeLinks*>(&arena_[start * kGranule]));
  }
  static std::size_t ClassOf(std::uint32_t length) { return length < kClasses ? length : 0; }
  void MarkBlock(std::uint32_t start, std::uint32_t length, bool free);
  void PushFree(std::uint32_t start, std::uint32_t length);
  void UnlinkFree(std::uint32_t start);
  std::uint32_t TakeFree(std::uint32_t length);

  std::unique_ptr<std::byte[]> arena_;
  std::uint32_t granules_;
  std::uint32_t top_ = 0;
  std::size_t free_below_top_ = 0;  // granules in free blocks under the top
  std::size_t blocks_in_use_ = 0;
  // Per granule: length of the block starting there (0 inside a block) and, at a block's last
  // granule, where it starts, so both neighbours of a block are found at once.
  std::vector<std::uint32_t> length_;
  std::vector<std::uint32_t> start_of_last_;
  std::vector<std::uint8_t> free_;
  std::array<std::uint32_t, kClasses> heads_;
  // Bit c is set while heads_[c] holds a block, so that the first class with room is found at
  // once instead of by looking at every class in turn.
  std::uint64_t nonempty_ = 0;
};

// The owners of a restored heap's blocks taking them back: each block in use must be claimed
// once, for an object of its size, and none may be left over, so that a saved state that does
// not fit its heap is refused (BadState) instead of freeing blocks twice or never.
class HeapClaims {
 public:
  explicit HeapClaims(Heap& heap) : heap_(heap), claimed_(heap.granules_ + 1, false) {}
  // The block at `granule`, which must be in use and sized for an object of `bytes`.
  void* Claim(std::uint32_t granule, std::size_t bytes);
  // Every block in use was claimed.
  void Finish() const;

 private:
  Heap& heap_;
  std::vector<bool> claimed_;
  std::size_t count_ = 0;
};

}  // namespace platform
