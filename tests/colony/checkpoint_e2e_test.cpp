// Checkpoints as a user makes them: a run checkpointed and resumed ends as the run that never
// stopped (its statistics rows, its picture and its summary row), also when a signal or a
// kill cut it off; a checkpoint that cannot be resumed is one line naming the file and the
// fault, and nothing is made or replaced.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/experiments.h"
#include "common/process.h"
#include "run/checkpoint_file.h"
#include "run/deflate.h"

namespace {

namespace fs = std::filesystem;
using testing_support::FreshDirectory;
using testing_support::Names;
using testing_support::Picture;
using testing_support::ProcessResult;
using testing_support::ReadFile;
using testing_support::RunProcess;
using testing_support::TestName;

ProcessResult Headless(const std::string& bin, const std::string& dir,
                       std::vector<std::string> args, std::string input = "") {
  args.insert(args.begin(), bin);
  args.insert(args.begin() + 1, "--headless");
  return RunProcess({args, dir, std::move(input), {}, {}, 300});
}

// The file's rows from tick `after` + 1 on, and the notes that say which run it is, apart.
struct Stats {
  std::vector<std::string> notes, rows;
};
Stats ReadRows(const std::string& path, long long after = 0) {
  Stats s;
  std::ifstream in(path);
  bool header = true;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("#")) {
      for (const char* key : {"# program ", "# seed ", "# parameters ", "# heap_kib ",
                              "# resumed_from ", "# resumed_tick "})
        if (line.starts_with(key)) s.notes.push_back(line);
    } else if (header) {
      header = false;
    } else if (std::stoll(line) > after) {
      s.rows.push_back(line);
    }
  }
  return s;
}

// The summary row without the columns that say how long a run took and how it ended: a run
// in two parts took its own time.
std::string SummaryRow(const std::string& out) {
  std::stringstream lines(out);
  std::string header, row;
  std::getline(lines, header);
  std::getline(lines, row);
  std::stringstream h(header), r(row);
  std::string name, value, kept;
  while (std::getline(h, name, ',') && std::getline(r, value, ','))
    if (name != "wall_s" && name != "end") kept += name + "=" + value + ",";
  return kept;
}

struct Equality {
  const char* name;
  const char* bin;
  std::vector<std::string> setup;  // what the first run is started with
  const char* input;               // typed, for forage
  int at, ticks;
  bool stats;  // a colony program: statistics and summary too
};

// Test names print the case's name, not its bytes.
void PrintTo(const Equality& e, std::ostream* out) {
  *out << e.name;
}

class CheckpointProgram : public testing::TestWithParam<Equality> {};

