/*
 * Allocation rounds a request up to granules, tries the free lists first and raises the top only
 * when no freed block fits. Freeing joins a block with its free neighbours, then either lowers the
 * top or puts the result on a free list. The per-granule tables, the lists, their bit mask and the
 * free count describe the same blocks, so they have to change together. Saving writes that
 * description without the contents of the blocks; loading rebuilds and checks it, and HeapClaims
 * then matches the blocks in use with their owners.
 */
#include "platform/heap.h"

#include <algorithm>
#include <cassert>

#include "platform/halt.h"
#include "platform/state.h"

namespace platform {

Heap::Heap(std::size_t capacity)
    : granules_(
          static_cast<std::uint32_t>(std::min<std::size_t>(capacity / kGranule, 0xFFFFFFF0u))),
      length_(granules_ + 1, 0),
      start_of_last_(granules_ + 1, 0),
      free_(granules_ + 1, false) {
  // operator new[] of std::byte gives at least 16-byte alignment on this platform.
  arena_.reset(new std::byte[std::size_t{granules_} * kGranule + kGranule]);
  heads_.fill(kNone);
}

void Heap::MarkBlock(std::uint32_t start, std::uint32_t length, bool free) {
  length_[start] = length;
  start_of_last_[start + length - 1] = start;
  free_[start] = free;
}

// The links are written into the free block's own first bytes, so a free list needs no other
// storage. The newest block goes to the front and is the first its list gives out again.
void Heap::PushFree(std::uint32_t start, std::uint32_t length) {
  MarkBlock(start, length, true);
  const std::size_t c = ClassOf(length);
  auto& head = heads_[c];
  Links(start) = {kNone, head};
  if (head != kNone) Links(head).prev = start;
  head = start;
  nonempty_ |= std::uint64_t{1} << c;
  free_below_top_ += length;
}

// Reads length_[start] for the class and the free count, so callers must unlink a block before
// they change its length.
void Heap::UnlinkFree(std::uint32_t start) {
  const FreeLinks links = Links(start);
  if (links.prev != kNone) {
    Links(links.prev).next = links.next;
  } else {
    const std::size_t c = ClassOf(length_[start]);
    heads_[c] = links.next;
    if (links.next == kNone) nonempty_ &= ~(std::uint64_t{1} << c);
  }
  if (links.next != kNone) Links(links.next).prev = links.prev;
  free_[start] = false;
  free_below_top_ -= length_[start];
}

std::uint32_t Heap::TakeFree(std::uint32_t length) {
  // Most allocations come while nothing below the top is free: skip the search of the lists.
  if (free_below_top_ < length) return kNone;
  std::uint32_t found = kNone;
  if (length < kClasses && heads_[length] != kNone) {
    found = heads_[length];
  } else {
    // The smallest exact class above `length` with a block, as a walk up the classes finds it.
    if (length + 1 < kClasses) {
      // The test above keeps the shift below 64, where it would be undefined. For a length of 3
      // with blocks only in classes 5 and 9, the mask keeps bits 4 to 63 and the lowest one set is
      // 5; that block is split into 3 granules and a rest of 2.
      const std::uint64_t above = nonempty_ & (~std::uint64_t{0} << (length + 1));
      if (above != 0) found = heads_[static_cast<std::size_t>(__builtin_ctzll(above))];
    }
    // List 0 holds mixed lengths, so it is searched in order for the first block long enough.
    for (std::uint32_t b = heads_[0]; b != kNone && found == kNone; b = Links(b).next)
      if (length_[b] >= length) found = b;
  }
  if (found == kNone) return kNone;
  const std::uint32_t have = length_[found];
  UnlinkFree(found);
  MarkBlock(found, length, false);
  // The rest needs no merge: the block after a free one is in use.
  if (have > length) PushFree(found + length, have - length);
  return found;
}

void* Heap::TryAllocate(std::size_t bytes) {
  const std::size_t want = BlockBytes(bytes) / kGranule;
  // Compared at full width, before the cast to 32 bits could cut the number short.
  if (want > granules_) return nullptr;
  const auto length = static_cast<std::uint32_t>(want);
  std::uint32_t start = TakeFree(length);
  if (start == kNone) {
    if (granules_ - top_ < length) return nullptr;
    start = top_;
    top_ += length;
    MarkBlock(start, length, false);
  }
  ++blocks_in_use_;
  return &arena_[std::size_t{start} * kGranule];
}

void* Heap::Allocate(std::size_t bytes) {
  void* block = TryAllocate(bytes);
  if (block == nullptr) throw Halt(kHeapOverflowExit, "Runtime error 203: heap overflow");
  return block;
}

// With a free block at granules 0-1, one in use at 2-4 and the last one at 5-8, freeing the middle
// one leaves a free block of 5 at 0. Freeing the last then joins that too, and the top drops to 0.
void Heap::Free(void* block) {
  if (block == nullptr) return;
  const auto offset = static_cast<std::size_t>(static_cast<std::byte*>(block) - arena_.get());
  assert(offset % kGranule == 0 && offset / kGranule < top_);
  auto start = static_cast<std::uint32_t>(offset / kGranule);
  std::uint32_t length = length_[start];
  assert(length != 0 && !free_[start]);
  --blocks_in_use_;
  // Merge with a free block right after, then with one right before.
  const std::uint32_t after = start + length;
  if (after < top_ && free_[after]) {
    const std::uint32_t more = length_[after];
    UnlinkFree(after);
    // A granule inside a block must have length 0, or Claim could take it for the start of one.
    length_[after] = 0;
    length += more;
  }
  if (start > 0) {
    // The granule before a block's start is the last of its neighbour, the one place where
    // start_of_last_ is kept current.
    const std::uint32_t before = start_of_last_[start - 1];
    if (free_[before]) {
      UnlinkFree(before);
      length_[start] = 0;
      length += start - before;
      start = before;
    }
  }
  // One step down is enough: a free block before this one has already been merged, so the new last
  // block is in use.
  if (start + length == top_) {
    length_[start] = 0;
    top_ = start;
  } else {
    PushFree(start, length);
  }
}

void Heap::SaveLayout(StateWriter& out) const {
  out.Tag("HEAP");
  out.U32(granules_);
  out.U32(top_);
  std::uint32_t blocks = 0;
  for (std::uint32_t g = 0; g < top_; g += length_[g]) ++blocks;
  out.U32(blocks);
  for (std::uint32_t g = 0; g < top_; g += length_[g]) {
    out.U32(length_[g]);
    out.Bool(free_[g]);
  }
  // The order within each list is saved because it decides which block a later allocation gets.
  for (std::size_t c = 0; c < kClasses; ++c) {
    std::uint32_t n = 0;
    for (std::uint32_t b = heads_[c]; b != kNone; b = Links(b).next) ++n;
    out.U32(n);
    for (std::uint32_t b = heads_[c]; b != kNone; b = Links(b).next) out.U32(b);
  }
}

void Heap::LoadLayout(StateReader& in) {
  in.Tag("HEAP");
  if (in.U32() != granules_) in.Fail("a heap of another size");
  const std::uint32_t top = in.U32();
  if (top > granules_) in.Fail("a heap top past its end");
  std::fill(length_.begin(), length_.end(), 0);
  std::fill(start_of_last_.begin(), start_of_last_.end(), 0);
  std::fill(free_.begin(), free_.end(), false);
  heads_.fill(kNone);
  nonempty_ = 0;
  free_below_top_ = 0;
  blocks_in_use_ = 0;
  top_ = 0;
  // The blocks tile the room below the top; two free ones are never neighbours (they would have
  // been merged), and the last one is in use (a free one there would have lowered the top).
  const std::uint32_t blocks = in.Count(5);
  std::uint32_t at = 0, free_blocks = 0;
  bool last_free = false;
  for (std::uint32_t i = 0; i < blocks; ++i) {
    in.Poll();
    const std::uint32_t length = in.U32();
    const bool free = in.Bool();
    // Keeps `at` from passing `top`, so the subtraction cannot wrap.
    if (length == 0 || length > top - at) in.Fail("heap blocks that do not tile the heap");
    if (free && last_free) in.Fail("two free heap blocks side by side");
    MarkBlock(at, length, free);
    if (free) {
      ++free_blocks;
      free_below_top_ += length;
    } else {
      ++blocks_in_use_;
    }
    last_free = free;
    at += length;
  }
  if (at != top) in.Fail("heap blocks that do not reach the top");
  if (last_free) in.Fail("a free heap block under the top");
  top_ = top;
  // Each free block in the list of its length's class, once, in the order saved.
  std::vector<bool> listed(granules_ + 1, false);
  std::uint32_t listed_count = 0;
  for (std::size_t c = 0; c < kClasses; ++c) {
    const std::uint32_t n = in.Count(4);
    std::uint32_t previous = kNone;
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint32_t b = in.U32();
      if (b >= top_ || !free_[b] || length_[b] == 0 || ClassOf(length_[b]) != c || listed[b])
        in.Fail("a free list that does not match the free heap blocks");
      listed[b] = true;
      ++listed_count;
      Links(b) = {previous, kNone};
      if (previous == kNone)
        heads_[c] = b;
      else
        Links(previous).next = b;
      previous = b;
    }
    if (n != 0) nonempty_ |= std::uint64_t{1} << c;
  }
  // Repeats were refused above, so equal counts mean that each free block is on exactly one list.
  if (listed_count != free_blocks) in.Fail("free heap blocks missing from the free lists");
}

void* HeapClaims::Claim(std::uint32_t granule, std::size_t bytes) {
  const std::size_t want = Heap::BlockBytes(bytes) / Heap::kGranule;
  // The top is tested first to keep the table lookups in range.
  if (granule >= heap_.top_ || heap_.length_[granule] != want || heap_.free_[granule] ||
      claimed_[granule])
    throw BadState("an object where the heap has no block in use for it");
  claimed_[granule] = true;
  ++count_;
  return &heap_.arena_[std::size_t{granule} * Heap::kGranule];
}

// Meant for after the last Claim; since no block can be claimed twice, equal counts leave none
// unclaimed.
void HeapClaims::Finish() const {
  if (count_ != heap_.blocks_in_use_) throw BadState("heap blocks in use that no object holds");
}

}  // namespace platform
