// Where every output of a colony run says it came from, as a user reads it: the statistics
// file's notes, the summary in a file, the picture's text chunks and the video's tags name the
// build (its commit the source tree's HEAD), the start, the host, the command line, the step
// limit, the run's own setup and how it ended; and the stderr line gives the true counts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <iomanip>
#include <map>
#include <regex>
#include <sstream>

#include "common/experiments.h"
#include "common/process.h"
#include "run/png.h"
#include "run/provenance.h"

namespace {

namespace fs = std::filesystem;
using testing_support::FreshDirectory;
using testing_support::ProcessResult;
using testing_support::ReadFile;
using testing_support::ReadNotes;
using testing_support::ReadStats;
using testing_support::RunProcess;
using testing_support::TestName;
using Notes = std::vector<std::pair<std::string, std::string>>;

constexpr const char* kShipped =
    "BugLifeSpan=500 CubLifeSpan=500 SlaveLifeSpan=1200 HunterLifeSpan=600 SlaveMatureAge=75 "
    "HunterMatureAge=150 SlaveGestation=200 HunterGestation=100 SlaveLitter=20 HunterLitter=3 "
    "HunterSightRange=40";

ProcessResult Colony(const std::string& dir, const std::vector<std::string>& args,
                     const std::string& input = "") {
  std::vector<std::string> argv = {COLONY_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProcess({argv, dir, input, {}, {}, 300});
}

// What `git rev-parse HEAD` says of the source tree the programs were built from, "unknown"
// when the tree is not a checkout of its own.
std::string SourceCommit() {
  const ProcessResult r =
      RunProcess({{"/usr/bin/env", "git", "-C", SOURCE_DIR, "rev-parse", "--show-toplevel", "HEAD"},
                  "/",
                  "",
                  {},
                  {},
                  60});
  std::istringstream lines(r.out);
  std::string top, head;
  if (r.exit_code != 0 || !std::getline(lines, top) || !std::getline(lines, head)) return "unknown";
  return fs::equivalent(top, SOURCE_DIR) ? head : "unknown";
}

// Whether the tree had changes when the program was built, and their hash, as its --version
// says them: the same two notes every output must give ("none" for a clean tree's hash).
Notes BuildChanges() {
  const ProcessResult r = RunProcess({{COLONY_BIN, "--version"}, "/", "", {}, {}, 60});
  std::string modified = "missing", diff = "none";
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("modified ", 0) == 0) modified = line.substr(9);
    if (line.rfind("diff_sha256 ", 0) == 0) diff = line.substr(12);
  }
  EXPECT_TRUE(modified == "yes" || modified == "no" || modified == "unknown") << r.out;
  EXPECT_EQ(modified == "yes", std::regex_match(diff, std::regex("[0-9a-f]{64}"))) << r.out;
  return {{"modified", modified}, {"diff_sha256", diff}};
}

