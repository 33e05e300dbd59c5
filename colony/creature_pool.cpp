#include "colony/creature_pool.h"

#include <algorithm>
#include <cstdlib>
#include <type_traits>

#include "colony/creature.h"

namespace colony {

namespace {
// Room left by members gone that a pool keeps before it compacts, beside a quarter of the room
// of those present: small lists (tests) never move their members.
constexpr std::size_t kSlack = 64 * 1024;
}  // namespace

void CreaturePool::Reserve(std::size_t members, std::size_t bytes) {
  members_.reserve(members);
  if (bytes > bytes_) Compact(bytes);
}

void* CreaturePool::Place(std::size_t bytes) {
  if (top_ + bytes > bytes_) {
    // Within a pass members must not move (one of them is running); PrepareForPass made room.
    if (in_pass_) std::abort();
    Compact(std::max(bytes_, 2 * (live_ + bytes) + 4096));
  }
  void* place = &storage_[top_];
  top_ += bytes;
  live_ += bytes;
  return place;
}

void CreaturePool::PrepareForPass(std::size_t more_bytes) {
  if (top_ + more_bytes > bytes_ || top_ - live_ > live_ / 4 + kSlack)
    Compact(std::max(bytes_, live_ + more_bytes));
}

void CreaturePool::Compact(std::size_t pool_bytes) {
  std::unique_ptr<std::byte[]> fresh;
  std::byte* to = storage_.get();
  if (pool_bytes != bytes_) {
    fresh.reset(new std::byte[pool_bytes]);
    to = fresh.get();
  }
  // Oldest first, so that a member moving down within the pool never lands on one not yet
  // moved; one overlapping its old place goes through a buffer.
  std::size_t top = 0;
  for (Member& m : members_) {
    void* place = to + top;
    if (place != m.item) {
      const auto* from = reinterpret_cast<std::byte*>(m.item);
      if (fresh == nullptr && from < static_cast<std::byte*>(place) + m.kind->bytes) {
        alignas(kPoolAlign) std::byte buffer[512];
        if (m.kind->bytes > sizeof buffer) std::abort();
        m.kind->relocate(m.item, buffer);
        m.kind->relocate(std::launder(reinterpret_cast<Creature*>(buffer)), place);
      } else {
        m.kind->relocate(m.item, place);
      }
      m.item = std::launder(reinterpret_cast<Creature*>(place));
      m.node->Item = m.item;
    }
    top += m.kind->bytes;
  }
  if (fresh != nullptr) {
    storage_ = std::move(fresh);
    bytes_ = pool_bytes;
  }
  top_ = live_ = top;
}

void CreaturePool::Destroy(std::size_t i) {
  Member& m = members_[i];
  live_ -= m.kind->bytes;
  Count(m.kind->census, -1);
  m.item->~Creature();
}

void CreaturePool::RemoveDestroyed(std::size_t from) {
  const auto first = members_.begin() + static_cast<std::ptrdiff_t>(from);
  members_.erase(
      std::remove_if(first, members_.end(), [](const Member& m) { return m.node == nullptr; }),
      members_.end());
}

void CreaturePool::RemoveDestroyedAt(const std::vector<std::uint32_t>& gone) {
  static_assert(std::is_trivially_copyable_v<Member>);
  if (gone.empty()) return;
  // From the lowest index gone upward, each run of records kept goes down over the gap below it.
  // The runs are short (members die all over the list): a plain loop, not a call to memmove.
  Member* const data = members_.data();
  std::size_t to = gone.back();
  for (std::size_t k = gone.size(); k-- > 0;) {
    const std::size_t end = k > 0 ? std::size_t{gone[k - 1]} : members_.size();
    for (std::size_t from = std::size_t{gone[k]} + 1; from < end; ++from) data[to++] = data[from];
  }
  members_.resize(to);
}

void CreaturePool::Clear() {
  members_.clear();
  top_ = live_ = 0;
  std::fill(std::begin(counts_), std::end(counts_), 0);
  uncounted_ = 0;
}

}  // namespace colony
