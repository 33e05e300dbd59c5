// The open files an ensemble's runs hold at once, planned as their memory is: each run holds a
// few files all the time (the trace file, the statistics file) and a few for a moment (an
// output being written and its directory being synced, a recorder's pipe and log). The soft
// limit on open files is raised toward the hard one as far as the runs need, and the runs at once
// are as many as fit under it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "run/cli.h"

namespace run {

// The files one run of `options` may hold open at once.
std::size_t FilesPerRun(const Options& options);

// The limit on open files and the files the process holds already.
struct FileRoom {
  std::uint64_t soft = 0;
  std::uint64_t hard = 0;
  std::uint64_t open = 0;
};
// How many runs of `per_run` files each fit beside those open under `soft`: from 1 to `jobs`.
std::size_t RunsThatFitFiles(std::size_t jobs, std::size_t per_run, const FileRoom& room);

// The runs of `options` that can be under way at once out of `jobs`, after raising the soft
// limit toward the hard one as far as `jobs` of them need; fewer than `jobs` is said in one line
// naming `program` (unless not `told`). The process's own descriptors are counted as they are
// now.
std::size_t JobsForOpenFiles(const Options& options, const std::string& program, std::size_t jobs,
                             bool told = true);

}  // namespace run
