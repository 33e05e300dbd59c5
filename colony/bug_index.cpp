#include "colony/bug_index.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace colony {

void BugIndex::Reserve(std::size_t bugs) {
  staged_.reserve(bugs);
  bugs_.reserve(bugs);
  cell_end_.reserve(static_cast<std::size_t>(kColumns) * kRows);
}

void BugIndex::Begin() {
  staged_.clear();
}

void BugIndex::Finish() {
  outside_ = false;
  bugs_.resize(staged_.size());
  min_column_ = kColumns;
  max_column_ = -1;
  min_row_ = kRows;
  max_row_ = -1;
  for (const Bug& b : staged_) {
    const int column = CellOf(b.x), row = CellOf(b.y);
    if (column < 0 || column >= kColumns || row < 0 || row >= kRows) {
      outside_ = true;
      return;
    }
    min_column_ = std::min(min_column_, column);
    max_column_ = std::max(max_column_, column);
    min_row_ = std::min(min_row_, row);
    max_row_ = std::max(max_row_, row);
  }
  // Only the cells of the rectangle that holds the bugs are kept (the bugs keep near their
  // homes, in a small part of the grid, and the index is built again in most ticks).
  width_ = staged_.empty() ? 0 : max_column_ - min_column_ + 1;
  const int height = staged_.empty() ? 0 : max_row_ - min_row_ + 1;
  cell_end_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height), 0);
  for (const Bug& b : staged_) ++cell_end_[CellIndex(CellOf(b.x), CellOf(b.y))];
  // Counts become start offsets, and the scatter, in order, turns them into end offsets.
  std::uint32_t sum = 0;
  for (std::uint32_t& n : cell_end_) {
    const std::uint32_t count = n;
    n = sum;
    sum += count;
  }
  for (const Bug& b : staged_) bugs_[cell_end_[CellIndex(CellOf(b.x), CellOf(b.y))]++] = b;
}

bool BugIndex::Nearest(std::int16_t from_x, std::int16_t from_y, std::int32_t range,
                       std::int16_t& x, std::int16_t& y, bool& found) const {
  found = false;
  if (outside_) return false;
  if (range <= 0 || bugs_.empty()) return true;
  if (std::abs(from_x) > kQueryReach || std::abs(from_y) > kQueryReach) return false;

  const int c0 = CellOf(from_x), r0 = CellOf(from_y);
  const int last_ring = std::max(std::max(c0 - min_column_, max_column_ - c0),
                                 std::max(r0 - min_row_, max_row_ - r0));
  std::int32_t best = range;
  std::uint32_t best_order = 0;
  std::int64_t bound = static_cast<std::int64_t>(range) * range;  // d2 below it may be taken

  auto scan = [&](int column, int row) {
    const std::size_t cell = CellIndex(column, row);
    const std::uint32_t begin = cell == 0 ? 0 : cell_end_[cell - 1];
    const std::uint32_t end = cell_end_[cell];
    for (std::uint32_t i = begin; i < end; ++i) {
      const Bug& b = bugs_[i];
      const std::int32_t dx = b.x - from_x, dy = b.y - from_y;
      const std::int32_t d2 = dx * dx + dy * dy;
      if (d2 >= bound) continue;
      // Truncated as the walk truncates it; equal distances go to the bug met first.
      const auto d = static_cast<std::int32_t>(std::sqrt(static_cast<double>(d2)));
      if (d < best || (found && d == best && b.order > best_order)) {
        best = d;
        best_order = b.order;
        x = b.x;
        y = b.y;
        found = true;
        bound = static_cast<std::int64_t>(best + 1) * (best + 1);
      }
    }
  };

  for (int k = 0; k <= last_ring; ++k) {
    // Every pixel of ring k lies at least this far away on one axis, so at least this far.
    const int nearest = k == 0 ? 0 : ((k - 1) << kCellShift) + 1;
    if (nearest >= range || (found && nearest > best)) break;
    for (int row = std::max(r0 - k, min_row_); row <= std::min(r0 + k, max_row_); ++row) {
      if (k == 0 || row == r0 - k || row == r0 + k) {
        for (int column = std::max(c0 - k, min_column_); column <= std::min(c0 + k, max_column_);
             ++column)
          scan(column, row);
      } else {
        if (c0 - k >= min_column_ && c0 - k <= max_column_) scan(c0 - k, row);
        if (c0 + k >= min_column_ && c0 + k <= max_column_) scan(c0 + k, row);
      }
    }
  }
  return true;
}

}  // namespace colony
