// An index of the bugs of a creature list by position, for the hunters' nearest-bug search.
// Owns a grid of 8 x 8-pixel cells over the screen and a margin around it; each cell holds its
// bugs in list order. It is built from the list in one go and answers exactly as the list walk
// does: the least truncated distance strictly inside the sight range, ties to the bug the walk
// meets first. Where it cannot answer exactly (a bug or the query far off the screen) it says
// so and the caller walks the list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace colony {

class BugIndex {
 public:
  // Room for `bugs` without growing.
  void Reserve(std::size_t bugs);
  // The bytes Reserve(bugs) takes.
  static std::size_t ReservedBytes(std::size_t bugs) { return 2 * bugs * sizeof(Bug); }
  // Starts a build; bugs are then added in increasing `order`, and Finish completes it.
  void Begin();
  // A bug at (x, y); of two equally near bugs the one with the higher order is the answer.
  void Add(std::int16_t x, std::int16_t y, std::uint32_t order) {
    staged_.push_back({x, y, order});
  }
  void Finish();

  // The nearest bug to (from_x, from_y) with a truncated distance below `range`: sets `found`
  // and, when found, (x, y). False when the index cannot answer this query exactly.
  bool Nearest(std::int16_t from_x, std::int16_t from_y, std::int32_t range, std::int16_t& x,
               std::int16_t& y, bool& found) const;

 private:
  struct Bug {
    std::int16_t x, y;
    std::uint32_t order;
  };
  static constexpr int kCellShift = 3;  // 8-pixel cells
  static constexpr int kOrigin = -256;  // the grid's top-left corner on both axes
  static constexpr int kColumns = (640 + 512) >> kCellShift;
  static constexpr int kRows = (480 + 512) >> kCellShift;
  // Queries farther out than this could see 16-bit wrap in the distances; they are walked.
  static constexpr int kQueryReach = 16000;

  static int CellOf(int coordinate) { return (coordinate - kOrigin) >> kCellShift; }
  // Where the cell at (column, row) of the rectangle holding bugs is kept in cell_end_.
  std::size_t CellIndex(int column, int row) const {
    return static_cast<std::size_t>(row - min_row_) * static_cast<std::size_t>(width_) +
           static_cast<std::size_t>(column - min_column_);
  }

  std::vector<Bug> staged_;
  std::vector<Bug> bugs_;  // by cell, each cell's bugs in increasing order
  // Per cell of the rectangle of cells holding bugs, row by row: one past its last bug in bugs_.
  std::vector<std::uint32_t> cell_end_;
  bool outside_ = false;                                               // some bug lies off the grid
  int min_column_ = 0, max_column_ = -1, min_row_ = 0, max_row_ = -1;  // cells holding bugs
  int width_ = 0;  // max_column_ - min_column_ + 1, or 0 without bugs
};

}  // namespace colony
