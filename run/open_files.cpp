#include "run/open_files.h"

#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

namespace run {

namespace {

// Standard streams, a log or two, a checkpoint being read: room the process keeps for itself.
constexpr std::uint64_t kSpare = 8;

// The descriptors open now, as /proc lists them (its own listing's among them); none known: 3.
std::uint64_t OpenNow() {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return 3;
  std::uint64_t n = 0;
  while (const dirent* entry = readdir(dir))
    if (entry->d_name[0] != '.') ++n;
  closedir(dir);
  return n;
}

}  // namespace

std::size_t FilesPerRun(const Options& options) {
  // The trace file, an output being written with its directory synced, a parameter file or
  // checkpoint being read; the statistics file for the whole run; a recording's video, the
  // pipe to its recorder and the recorder's log.
  return 3 + (options.stats.empty() ? 0 : 1) + (options.record.empty() ? 0 : 3);
}

std::size_t RunsThatFitFiles(std::size_t jobs, std::size_t per_run, const FileRoom& room) {
  const std::uint64_t used = room.open + kSpare;
  const std::uint64_t free = room.soft > used ? room.soft - used : 0;
  return std::clamp<std::uint64_t>(free / std::max<std::size_t>(per_run, 1), 1, jobs);
}

std::size_t JobsForOpenFiles(const Options& options, const std::string& program, std::size_t jobs,
                             bool told) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return jobs;
  const std::size_t per_run = FilesPerRun(options);
  FileRoom room{limit.rlim_cur, limit.rlim_max, OpenNow()};
  const std::uint64_t need = room.open + kSpare + std::uint64_t{jobs} * per_run;
  // As far as the runs need and the hard limit lets: a system's default soft limit (often
  // 1024) is far below what it allows a process that asks.
  if (limit.rlim_cur != RLIM_INFINITY && need > limit.rlim_cur && limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur =
        limit.rlim_max == RLIM_INFINITY ? need : std::min<rlim_t>(need, limit.rlim_max);
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) room.soft = raised.rlim_cur;
  }
  if (room.soft == RLIM_INFINITY) return jobs;
  const std::size_t fit = RunsThatFitFiles(jobs, per_run, room);
  if (fit < jobs && told)
    std::fprintf(stderr,
                 "%s: %zu runs at once would hold about %llu open files and %llu may be open: %zu "
                 "at once\n",
                 program.c_str(), jobs, static_cast<unsigned long long>(need),
                 static_cast<unsigned long long>(room.soft), fit);
  return fit;
}

}  // namespace run
