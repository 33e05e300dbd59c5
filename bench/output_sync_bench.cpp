// What making an output durable costs: a file written and committed through run::OutputFile
// (synced before its rename, its directory after) against the same bytes written, closed and
// renamed without a sync, in alternating pairs so that both see the same disk. Prints the
// median of each for a statistics-row-sized file (1 KB) and a checkpoint-sized one (240 KB).
// The directory to write in is the first argument (default: the current one), as the disk
// under test is where a run's outputs go; a tmpfs such as /tmp syncs for free.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "run/output_file.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

bool Synced(const std::string& path, const std::string& bytes) {
  run::OutputFile file;
  std::string error;
  if (!file.Create(path, error)) return false;
  std::fwrite(bytes.data(), 1, bytes.size(), file.stream());
  return file.Commit(error);
}

bool Unsynced(const std::string& path, const std::string& bytes) {
  const std::string temporary = path + ".tmp";
  std::FILE* f = std::fopen(temporary.c_str(), "w");
  if (f == nullptr) return false;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  return std::fclose(f) == 0 && std::rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : ".";
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 40;
  const std::string path = dir + "/output_sync_bench-" + std::to_string(getpid());
  for (const std::size_t size : {std::size_t{1000}, std::size_t{240000}}) {
    const std::string bytes(size, 'x');
    std::vector<double> synced, unsynced;
    for (int r = 0; r < rounds; ++r) {
      Clock::time_point start = Clock::now();
      if (!Unsynced(path, bytes)) return 1;
      unsynced.push_back(Ms(Clock::now() - start));
      start = Clock::now();
      if (!Synced(path, bytes)) return 1;
      synced.push_back(Ms(Clock::now() - start));
    }
    std::printf("%7zu bytes: synced %.3f ms, unsynced %.3f ms (medians of %d pairs in %s)\n", size,
                Median(synced), Median(unsynced), rounds, dir.c_str());
  }
  std::remove(path.c_str());
  return 0;
}
