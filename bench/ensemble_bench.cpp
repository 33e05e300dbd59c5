// The speed of ensembles: the same R runs (colonyfix, or colony with its shipped parameter
// file; seeds 1..R, 2,000 ticks each unless told) as one ensemble on 1, 2, 4 and all cores (or
// the J of --jobs), in runs per minute, against the ideal of J times the one-core rate.
//   ensemble_bench [--program colonyfix|colony] [--ticks N] [--runs R] [--jobs J,J,...]
//                  [--repeat K]
// Without --runs, R is the fewest runs (at least 32) that every J divides. Runs the built
// program itself (`--headless --runs R --jobs J`) in a scratch directory and checks that it
// wrote all R summary rows; keeps the fastest of K repeats. Besides the efficiency it prints
// the share of the J cores the ensemble kept busy (its CPU time over J times its wall time) and
// its CPU time against one core's: the efficiency is about the one over the other, so a loss
// is told apart as idle cores (the tail) or slower cores (the all-core clock, shared caches).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "ensemble_rows.h"

#ifndef BENCH_COLONYFIX_BIN
#define BENCH_COLONYFIX_BIN "colonyfix"
#endif
#ifndef BENCH_COLONY_BIN
#define BENCH_COLONY_BIN "colony"
#endif

namespace {

namespace fs = std::filesystem;

struct Timing {
  double seconds = -1;  // wall time; negative when the ensemble failed
  double cpu = 0;       // user and system time of all its threads
};

// Runs the ensemble in `dir`.
Timing RunEnsemble(const std::string& program, const fs::path& dir, long long runs, unsigned jobs,
                   long long ticks) {
  const std::vector<std::string> args = {
      program,   "--headless",          "--seed", "1",
      "--ticks", std::to_string(ticks), "--runs", std::to_string(runs),
      "--jobs",  std::to_string(jobs)};
  const fs::path rows = dir / "rows.csv";
  std::fflush(stdout);  // the child must not write our buffer again
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0 || !std::freopen(rows.c_str(), "w", stdout) ||
        !std::freopen("/dev/null", "r", stdin))
      _exit(127);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return {};
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  std::ifstream in(rows);
  std::string why;
  if (!bench::EnsembleRowsComplete(in, runs, 1, why)) {
    std::fprintf(stderr, "ensemble_bench: %u jobs: %s\n", jobs, why.c_str());
    return {};
  }
  const auto time = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return {seconds, time(usage.ru_utime) + time(usage.ru_stime)};
}

// "1,2,15" as numbers, each at least 1; empty when it is not such a list.
std::vector<unsigned> JobsList(const std::string& text) {
  std::vector<unsigned> jobs;
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::size_t comma = std::min(text.find(',', at), text.size());
    const std::string item = text.substr(at, comma - at);
    if (item.empty() || item.size() > 4 ||
        item.find_first_not_of("0123456789") != std::string::npos)
      return {};
    const int j = std::atoi(item.c_str());
    if (j < 1) return {};
    jobs.push_back(static_cast<unsigned>(j));
    at = comma + 1;
  }
  return jobs;
}

}  // namespace

int main(int argc, char** argv) {
  long long ticks = 2000, runs = 0;
  int repeat = 1;
  std::string program = "colonyfix";
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  std::vector<unsigned> jobs = {1, 2, 4};
  while (!jobs.empty() && jobs.back() >= cores) jobs.pop_back();
  jobs.push_back(cores);
  bool good = argc % 2 == 1;
  for (int i = 1; good && i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--ticks") == 0)
      ticks = std::atoll(argv[i + 1]);
    else if (std::strcmp(argv[i], "--runs") == 0)
      runs = std::atoll(argv[i + 1]);
    else if (std::strcmp(argv[i], "--repeat") == 0)
      repeat = std::atoi(argv[i + 1]);
    else if (std::strcmp(argv[i], "--program") == 0)
      program = argv[i + 1];
    else if (std::strcmp(argv[i], "--jobs") == 0)
      good = !(jobs = JobsList(argv[i + 1])).empty();
    else
      good = false;
  }
  if (!good || ticks < 1 || runs < 0 || repeat < 1 ||
      (program != "colonyfix" && program != "colony")) {
    std::fprintf(stderr,
                 "usage: ensemble_bench [--program colonyfix|colony] [--ticks N] [--runs R] "
                 "[--jobs J,J,...] [--repeat K]\n");
    return 64;
  }
  const std::string binary = program == "colony" ? BENCH_COLONY_BIN : BENCH_COLONYFIX_BIN;
  // The fewest runs that every J divides, at least 32 of them, so that each row does the same
  // work in the same number of rounds.
  long long step = 1;
  for (const unsigned j : jobs) step = std::lcm(step, static_cast<long long>(j));
  if (runs == 0) runs = step * ((32 + step - 1) / step);

  const fs::path dir = fs::temp_directory_path() / ("ensemble_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::printf(
      "%s --headless --ticks %lld, seeds 1..%lld as one ensemble, %u cores; fastest of %d\n",
      program.c_str(), ticks, runs, cores, repeat);
  // busy: the share of the J cores the ensemble kept busy (CPU time over J times the wall
  // time); cpu x: its CPU time against one core's, which grows with J only as far as the cores
  // slow each other down (the all-core clock, shared caches, siblings of one core).
  std::printf("%6s %6s %10s %10s %10s %11s %8s %6s %6s\n", "jobs", "runs", "seconds", "runs/min",
              "speed-up", "efficiency", "cpu s", "busy", "cpu x");
  double one_core = 0, one_cpu = 0;
  int code = 0;
  for (const unsigned j : jobs) {
    Timing best;
    for (int k = 0; k < repeat; ++k) {
      const Timing t = RunEnsemble(binary, dir, runs, j, ticks);
      if (t.seconds >= 0 && (best.seconds < 0 || t.seconds < best.seconds)) best = t;
    }
    if (best.seconds < 0) {
      std::fprintf(stderr, "ensemble_bench: the ensemble on %u jobs failed\n", j);
      code = 1;
      continue;
    }
    if (j == 1) one_core = best.seconds, one_cpu = best.cpu;
    const double speed_up = one_core > 0 ? one_core / best.seconds : 0;
    const double at_once = std::min<double>(j, static_cast<double>(runs));
    std::printf("%6u %6lld %10.2f %10.1f %10.2f %10.0f %% %8.2f %5.0f%% %6.2f\n", j, runs,
                best.seconds, runs * 60 / best.seconds, speed_up, 100 * speed_up / j, best.cpu,
                100 * best.cpu / (at_once * best.seconds), one_cpu > 0 ? best.cpu / one_cpu : 0);
    std::fflush(stdout);
  }
  fs::remove_all(dir);
  return code;
}
