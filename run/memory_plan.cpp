#include "run/memory_plan.h"

#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace run {

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

// The lines of a small file (what /proc and /sys give), read with stdio: the browser build
// carries no iostreams for the few lines the planning reads.
std::vector<std::string> LinesOf(const std::string& file) {
  std::vector<std::string> lines;
  std::FILE* in = std::fopen(file.c_str(), "r");
  if (in == nullptr) return lines;
  std::string line;
  for (int c; (c = std::fgetc(in)) != EOF;) {
    if (c == '\n') {
      lines.push_back(std::move(line));
      line.clear();
    } else {
      line += static_cast<char>(c);
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  std::fclose(in);
  return lines;
}

// The whole number that `text` starts with after blanks, or none ("max" and the like, or one
// too large).
std::optional<std::uint64_t> LeadingNumber(const std::string& text) {
  std::size_t at = text.find_first_not_of(" \t");
  if (at == std::string::npos || text[at] < '0' || text[at] > '9') return std::nullopt;
  std::uint64_t v = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    const auto digit = static_cast<std::uint64_t>(text[at] - '0');
    if (v > (UINT64_MAX - digit) / 10) return std::nullopt;
    v = v * 10 + digit;
  }
  return v;
}

// The first number of the line of `file` that starts with `key`, times `unit`.
std::optional<std::uint64_t> FieldOf(const std::string& file, const std::string& key,
                                     std::uint64_t unit) {
  for (const std::string& line : LinesOf(file))
    if (line.rfind(key, 0) == 0) {
      if (const auto v = LeadingNumber(line.substr(key.size()))) return *v * unit;
    }
  return std::nullopt;
}

// A whole file's one number ("max" and the like: none).
std::optional<std::uint64_t> NumberIn(const std::string& file) {
  const std::vector<std::string> lines = LinesOf(file);
  if (lines.empty()) return std::nullopt;
  return LeadingNumber(lines.front());
}

void Lower(std::optional<std::uint64_t>& room, std::optional<std::uint64_t> other) {
  if (other && (!room || *other < *room)) room = other;
}

// The room under the memory limits of the process's control group and those above it (a
// batch job's limit is often on a parent): version 2, or version 1's memory controller.
std::optional<std::uint64_t> ControlGroupRoom() {
  std::optional<std::uint64_t> room;
  for (const std::string& line : LinesOf("/proc/self/cgroup")) {
    const auto first = line.find(':'), second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    std::string base, limit_file, usage_file;
    if (line.compare(0, first, "0") == 0 && controllers.empty()) {
      base = "/sys/fs/cgroup", limit_file = "memory.max", usage_file = "memory.current";
    } else if (("," + controllers + ",").find(",memory,") != std::string::npos) {
      base = "/sys/fs/cgroup/memory", limit_file = "memory.limit_in_bytes",
      usage_file = "memory.usage_in_bytes";
    } else {
      continue;
    }
    // From the group up to the root of what this process sees (inside a container the group's
    // own path may not be there).
    for (std::filesystem::path group = line.substr(second + 1);; group = group.parent_path()) {
      const std::string dir = base + group.string();
      const auto limit = NumberIn(dir + "/" + limit_file);
      const auto usage = NumberIn(dir + "/" + usage_file);
      // Version 1 writes "no limit" as a number near 2^63.
      if (limit && usage && *limit < (std::uint64_t{1} << 62))
        Lower(room, *limit > *usage ? *limit - *usage : 0);
      if (group == group.parent_path() || group.empty()) break;
    }
  }
  return room;
}

std::optional<std::uint64_t> UnderLimit(int resource, const char* used_key) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  const std::uint64_t used = FieldOf("/proc/self/status", used_key, 1024).value_or(0);
  return limit.rlim_cur > used ? limit.rlim_cur - used : 0;
}

std::string Amount(std::uint64_t bytes) {
  char text[32];
  if (bytes >= 1024 * kMiB)
    std::snprintf(text, sizeof text, "%.1f GiB", static_cast<double>(bytes) / (1024.0 * kMiB));
  else
    std::snprintf(text, sizeof text, "%llu MiB",
                  static_cast<unsigned long long>((bytes + kMiB - 1) / kMiB));
  return text;
}

// The address space every thread of the pool reserves: its stack, and the memory arena the C
// library gives a thread that allocates (reserved whole, 64 MiB, however little it holds).
std::uint64_t ThreadBytes() {
  constexpr std::uint64_t kArena = 64 * kMiB;
  pthread_attr_t attributes;
  std::size_t stack = 8 * kMiB;
  if (pthread_attr_init(&attributes) == 0) {
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
  }
  return stack + kArena;
}

}  // namespace

MemoryRoom AvailableMemory() {
  MemoryRoom room;
  Lower(room.resident, FieldOf("/proc/meminfo", "MemAvailable:", 1024));
  Lower(room.resident, ControlGroupRoom());
  Lower(room.address_space, UnderLimit(RLIMIT_AS, "VmSize:"));
  Lower(room.address_space, UnderLimit(RLIMIT_DATA, "VmData:"));
  return room;
}

std::size_t RunsThatFit(std::size_t jobs, const RunMemory& need, const MemoryRoom& room) {
  std::size_t fit = jobs;
  if (room.resident && need.resident > 0)
    fit = std::min<std::uint64_t>(fit, *room.resident / need.resident);
  if (room.address_space && need.address_space > 0)
    fit = std::min<std::uint64_t>(fit, *room.address_space / need.address_space);
  return std::max<std::size_t>(fit, 1);
}

std::size_t ThreadsThatFit(std::size_t threads, RunMemory need, std::string& said) {
  said.clear();
  if ((need.resident == 0 && need.address_space == 0) || threads <= 1) return threads;
  need.address_space += ThreadBytes();
  const MemoryRoom room = AvailableMemory();
  const std::size_t fit = RunsThatFit(threads, need, room);
  if (fit < threads) {
    const bool by_resident =
        room.resident && need.resident > 0 && *room.resident / need.resident == fit;
    const std::uint64_t each = by_resident ? need.resident : need.address_space;
    said = std::to_string(threads) + " runs at once would take about " + Amount(each * threads) +
           " of " + (by_resident ? "memory" : "address space") + " and " +
           Amount(by_resident ? *room.resident : *room.address_space) +
           " is left: " + std::to_string(fit) + " at once";
  }
  return fit;
}

std::size_t InFlightThatFit(std::size_t cores, std::size_t most, RunMemory need,
                            const MemoryRoom& room) {
  if ((need.resident == 0 && need.address_space == 0) || most <= cores) return cores;
  need.address_space += ThreadBytes();
  // Runs begun beyond those at once only spread the tail: they take no more than half the room,
  // and leave the rest to whatever else the machine runs.
  MemoryRoom half = room;
  for (std::optional<std::uint64_t>* r : {&half.resident, &half.address_space})
    if (*r) **r /= 2;
  return std::max(cores, RunsThatFit(most, need, half));
}

}  // namespace run
