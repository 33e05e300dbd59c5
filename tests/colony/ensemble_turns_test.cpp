// An ensemble's runs taking turns on the cores change nothing a run writes: colonyfix's runs in
// one process, on one core and on several with runs begun beyond those going at once, slices of
// every length down to a step.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "colony/run.h"
#include "colonyfix/rules.h"
#include "run/cli.h"
#include "run/ensemble.h"
#include "run/program.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The lines of `text` that are no "# key value" notes, each row without its last field (its
// wall time, which no two runs share).
std::string TableOf(const std::string& text, bool rows_end_in_wall_time) {
  std::stringstream in(text);
  std::string table;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind('#', 0) == 0) continue;
    if (rows_end_in_wall_time) line = line.substr(0, line.rfind(','));
    table += line + "\n";
  }
  return table;
}

// What an ensemble leaves: its table, and every file of its runs by name.
struct Left {
  int code = -1;
  std::string table;
  std::map<std::string, std::string> files;
};

// colonyfix's ensemble of `runs` runs of `ticks` from seed 1, `jobs` at once, a slice of
// `slice`, with statistics files and checkpoints, in a child process working in a fresh
// directory (the runs' trace file goes where it works).
Left Ensemble(const std::string& name, int runs, int ticks, int jobs,
              std::chrono::microseconds slice) {
  const fs::path dir =
      fs::path(testing::TempDir()) / ("ensemble_turns_" + std::to_string(getpid()) + "_" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::vector<std::string> args = {"colonyfix",    "--headless",
                                         "--seed",       "1",
                                         "--ticks",      std::to_string(ticks),
                                         "--runs",       std::to_string(runs),
                                         "--jobs",       std::to_string(jobs),
                                         "--stats",      "e.csv",
                                         "--checkpoint", "c.ck"};
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  const colony::Program& program = colonyfix::kProgram;
  const run::ProgramFacts info = colony::ProgramFactsOf(program);
  const run::CommandLine line =
      run::ParseCommandLine(static_cast<int>(argv.size()), argv.data(), info.Line());
  EXPECT_EQ(line.error, "");
  std::fflush(stdout);  // the child must not write this process's buffer again
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(dir.c_str()) != 0 || std::freopen("rows.txt", "w", stdout) == nullptr) _exit(127);
    run::StandardOutput out;
    const int code = run::RunEnsemble(
        line.options, info,
        [&](run::RunContext& context) {
          colony::Session session(context, program, "");
          while (session.Tick()) {
          }
          return session.ShutDown();
        },
        out, "", slice);
    std::fflush(stdout);
    _exit(code);
  }
  Left left;
  int status = 0;
  if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
    left.code = WEXITSTATUS(status);
  left.table = TableOf(ReadAll(dir / "rows.txt"), true);
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string file = entry.path().filename().string();
    if (file == "rows.txt") continue;
    const std::string text = ReadAll(entry.path());
    left.files[file] = file.ends_with(".csv") ? TableOf(text, false) : text;
  }
  fs::remove_all(dir);
  return left;
}

TEST(EnsembleTurns, EveryRunWritesWhatItWritesOnOneCore) {
  constexpr int kRuns = 9, kTicks = 300;
  const Left alone = Ensemble("one_core", kRuns, kTicks, 1, std::chrono::milliseconds(20));
  ASSERT_EQ(alone.code, 0);
  ASSERT_EQ(std::count(alone.table.begin(), alone.table.end(), '\n'), 1 + kRuns) << alone.table;
  // Each run's statistics file and checkpoint, and the trace file.
  ASSERT_EQ(alone.files.size(), 2u * kRuns + 1);
  ASSERT_TRUE(alone.files.contains("c-9.ck"));
  const struct {
    const char* name;
    int jobs;
    long long slice_us;
  } cases[] = {{"every_step", 3, 0}, {"short_slices", 2, 300}, {"default_slices", 4, 20000}};
  for (const auto& c : cases) {
    const Left turns =
        Ensemble(c.name, kRuns, kTicks, c.jobs, std::chrono::microseconds(c.slice_us));
    EXPECT_EQ(turns.code, 0) << c.name;
    EXPECT_EQ(turns.table, alone.table) << c.name;
    ASSERT_EQ(turns.files.size(), alone.files.size()) << c.name;
    for (const auto& [file, text] : alone.files)
      EXPECT_TRUE(turns.files.at(file) == text) << c.name << ": " << file;
  }
}

}  // namespace
