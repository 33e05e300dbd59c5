// The recording of the screen through ffmpeg (Debian's package; tools/setup.sh installs it).
#include "run/recorder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "common/experiments.h"
#include "common/process.h"
#include "platform/screen.h"

namespace {

namespace fs = std::filesystem;
using platform::Screen;
using run::Recorder;

TEST(VideoContainer, ByTheExtensionInAnyCase) {
  const struct {
    const char* path;
    const char* container;
  } cases[] = {{"a.mp4", "mp4"}, {"dir/b.WebM", "webm"}, {"c.GIF", "gif"},  {"d.avi", ""},
               {"mp4", ""},      {".gif", ""},           {"e.gif.txt", ""}, {"f.png", ""}};
  for (const auto& c : cases) EXPECT_EQ(run::VideoContainer(c.path), c.container) << c.path;
}

class RecorderTest : public testing::Test {
 protected:
  RecorderTest()
      : dir(testing_support::FreshDirectory(
            testing::UnitTest::GetInstance()->current_test_info()->name())),
        path_before(std::getenv("PATH") ? std::getenv("PATH") : "") {}
  ~RecorderTest() override {
    setenv("PATH", path_before.c_str(), 1);
    fs::remove_all(dir);
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  // An ffmpeg of our own first on PATH: a shell script of `body`.
  void FakeFfmpeg(const std::string& body) {
    fs::create_directory(dir + "/bin");
    std::ofstream(dir + "/bin/ffmpeg") << "#!/bin/sh\n" << body << "\n";
    chmod((dir + "/bin/ffmpeg").c_str(), 0755);
    setenv("PATH", (dir + "/bin:" + path_before).c_str(), 1);
  }

  std::string dir;
  std::string path_before;
};

// The frames of a GIF as RGB bytes, decoded by ffmpeg: the screen's 16 colours come out exact.
std::string DecodedFrames(const std::string& film, const std::string& dir) {
  testing_support::ProcessSpec spec;
  // Passed through: one decoded frame per frame stored, none repeated to fill a frame rate.
  spec.argv = {"/usr/bin/env",     "ffmpeg",      "-v", "error",    "-i",       film,
               "-fps_mode",        "passthrough", "-f", "rawvideo", "-pix_fmt", "rgb24",
               dir + "/frames.rgb"};
  spec.cwd = dir;
  const auto r = testing_support::RunProcess(spec);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::string frames = testing_support::ReadFile(dir + "/frames.rgb");
  fs::remove(dir + "/frames.rgb");
  return frames;
}

std::string Rgb(const std::vector<std::uint8_t>& pixels) {
  std::string rgb;
  for (std::uint8_t p : pixels) {
    const std::uint32_t c = platform::kPalette[p];
    rgb += {static_cast<char>(c >> 16), static_cast<char>(c >> 8), static_cast<char>(c)};
  }
  return rgb;
}

TEST_F(RecorderTest, AVideoHoldsEveryKthScreenAndEndsOnTheFinalOne) {
  const struct {
    int steps;
    int frames;  // every third step, and the final screen unless the last frame shows it
  } cases[] = {{7, 3}, {6, 2}, {2, 1}};
  for (const auto& c : cases) {
    const std::string film = dir + "/film.gif";
    std::string error;
    const std::unique_ptr<Recorder> recorder = Recorder::Start(film, 3, error);
    ASSERT_TRUE(recorder) << error;
    Screen screen;
    std::string expected;
    for (int step = 1; step <= c.steps; ++step) {
      screen.SetColour(step);
      screen.Line(0, step * 20, 639, 479 - step * 20);
      recorder->Step(step, screen);
      if (step % 3 == 0)
        expected += Rgb({screen.Pixels(), screen.Pixels() + Screen::kWidth * Screen::kHeight});
    }
    if (c.steps % 3 != 0)
      expected += Rgb({screen.Pixels(), screen.Pixels() + Screen::kWidth * Screen::kHeight});
    ASSERT_TRUE(recorder->Finish(screen, error)) << error;
    EXPECT_EQ(recorder->frames(), c.frames);
    EXPECT_EQ(Names(), std::vector<std::string>{"film.gif"});  // no temporary file left
    const std::string frames = DecodedFrames(film, dir);
    EXPECT_EQ(frames.size(), expected.size()) << c.steps;
    EXPECT_TRUE(frames == expected) << c.steps;
    fs::remove(film);
  }
}

// Each container keeps every note, those of the start and those given at the finish, and the
// frames are still every one recorded: the copy that adds the end's tags encodes nothing again.
TEST_F(RecorderTest, EachContainerKeepsTheNotesOfItsRun) {
  const run::Notes start = {{"program", "colony 1.0.0"}, {"command", "colony --seed 'a b'"}};
  run::Notes all = start;
  all.insert(all.end(), {{"seed", "7"}, {"end", "sigterm"}, {"wall_s", "1.250"}});
  for (const char* container : {"mp4", "webm", "gif"}) {
    const std::string film = dir + "/film." + container;
    std::string error;
    const std::unique_ptr<Recorder> recorder = Recorder::Start(film, 1, error, start);
    ASSERT_TRUE(recorder) << error;
    Screen screen;
    for (int step = 1; step <= 4; ++step) {
      screen.PutPixel(step, step, 12);
      recorder->Step(step, screen);
    }
    ASSERT_TRUE(recorder->Finish(screen, error, all)) << error;
    EXPECT_EQ(error, "") << container;
    EXPECT_EQ(Names(), std::vector<std::string>{std::string("film.") + container});
    const std::map<std::string, std::string> tags = testing_support::VideoTags(film);
    if (std::string(container) == "gif") {
      std::string comment;
      for (const run::Note& n : all) comment += n.key + " " + n.value + "\n";
      ASSERT_EQ(tags.count("comment"), 1u) << container;
      EXPECT_EQ(tags.at("comment"), comment);
    } else {
      for (const run::Note& n : all) {
        ASSERT_EQ(tags.count(n.key), 1u) << container << " " << n.key;
        EXPECT_EQ(tags.at(n.key), n.value) << container << " " << n.key;
      }
    }
    EXPECT_EQ(DecodedFrames(film, dir).size(), 4u * 640 * 480 * 3) << container;
    fs::remove(film);
  }
}

// A copy that fails (here an ffmpeg that records but cannot copy) keeps the video as it was
// made, says so, and leaves no temporary file.
TEST_F(RecorderTest, AVideoThatCannotBeTaggedIsKeptAndSaid) {
  FakeFfmpeg(
      "for a; do last=$a; done\n"
      "case \"$*\" in *'-c copy'*) echo 'no copy today' >&2; exit 1;; esac\n"
      "cat >/dev/null; echo video > \"${last#file:}\"");
  const std::string film = dir + "/film.mp4";
  std::string error;
  const std::unique_ptr<Recorder> recorder = Recorder::Start(film, 1, error);
  ASSERT_TRUE(recorder) << error;
  Screen screen;
  recorder->Step(1, screen);
  EXPECT_TRUE(recorder->Finish(screen, error, {{"end", "ticks"}}));
  EXPECT_NE(error.find("film.mp4 was kept without all the notes of its run"), std::string::npos)
      << error;
  EXPECT_NE(error.find("no copy today"), std::string::npos) << error;
  EXPECT_EQ(testing_support::ReadFile(film), "video\n");
  EXPECT_EQ(Names(), (std::vector<std::string>{"bin", "film.mp4"}));
}

TEST_F(RecorderTest, WithoutFfmpegOnThePathNothingStartsAndNothingIsLeft) {
  setenv("PATH", "", 1);
  std::string error;
  EXPECT_FALSE(Recorder::Start(dir + "/film.mp4", 11, error));
  EXPECT_NE(error.find("ffmpeg"), std::string::npos) << error;
  EXPECT_NE(error.find("film.mp4"), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  EXPECT_TRUE(Names().empty());
}

TEST_F(RecorderTest, AFailedOrUnfinishedRecordingLeavesTheOldFileAlone) {
  const std::string film = dir + "/film.webm";
  std::ofstream(film) << "old";
  Screen screen;
  std::string error;
  FakeFfmpeg("head -c 100 >/dev/null; echo 'encoder gave up' >&2; exit 3");
  {
    const std::unique_ptr<Recorder> recorder = Recorder::Start(film, 1, error);
    ASSERT_TRUE(recorder) << error;
    for (int step = 1; step <= 5; ++step) recorder->Step(step, screen);  // the pipe breaks
    EXPECT_FALSE(recorder->Finish(screen, error));
    EXPECT_NE(error.find("status 3: encoder gave up"), std::string::npos) << error;
    EXPECT_NE(error.find(film), std::string::npos) << error;
  }
  FakeFfmpeg("cat >/dev/null");
  {
    // Dropped before it finished: a run that never showed a screen.
    const std::unique_ptr<Recorder> recorder = Recorder::Start(film, 1, error);
    ASSERT_TRUE(recorder) << error;
    recorder->Step(1, screen);
  }
  EXPECT_EQ(testing_support::ReadFile(film), "old");
  EXPECT_EQ(Names(), (std::vector<std::string>{"bin", "film.webm"}));
}

// An ffmpeg that takes no frame data, or takes them all but does not end, is waited on for the
// stall time (here 300 ms) and then ended; one that ends well without writing a byte leaves no
// video either. Each is told apart in the one line, and nothing is left behind.
TEST_F(RecorderTest, AStalledOrSilentFfmpegLosesTheVideoNotTheRun) {
  const struct {
    const char* name;
    const char* script;
    const char* says;
  } cases[] = {{"never_reads", "echo $$ > PIDFILE; exec sleep 60",
                "ffmpeg took no frame data for 1 s and was ended"},
               {"never_ends", "echo $$ > PIDFILE; cat >/dev/null; exec sleep 60",
                "ffmpeg did not end within 1 s of the last frame and was ended"},
               {"writes_nothing", "echo $$ > PIDFILE; cat >/dev/null; exit 0",
                "ffmpeg ended well but wrote nothing"}};
  Screen screen;
  for (const auto& c : cases) {
    std::string script = c.script;
    script.replace(script.find("PIDFILE"), 7, dir + "/pid");
    FakeFfmpeg(script);
    const std::string film = dir + "/film.gif";
    std::string error;
    const auto started = std::chrono::steady_clock::now();
    const std::unique_ptr<Recorder> recorder =
        Recorder::Start(film, 1, error, {}, std::chrono::milliseconds(300));
    ASSERT_TRUE(recorder) << error;
    // Three whole frames: more than the pipe holds, so a reader that takes nothing is noticed.
    for (int step = 1; step <= 3; ++step) {
      screen.PutPixel(step, step, 9);
      recorder->Step(step, screen);
    }
    EXPECT_FALSE(recorder->Finish(screen, error)) << c.name;
    EXPECT_NE(error.find("the recording " + film + " was not kept: " + c.says), std::string::npos)
        << c.name << ": " << error;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << c.name;
    std::ifstream pid_file(dir + "/pid");
    pid_t pid = 0;
    pid_file >> pid;
    EXPECT_GT(pid, 0) << c.name;
    EXPECT_FALSE(pid > 0 && testing_support::ProcessAlive(pid)) << c.name;
    fs::remove(dir + "/pid");
    EXPECT_EQ(Names(), std::vector<std::string>{"bin"}) << c.name;
  }
}

}  // namespace