TEST_P(CheckpointProgram, AResumedRunIsTheRunThatNeverStopped) {
  const Equality& e = GetParam();
  const std::string dir = FreshDirectory(TestName());
  std::ofstream(dir + "/hunters.dat") << "500 500 1200 2000 75 150 200 100 20 3 40\n";
  const std::string ticks = std::to_string(e.ticks), at = std::to_string(e.at);
  std::vector<std::string> straight = e.setup, first = e.setup;
  straight.insert(straight.end(), {"--ticks", ticks, "--snapshot", "a.png"});
  first.insert(first.end(), {"--ticks", at, "--checkpoint", "c.ckpt"});
  std::vector<std::string> second = {"--resume",   "c.ckpt", "--ticks",  ticks,
                                     "--snapshot", "b.png",  "--record", "b.gif"};
  if (e.stats) {
    straight.insert(straight.end(), {"--stats", "a.csv", "--summary"});
    second.insert(second.end(), {"--stats", "b.csv", "--summary"});
  }
  const ProcessResult a = Headless(e.bin, dir, straight, e.input);
  ASSERT_EQ(a.exit_code, 0) << a.err;
  const ProcessResult c = Headless(e.bin, dir, first, e.input);
  ASSERT_EQ(c.exit_code, 0) << c.err;
  fs::remove(dir + "/trace.dat");
  const ProcessResult b = Headless(e.bin, dir, second);
  ASSERT_EQ(b.exit_code, 0) << b.err;
  // The pictures' pixels: their notes say how each run was started.
  EXPECT_TRUE(Picture(dir + "/b.png") == Picture(dir + "/a.png"));
  // The stderr line says where the run stands, and that is where the straight run ended.
  EXPECT_EQ(b.err, a.err);
  EXPECT_GE(testing_support::ProbeVideo(dir + "/b.gif").frames, 1);
  if (!e.stats) return;
  const Stats sa = ReadRows(dir + "/a.csv", e.at), sb = ReadRows(dir + "/b.csv");
  ASSERT_EQ(sb.rows.size(), static_cast<std::size_t>(e.ticks - e.at));
  EXPECT_TRUE(sb.rows == sa.rows);
  // The same run's seed, parameters and heap, and where it went on from.
  std::vector<std::string> notes = sa.notes;
  notes.insert(notes.end(), {"# resumed_from c.ckpt", "# resumed_tick " + std::to_string(e.at)});
  EXPECT_EQ(sb.notes, notes);
  EXPECT_EQ(SummaryRow(b.out), SummaryRow(a.out));
  // A resumed run makes no start-up, so it leaves the trace file it finds, or makes an empty one.
  EXPECT_TRUE(fs::exists(dir + "/trace.dat"));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, CheckpointProgram,
    testing::Values(
        Equality{"ColonyShipped", COLONY_BIN, {"--seed", "2"}, "", 1500, 3000, true},
        Equality{"ColonyHunterHeavy",
                 COLONY_BIN,
                 {"--seed", "3", "--params", "hunters.dat"},
                 "",
                 2500,
                 2700,
                 true},
        Equality{"Colonyfix", COLONYFIX_BIN, {"--seed", "1"}, "", 1500, 3000, true},
        Equality{
            "Colony16MiB", COLONY_BIN, {"--seed", "2", "--heap-kib", "16384"}, "", 600, 1200, true},
        Equality{"Colonyfix16MiB",
                 COLONYFIX_BIN,
                 {"--seed", "4", "--heap-kib", "16384"},
                 "",
                 700,
                 1400,
                 true},
        Equality{"Forage", FORAGE_BIN, {"--seed", "3"}, "300\n", 1000, 2000, false},
        Equality{"ForageTooManyToStep", FORAGE_BIN, {"--seed", "3"}, "3100\n", 4, 9, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Waits for the temporary statistics file of `dir` to grow past `bytes`.
void WaitForRows(const std::string& dir, std::uintmax_t bytes) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().rfind(".s.csv.tmp", 0) == 0 && e.file_size() > bytes) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// A batch system's SIGTERM ends the run at the end of its tick with its checkpoint, and a run
// resumed from it goes on as if nothing had happened; a SIGKILL leaves the last of the regular
// checkpoints, which goes on as well.
TEST(CheckpointProgram, ASignalOrAKillLeavesACheckpointThatGoesOn) {
  const struct {
    const char* name;
    int signal;
    int code;
    std::vector<std::string> every;
    const char* flag = "--checkpoint";
  } cases[] = {{"sigterm", SIGTERM, 143, {}},
               {"sigint", SIGINT, 130, {}},
               {"sigkill", SIGKILL, -1, {"--checkpoint-every", "250"}},
               {"sigtermifstopped", SIGTERM, 143, {}, "--checkpoint-if-stopped"}};
  for (const auto& c : cases) {
    const std::string dir = FreshDirectory(TestName() + c.name);
    std::vector<std::string> args = {COLONYFIX_BIN, "--headless", "--seed", "6",       "--ticks",
                                     "100000000",   c.flag,       "c.ckpt", "--stats", "s.csv"};
    args.insert(args.end(), c.every.begin(), c.every.end());
    testing_support::RunningProcess p = testing_support::StartProcess({args, dir, "", {}, {}, 120});
    WaitForRows(dir, 60000);
    kill(p.pid, c.signal);
    const ProcessResult r = testing_support::WaitProcess(p);
    EXPECT_EQ(r.exit_code, c.code) << c.name << ": " << r.err;
    ASSERT_TRUE(fs::exists(dir + "/c.ckpt")) << c.name;
    // Where the checkpoint stands: the resumed run's statistics say it.
    const ProcessResult probe =
        Headless(COLONYFIX_BIN, dir,
                 {"--resume", "c.ckpt", "--ticks", "100000000", "--stats", "probe.csv"}, "x");
    ASSERT_EQ(probe.exit_code, 0) << probe.err;
    const auto notes = testing_support::ReadStats(dir + "/probe.csv").notes;
    const long long at = std::stoll(notes.at("resumed_tick"));
    if (c.signal == SIGKILL) {
      EXPECT_EQ(at % 250, 0) << at;
    } else {
      // The run's last row is the tick its checkpoint holds.
      EXPECT_EQ(static_cast<long long>(testing_support::ReadStats(dir + "/s.csv").rows.size()), at);
    }
    const std::string to = std::to_string(at + 400);
    const ProcessResult resumed = Headless(
        COLONYFIX_BIN, dir, {"--resume", "c.ckpt", "--ticks", to, "--stats", "b.csv", "--summary"});
    ASSERT_EQ(resumed.exit_code, 0) << resumed.err;
    const ProcessResult straight = Headless(
        COLONYFIX_BIN, dir, {"--seed", "6", "--ticks", to, "--stats", "a.csv", "--summary"});
    ASSERT_EQ(straight.exit_code, 0) << straight.err;
    EXPECT_TRUE(ReadRows(dir + "/b.csv").rows == ReadRows(dir + "/a.csv", at).rows) << c.name;
    EXPECT_EQ(SummaryRow(resumed.out), SummaryRow(straight.out)) << c.name;
  }
}

// --checkpoint-if-stopped: a run that reaches --ticks writes no checkpoint at its end, nor a
// periodic one at that tick (one of an earlier tick stays), and leaves a file of that name as it
// was; one stopped before (here by a key) writes it, and it goes on.
TEST(CheckpointProgram, OnlyARunStoppedBeforeItsTicksWritesACheckpointIfStopped) {
  const struct {
    const char* name;
    const char* bin;
    std::vector<std::string> args;
    const char* input;
    long long written_at;  // the tick the file holds at the end; -1: the old file is left
  } cases[] = {
      {"colony", COLONY_BIN, {"--seed", "2", "--ticks", "300"}, "", -1},
      {"colonyfix", COLONYFIX_BIN, {"--seed", "2", "--ticks", "300"}, "", -1},
      {"forage", FORAGE_BIN, {"--seed", "2", "--ticks", "300"}, "30\n", -1},
      {"ensemble", COLONY_BIN, {"--seed", "2", "--ticks", "300", "--runs", "2"}, "", -1},
      {"periodic",
       COLONY_BIN,
       {"--seed", "2", "--ticks", "300", "--checkpoint-every", "100"},
       "",
       200},
      {"keyed", COLONY_BIN, {"--seed", "2", "--ticks", "100000000"}, "x", 0},
  };
  for (const auto& c : cases) {
    const std::string dir = FreshDirectory(TestName() + c.name);
    const std::string old = "an old file of that name";
    for (const char* name : {"c.ckpt", "c-2.ckpt", "c-3.ckpt"})
      std::ofstream(dir + "/" + name) << old;
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--checkpoint-if-stopped", "c.ckpt"});
    const ProcessResult r = Headless(c.bin, dir, args, c.input);
    ASSERT_EQ(r.exit_code, 0) << c.name << ": " << r.err;
    EXPECT_EQ(r.err.find("checkpoint"), std::string::npos) << c.name << ": " << r.err;
    if (c.written_at < 0) {
      for (const char* name : {"c.ckpt", "c-2.ckpt", "c-3.ckpt"})
        EXPECT_EQ(ReadFile(dir + "/" + name), old) << c.name << ": " << name;
      continue;
    }
    // Where the checkpoint stands: the resumed run's statistics say it.
    const ProcessResult probe = Headless(
        c.bin, dir, {"--resume", "c.ckpt", "--ticks", "100000000", "--stats", "probe.csv"}, "x");
    ASSERT_EQ(probe.exit_code, 0) << c.name << ": " << probe.err;
    const long long at =
        std::stoll(testing_support::ReadStats(dir + "/probe.csv").notes.at("resumed_tick"));
    if (c.written_at > 0)
      EXPECT_EQ(at, c.written_at) << c.name;
    else
      EXPECT_GT(at, 0) << c.name;
  }
}

TEST(CheckpointProgram, AnEnsembleCheckpointsEachRunUnderItsSeed) {
  const std::string dir = FreshDirectory(TestName());
  const ProcessResult e = Headless(
      COLONYFIX_BIN, dir,
      {"--runs", "3", "--seed", "7", "--ticks", "300", "--checkpoint", "e.ckpt", "--jobs", "3"});
  ASSERT_EQ(e.exit_code, 0) << e.err;
  EXPECT_EQ(Names(dir),
            (std::vector<std::string>{"e-7.ckpt", "e-8.ckpt", "e-9.ckpt", "trace.dat"}));
  const ProcessResult resumed = Headless(
      COLONYFIX_BIN, dir, {"--resume", "e-8.ckpt", "--ticks", "500", "--snapshot", "b.png"});
  const ProcessResult straight =
      Headless(COLONYFIX_BIN, dir, {"--seed", "8", "--ticks", "500", "--snapshot", "a.png"});
  ASSERT_EQ(resumed.exit_code, 0) << resumed.err;
  // The pictures' pixels: their notes say how each run was started.
  EXPECT_TRUE(Picture(dir + "/b.png") == Picture(dir + "/a.png"));
  // An ensemble starts each of its runs: it does not go on from one checkpoint.
  const ProcessResult refused =
      Headless(COLONYFIX_BIN, dir, {"--runs", "2", "--ticks", "600", "--resume", "e-7.ckpt"});
  EXPECT_EQ(refused.exit_code, 64);
}

// The bytes of a file of `program` holding `state`, its format field set to `format`.
std::string CheckpointBytes(const std::string& program, const std::vector<std::uint8_t>& state,
                            std::uint32_t format = run::kCheckpointFormat) {
  std::vector<std::uint8_t> bytes = run::EncodeCheckpoint(program, state);
  for (int i = 0; i < 4; ++i) bytes[8 + i] = static_cast<std::uint8_t>(format >> (8 * i));
  const std::uint32_t crc = run::Crc32({bytes.data(), bytes.size() - 4});
  for (int i = 0; i < 4; ++i)
    bytes[bytes.size() - 4 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
  return {bytes.begin(), bytes.end()};
}

TEST(CheckpointProgram, ACheckpointThatCannotBeResumedIsOneLineAndMakesNothing) {
  const std::string dir = FreshDirectory(TestName());
  ASSERT_EQ(Headless(COLONY_BIN, dir, {"--seed", "2", "--ticks", "50", "--checkpoint", "good.ckpt"})
                .exit_code,
            0);
  ASSERT_EQ(
      Headless(FORAGE_BIN, dir, {"--ticks", "5", "--checkpoint", "forage.ckpt"}, "30\n").exit_code,
      0);
  const std::string good = ReadFile(dir + "/good.ckpt");
  fs::remove(dir + "/trace.dat");
  const auto put = [&dir](const std::string& name, const std::string& bytes) {
    std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
  };
  put("truncated.ckpt", good.substr(0, good.size() - 30));
  std::string flipped = good;
  flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 4);
  put("flipped.ckpt", flipped);
  put("text.ckpt", "500 500 1200 600 75 150 200 100 20 3 40\n");
  put("format9.ckpt", CheckpointBytes("colony", {1, 2, 3}, 9));
  put("nonsense.ckpt", CheckpointBytes("colony", std::vector<std::uint8_t>(5000, 7)));
  fs::create_directory(dir + "/folder.ckpt");
  ASSERT_EQ(mkfifo((dir + "/fifo.ckpt").c_str(), 0600), 0);
  const struct {
    const char* bin;
    std::vector<std::string> args;
    int code;
    const char* says;
  } cases[] = {
      {COLONY_BIN, {"--resume", "missing.ckpt"}, 66, "missing.ckpt: No such file or directory"},
      {COLONY_BIN, {"--resume", "folder.ckpt"}, 66, "folder.ckpt: Is a directory"},
      {COLONY_BIN, {"--resume", "fifo.ckpt"}, 66, "fifo.ckpt: not a regular file"},
      {COLONY_BIN, {"--resume", "truncated.ckpt"}, 65, "truncated.ckpt: truncated"},
      {COLONY_BIN, {"--resume", "flipped.ckpt"}, 65, "flipped.ckpt: damaged (its CRC"},
      {COLONY_BIN, {"--resume", "text.ckpt"}, 65, "text.ckpt: not a checkpoint"},
      {COLONY_BIN, {"--resume", "format9.ckpt"}, 65, "format9.ckpt: checkpoint format 9"},
      {COLONY_BIN, {"--resume", "nonsense.ckpt"}, 65, "nonsense.ckpt: damaged ("},
      {COLONY_BIN, {"--resume", "forage.ckpt"}, 65, "a checkpoint of forage, not of colony"},
      {COLONYFIX_BIN, {"--resume", "good.ckpt"}, 65, "a checkpoint of colony, not of colonyfix"},
      {FORAGE_BIN, {"--resume", "good.ckpt"}, 65, "a checkpoint of colony, not of forage"},
      {COLONY_BIN, {"--resume", "good.ckpt", "--ticks", "50"}, 64, "at tick 50 already"},
      {COLONY_BIN, {"--resume", "good.ckpt", "--seed", "2"}, 64, "--seed: not with --resume"},
  };
  std::ofstream(dir + "/old.csv") << "old";
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--stats", "old.csv", "--snapshot", "s.png", "--record", "r.gif",
                             "--checkpoint", "new.ckpt"});
    if (std::string(c.bin) == FORAGE_BIN) args.erase(args.end() - 8, args.end() - 6);
    const auto before = Names(dir);
    const ProcessResult r = Headless(c.bin, dir, args);
    EXPECT_EQ(r.exit_code, c.code) << c.says << ": " << r.err;
    const std::string first = r.err.substr(0, r.err.find('\n'));
    EXPECT_NE(first.find(c.says), std::string::npos) << r.err;
    if (c.code != 64) {
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    EXPECT_EQ(Names(dir), before) << c.says;
    EXPECT_EQ(ReadFile(dir + "/old.csv"), "old");
  }
}

}  // namespace
