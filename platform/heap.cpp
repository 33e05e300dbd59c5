#include "platform/heap.h"

#include <algorithm>
#include <cassert>

#include "platform/halt.h"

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
      const std::uint64_t above = nonempty_ & (~std::uint64_t{0} << (length + 1));
      if (above != 0) found = heads_[static_cast<std::size_t>(__builtin_ctzll(above))];
    }
    for (std::uint32_t b = heads_[0]; b != kNone && found == kNone; b = Links(b).next)
      if (length_[b] >= length) found = b;
  }
  if (found == kNone) return kNone;
  const std::uint32_t have = length_[found];
  UnlinkFree(found);
  MarkBlock(found, length, false);
  if (have > length) PushFree(found + length, have - length);
  return found;
}

void* Heap::TryAllocate(std::size_t bytes) {
  const std::size_t want = BlockBytes(bytes) / kGranule;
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
    length_[after] = 0;
    length += more;
  }
  if (start > 0) {
    const std::uint32_t before = start_of_last_[start - 1];
    if (free_[before]) {
      UnlinkFree(before);
      length_[start] = 0;
      length += start - before;
      start = before;
    }
  }
  if (start + length == top_) {
    length_[start] = 0;
    top_ = start;
  } else {
    PushFree(start, length);
  }
}

}  // namespace platform
