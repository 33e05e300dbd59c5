// What an ensemble writes to standard output, checked: the summary's header and one row per run,
// seeds in order, whatever comment lines (the run's provenance, its ending) stand around them.
#pragma once

#include <istream>
#include <string>

namespace bench {

// True when `in` holds exactly one header line starting "seed," and then `runs` rows whose first
// field is first_seed, first_seed + 1, ... in order; lines starting with '#' are comments and
// are skipped. Otherwise false, with the first fault in `why`.
inline bool EnsembleRowsComplete(std::istream& in, long long runs, long long first_seed,
                                 std::string& why) {
  bool header = false;
  long long rows = 0;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    if (!header) {
      if (line.rfind("seed,", 0) != 0) {
        why = "the first line that is no comment is not the header: " + line;
        return false;
      }
      header = true;
      continue;
    }
    const std::string expected = std::to_string(first_seed + rows) + ",";
    if (line.rfind(expected, 0) != 0) {
      why = "row " + std::to_string(rows + 1) + " is not seed " +
            std::to_string(first_seed + rows) + ": " + line;
      return false;
    }
    ++rows;
  }
  if (!header) {
    why = "no header";
    return false;
  }
  if (rows != runs) {
    why = std::to_string(rows) + " rows for " + std::to_string(runs) + " runs";
    return false;
  }
  return true;
}

}  // namespace bench
