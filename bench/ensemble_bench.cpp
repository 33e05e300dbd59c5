// The speed of ensembles: the same R runs (colonyfix, seeds 1..R, 2,000 ticks each unless told)
// as one ensemble on 1, 2, 4 and all cores, in runs per minute, against the ideal of J times the
// one-core rate. R is a multiple of every J, so each row does the same work.
//   ensemble_bench [--ticks N] [--runs R] [--repeat K]
// Runs the built program itself (`--headless --runs R --jobs J`) in a scratch directory and
// checks that it wrote all R summary rows; keeps the fastest of K repeats.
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

namespace {

namespace fs = std::filesystem;

struct Timing {
  double seconds = -1;  // wall time; negative when the ensemble failed
  double cpu = 0;       // user and system time of all its threads
};

// Runs the ensemble in `dir`.
Timing RunEnsemble(const fs::path& dir, long long runs, unsigned jobs, long long ticks) {
  const std::vector<std::string> args = {BENCH_COLONYFIX_BIN,
                                         "--headless",
                                         "--seed",
                                         "1",
                                         "--ticks",
                                         std::to_string(ticks),
                                         "--runs",
                                         std::to_string(runs),
                                         "--jobs",
                                         std::to_string(jobs)};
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

}  // namespace

int main(int argc, char** argv) {
  long long ticks = 2000, runs = 0;
  int repeat = 1;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--ticks") == 0)
      ticks = std::atoll(argv[i + 1]);
    else if (std::strcmp(argv[i], "--runs") == 0)
      runs = std::atoll(argv[i + 1]);
    else if (std::strcmp(argv[i], "--repeat") == 0)
      repeat = std::atoi(argv[i + 1]);
  }
  if (argc % 2 == 0 || ticks < 1 || runs < 0 || repeat < 1) {
    std::fprintf(stderr, "usage: ensemble_bench [--ticks N] [--runs R] [--repeat K]\n");
    return 64;
  }
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  std::vector<unsigned> jobs = {1, 2, 4};
  while (!jobs.empty() && jobs.back() >= cores) jobs.pop_back();
  jobs.push_back(cores);
  // The fewest runs that every J divides, at least 32 of them.
  long long step = 1;
  for (const unsigned j : jobs) step = std::lcm(step, static_cast<long long>(j));
  if (runs == 0) runs = step * ((32 + step - 1) / step);
  if (runs % step != 0) {
    std::fprintf(stderr, "ensemble_bench: --runs must be a multiple of %lld\n", step);
    return 64;
  }

  const fs::path dir = fs::temp_directory_path() / ("ensemble_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::printf(
      "colonyfix --headless --ticks %lld, seeds 1..%lld as one ensemble, %u cores; "
      "fastest of %d\n",
      ticks, runs, cores, repeat);
  // cpu s: the threads' user and system time together, which grows with J only as far as
  // the cores slow each other down (shared caches, siblings of one core).
  std::printf("%6s %6s %10s %10s %10s %11s %8s\n", "jobs", "runs", "seconds", "runs/min",
              "speed-up", "efficiency", "cpu s");
  double one_core = 0;
  int code = 0;
  for (const unsigned j : jobs) {
    Timing best;
    for (int k = 0; k < repeat; ++k) {
      const Timing t = RunEnsemble(dir, runs, j, ticks);
      if (t.seconds >= 0 && (best.seconds < 0 || t.seconds < best.seconds)) best = t;
    }
    if (best.seconds < 0) {
      std::fprintf(stderr, "ensemble_bench: the ensemble on %u jobs failed\n", j);
      code = 1;
      continue;
    }
    if (j == 1) one_core = best.seconds;
    const double speed_up = one_core > 0 ? one_core / best.seconds : 0;
    std::printf("%6u %6lld %10.2f %10.1f %10.2f %10.0f %% %8.2f\n", j, runs, best.seconds,
                runs * 60 / best.seconds, speed_up, 100 * speed_up / j, best.cpu);
    std::fflush(stdout);
  }
  fs::remove_all(dir);
  return code;
}