std::string HostName() {
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

std::time_t ParseUtc(const std::string& text) {
  std::tm tm{};
  std::istringstream in(text);
  in >> std::get_time(&tm, "%Y-%m-%dT%H:%M:%SZ");
  EXPECT_FALSE(in.fail()) << text;
  EXPECT_TRUE(std::regex_match(text, std::regex("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ")))
      << text;
  return timegm(&tm);
}

// The notes every output of the run must give, in this order; "started" and "wall_s" are
// checked against the clock and left out of the comparison.
struct Expected {
  std::vector<std::string> args;
  std::string end;
  long long end_tick;
};

Notes Want(const Expected& e, const Notes& run_notes) {
  std::string command = COLONY_BIN;
  for (const std::string& a : e.args) command += " " + a;
  Notes notes = {{"program", std::string("colony ") + EXPECTED_VERSION},
                 {"commit", SourceCommit()}};
  const Notes changes = BuildChanges();
  notes.insert(notes.end(), changes.begin(), changes.end());
  notes.insert(notes.end(), {{"binary_sha256", run::FileSha256(COLONY_BIN)},
                             {"build", EXPECTED_BUILD},
                             {"compiler", EXPECTED_COMPILER},
                             {"host", HostName()},
                             {"command", command},
                             {"ticks_requested", "300"}});
  notes.insert(notes.end(), run_notes.begin(), run_notes.end());
  notes.push_back({"end", e.end});
  notes.push_back({"end_tick", std::to_string(e.end_tick)});
  return notes;
}

std::string Value(const Notes& notes, const std::string& key) {
  const auto at =
      std::find_if(notes.begin(), notes.end(), [&](const auto& n) { return n.first == key; });
  EXPECT_NE(at, notes.end()) << key;
  return at == notes.end() ? "" : at->second;
}

// `notes` with "started" and "wall_s" checked (the start between `before` and `after`, the wall
// time within the process's) and taken out.
Notes Checked(Notes notes, std::time_t before, std::time_t after, double most_seconds,
              const std::string& what) {
  int started = 0, walls = 0;
  std::erase_if(notes, [&](const auto& n) {
    if (n.first == "started") {
      ++started;
      const std::time_t t = ParseUtc(n.second);
      EXPECT_GE(t, before) << what;
      EXPECT_LE(t, after) << what;
      return true;
    }
    if (n.first == "wall_s") {
      ++walls;
      EXPECT_TRUE(std::regex_match(n.second, std::regex("[0-9]+\\.[0-9]{3}"))) << what;
      // A run that ends at its start-up (the heap report) may take less than the half
      // millisecond the three decimals show: 0.000 is its true wall time.
      const double s = std::stod(n.second);
      EXPECT_GE(s, 0) << what;
      EXPECT_LE(s, most_seconds) << what;
      return true;
    }
    return false;
  });
  EXPECT_EQ(started, 1) << what;
  EXPECT_EQ(walls, 1) << what;
  return notes;
}

// One run with every output: each says the same of the run, and says it truly.
TEST(Provenance, EveryOutputSaysWhereItsRunCameFromAndHowItEnded) {
  const std::string dir = FreshDirectory(TestName());
  const Expected e{{"--headless", "--seed", "2", "--ticks", "300", "--stats", "run.csv",
                    "--snapshot", "end.png", "--record", "run.mp4", "--summary"},
                   "ticks",
                   300};
  const std::time_t before = std::time(nullptr);
  const auto clock = std::chrono::steady_clock::now();
  const ProcessResult r = Colony(dir, e.args);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - clock;
  const std::time_t after = std::time(nullptr);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const Notes want = Want(e, {{"seed", "2"}, {"parameters", kShipped}, {"heap_kib", "768"}});
  const auto check = [&](const Notes& notes, const std::string& what) {
    EXPECT_EQ(Checked(notes, before, after, took.count(), what), want) << what;
  };

  // The statistics file: its provenance before the columns, its end after the last row.
  const std::string stats = ReadFile(dir + "/run.csv");
  const Notes stats_notes = ReadNotes(stats);
  check(stats_notes, "statistics file");
  const std::string wall = Value(stats_notes, "wall_s");
  EXPECT_NE(stats.find("# heap_kib 768\ntick,"), std::string::npos);
  const std::string tail = stats.substr(stats.rfind("\n300,0,300,") + 1);
  EXPECT_EQ(tail.substr(tail.find('\n') + 1),
            "# end ticks\n# end_tick 300\n# wall_s " + wall + "\n");
  // The summary, written to a file: the same notes around its header and row, which ends with
  // the same end and wall time.
  check(ReadNotes(r.out), "summary");
  const std::string table = testing_support::WithoutNotes(r.out);
  const std::string row = table.substr(table.find('\n') + 1);
  EXPECT_EQ(row.rfind("2,300,", 0), 0u) << row;
  EXPECT_TRUE(row.ends_with(",ticks," + wall + "\n")) << row;
  // The picture's text chunks.
  std::vector<std::uint8_t> picture;
  run::Notes text;
  std::string error;
  ASSERT_TRUE(run::ReadPng(dir + "/end.png", picture, error, &text)) << error;
  Notes chunks;
  for (const run::Note& n : text) chunks.emplace_back(n.key, n.value);
  check(chunks, "picture");
  // The video's tags, in whatever order the container keeps them.
  const std::map<std::string, std::string> tags = testing_support::VideoTags(dir + "/run.mp4");
  Notes tagged;
  for (const auto& [key, value] : ReadNotes(stats))
    if (tags.count(key) != 0) tagged.emplace_back(key, tags.at(key));
  check(tagged, "video");
  // And every output the same start and wall time.
  for (const std::string key : {"started", "wall_s"}) {
    EXPECT_EQ(Value(ReadNotes(r.out), key), Value(stats_notes, key)) << key;
    EXPECT_EQ(Value(chunks, key), Value(stats_notes, key)) << key;
    EXPECT_EQ(tags.count(key) ? tags.at(key) : "", Value(stats_notes, key)) << key;
  }
}

// The other endings, as the statistics file says them: a key from standard input, the heap
// report at start-up (with its code), and a run resumed from a checkpoint, whose provenance is
// its own with where it went on from.
TEST(Provenance, EachEndingAndAResumedRunAreToldAsTheyHappened) {
  const std::string dir = FreshDirectory(TestName());
  ASSERT_EQ(Colony(dir, {"--headless", "--seed", "4", "--ticks", "200", "--checkpoint", "c.ckpt"})
                .exit_code,
            0);
  const struct {
    const char* name;
    Expected e;
    std::string input;
    int code;
    std::size_t rows;
    Notes run_notes;
  } cases[] = {
      {"key",
       {{"--headless", "--seed", "4", "--ticks", "300", "--stats", "key.csv"}, "key", 1},
       "q",
       0,
       1,
       {{"seed", "4"}, {"parameters", kShipped}, {"heap_kib", "768"}}},
      {"heap",
       {{"--headless", "--seed", "4", "--ticks", "300", "--heap-kib", "1", "--stats", "heap.csv"},
        "heap",
        0},
       "",
       203,
       0,
       {{"seed", "4"}, {"parameters", kShipped}, {"heap_kib", "1"}}},
      {"resumed",
       {{"--headless", "--ticks", "300", "--resume", "c.ckpt", "--stats", "resumed.csv"},
        "ticks",
        300},
       "",
       0,
       100,
       {{"seed", "4"},
        {"parameters", kShipped},
        {"heap_kib", "768"},
        {"resumed_from", "c.ckpt"},
        {"resumed_tick", "200"}}},
  };
  for (const auto& c : cases) {
    const std::time_t before = std::time(nullptr);
    const ProcessResult r = Colony(dir, c.e.args, c.input);
    const std::time_t after = std::time(nullptr);
    EXPECT_EQ(r.exit_code, c.code) << c.name << ": " << r.err;
    Notes want = Want(c.e, c.run_notes);
    if (c.code != 0) want.push_back({"exit_code", std::to_string(c.code)});
    const std::string file = dir + "/" + c.name + ".csv";
    EXPECT_EQ(Checked(ReadNotes(ReadFile(file)), before, after, 300, c.name), want) << c.name;
    EXPECT_EQ(ReadStats(file).rows.size(), c.rows) << c.name;
  }
}

// The stderr line of a run whose counts pass the panel's 16-bit fields: the true counts and the
// calendar of the statistics file's last row.
TEST(Provenance, TheSummaryLineGivesTheTrueCountsOfTheLastRow) {
  const std::string dir = FreshDirectory(TestName());
  const ProcessResult r = Colony(dir, {"--headless", "--seed", "2", "--ticks", "3300", "--heap-kib",
                                       "4096", "--stats", "s.csv"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::smatch m;
  ASSERT_TRUE(std::regex_match(
      r.err, m,
      std::regex("colony: (\\d+) ticks, year (\\d+) day (\\d+): bugs (\\d+), cubs (\\d+), slaves "
                 "(\\d+), hunters (\\d+), total since start (\\d+), skipped creations (\\d+)\n")))
      << r.err;
  const auto stats = ReadStats(dir + "/s.csv");
  ASSERT_EQ(stats.rows.size(), 3300u);
  const std::size_t last = stats.rows.size() - 1;
  // Past what the panel can show, or the test would not tell the counts from the panel's.
  EXPECT_GT(stats.At(last, "slaves"), 32767);
  EXPECT_GT(stats.At(last, "created"), 65535);
  const char* columns[] = {
      "tick", "year", "day", "bugs", "cubs", "slaves", "hunters", "created", "skipped_creations"};
  for (std::size_t i = 0; i < std::size(columns); ++i)
    EXPECT_EQ(std::stoll(m[i + 1]), stats.At(last, columns[i])) << columns[i];
}

}  // namespace
