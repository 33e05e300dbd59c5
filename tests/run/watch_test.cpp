/*
 * Runs run::Watch against a scripted surface and checks when Continue lets a run go on, how pause
 * and speed come out, and what the surface is told. Tests queue input in ScriptedInput's public
 * members; the watch reads it through the overridden polls, and a wait moves the next list of
 * `later` into `keys`. Once `later` is empty a wait marks the input over, which ends a paused run,
 * so a script that runs dry cannot hang. Calls follow a run: Begin(0) where used, then Continue
 * with the number of the step just done.
 */
#include "run/watch.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/process.h"
#include "platform/screen.h"
#include "run/run_context.h"

namespace {

using platform::Key;
using Kind = platform::Key::Kind;

Key Char(char c) {
  return {Kind::kCharacter, c};
}

// A surface whose input is a script: the keys and clicks waiting, and what comes next each time
// the run waits (nothing more ends the input).
class ScriptedInput final : public platform::Backend {
 public:
  std::deque<Key> keys;
  std::deque<platform::Click> clicks;
  std::deque<std::vector<Key>> later;  // one list of keys per wait
  // Set by a wait that finds `later` empty, or by a test directly; keys still queued are served
  // first, since InputOver also needs `keys` to be empty.
  bool over = false;
  bool save_asked = false;
  std::optional<long long> speed_asked;
  int waits = 0;
  std::vector<platform::WatchState> shown;
  std::vector<std::string> inspections;
  std::vector<std::pair<std::string, long long>> written;

  void ShowWatch(const platform::WatchState& s) override { shown.push_back(s); }
  void ShowInspection(std::string_view text, std::string_view json) override {
    inspections.push_back(std::string(text) + " " + std::string(json));
  }
  void OutputWritten(const std::string& path, long long step) override {
    written.emplace_back(path, step);
  }

 protected:
  int OpenSurface(platform::Screen&) override { return platform::kGraphicsOk; }
  bool PollKey() override { return !keys.empty(); }
  bool ReadKeyboardLine(std::string&) override { return false; }
  // Needs a waiting key: front() and pop_front() on an empty deque are undefined, so PollKey has
  // to have said yes first.
  Key PeekKeyboard() override { return keys.front(); }
  void TakeKeyboard() override { keys.pop_front(); }
  bool InputOver() const override { return over && keys.empty(); }
  std::optional<platform::Click> PollClick() override {
    if (clicks.empty()) return std::nullopt;
    const platform::Click c = clicks.front();
    clicks.pop_front();
    return c;
  }
  // Ignores the time and returns at once, so pauses cost a test nothing. An empty list in `later`
  // is a wait that wakes with no key, which a paused watch must sit through.
  void WaitForInput(double) override {
    ++waits;
    if (later.empty()) {
      over = true;
      return;
    }
    keys.insert(keys.end(), later.front().begin(), later.front().end());
    later.pop_front();
  }
  bool PollSaveRequest() override { return std::exchange(save_asked, false); }
  std::optional<long long> PollSpeedRequest() override {
    return std::exchange(speed_asked, std::nullopt);
  }
};

run::Options Watched(bool controls = true) {
  run::Options o;
  o.controls = controls;
  return o;
}

// The loop of a run: Begin, then a step and Continue until it says to end (at most `most`).
struct Outcome {
  long long steps = 0;
  bool begun = true;
};
// `steps` counts the step after which Continue said to end, and stays 0 when Begin refuses. `most`
// stops the loop if Continue goes on saying yes.
Outcome RunLoop(run::Watch& watch, long long most = 1000) {
  Outcome out;
  out.begun = watch.Begin(0);
  if (!out.begun) return out;
  while (out.steps < most) {
    ++out.steps;
    if (!watch.Continue(out.steps)) break;
  }
  return out;
}

TEST(WatchSpeeds, PlusAndMinusMoveThroughTheCaps) {
  const struct {
    std::int64_t speed, faster, slower;
  } cases[] = {
      {0, 0, 1000},   {1, 5, 1},    {5, 20, 1},      {20, 60, 5}, {250, 1000, 60},
      {1000, 0, 250}, {37, 60, 20}, {3000, 0, 1000}, {2, 5, 1},
  };
  // 0 means no cap, so it sits above 1000: faster from 1000 gives 0, and slower from 0 gives 1000.
  // A speed between caps goes to the next cap on that side, 37 to 60 or 20, and 1 is the floor.
  for (const auto& c : cases) {
    EXPECT_EQ(run::FasterSpeed(c.speed), c.faster) << c.speed;
    EXPECT_EQ(run::SlowerSpeed(c.speed), c.slower) << c.speed;
  }
  // Six '-' reach the slowest cap from anywhere, so that a number of '+' after them is absolute.
  std::int64_t s = 0;
  for (int i = 0; i < 6; ++i) s = run::SlowerSpeed(s);
  EXPECT_EQ(s, 1);
}

TEST(Watch, UnwatchedAnyKeyEndsTheRunAfterItsStepAndIsLeftWaiting) {
  // Space, '.' and Right are controls when a run has them, and a modifier is passed over there;
  // here they end the run like other keys.
  for (const Key key : {Char(' '), Char('.'), Key{Kind::kRight}, Key{Kind::kModifier}}) {
    ScriptedInput input;
    run::Watch watch(run::Options{}, input, "tick");
    EXPECT_FALSE(watch.watched());
    EXPECT_TRUE(watch.Continue(1));
    input.keys.push_back(key);
    EXPECT_FALSE(watch.Continue(2));
    EXPECT_EQ(input.keys.size(), 1u);
    EXPECT_TRUE(input.shown.empty());  // the title is left alone
    EXPECT_EQ(input.waits, 0);
  }
}

TEST(Watch, ControlKeysPauseStepAndChangeTheSpeed) {
  const struct {
    const char* what;
    std::vector<Key> first;              // waiting after the first step
    std::deque<std::vector<Key>> later;  // one list per wait
    long long steps;                     // steps run in all
    long long speed;
    bool paused;
  } cases[] = {
      {"a pause, two steps, then the input ends",
       {Char(' ')},
       {{Char('.')}, {Char('.')}},
       3,
       0,
       true},
      {"keys typed ahead still step one at a time",
       {Char(' '), Char('.'), Char('.'), Char('.')},
       {},
       4,
       0,
       true},
      {"the Right arrow steps too", {Char(' ')}, {{Key{Kind::kRight}}}, 2, 0, true},
      {"'.' pauses a run that is going", {Char('.')}, {{Char('.')}}, 2, 0, true},
      {"Shift on the way to '+' is passed over",
       {Char(' '), Key{Kind::kModifier}, Char('+')},
       {},
       1,
       0,
       true},
      {"'-' from flat out is 1000, twice 250", {Char(' '), Char('-'), Char('-')}, {}, 1, 250, true},
      {"six '-' then two '+': 20 ticks/s",
       {Char(' '), Char('-'), Char('-'), Char('-'), Char('-'), Char('-'), Char('-'), Char('+'),
        Char('+')},
       {},
       1,
       20,
       true},
  };
  for (const auto& c : cases) {
    ScriptedInput input;
    input.later = c.later;
    run::Watch watch(Watched(), input, "tick");
    ASSERT_TRUE(watch.Begin(0));
    long long steps = 1;
    // Put in after Begin, so Continue(1) is the first to read them. In the first case it takes
    // Space and pauses, waits, gets '.' and returns true; Continue(2) does the same with the
    // second '.'; Continue(3) waits, finds the script empty and returns false, so steps is 3.
    input.keys.assign(c.first.begin(), c.first.end());
    while (watch.Continue(steps) && steps < 100) ++steps;
    // A '.' in a going run pauses and buys no step: that case ends at 2, not 3, because the second
    // '.' alone lets a step run.
    EXPECT_EQ(steps, c.steps) << c.what;
    EXPECT_EQ(watch.speed(), c.speed) << c.what;
    EXPECT_EQ(watch.paused(), c.paused) << c.what;
    ASSERT_FALSE(input.shown.empty()) << c.what;
    EXPECT_EQ(input.shown.back(), (platform::WatchState{steps, "tick", c.speed, c.paused}))
        << c.what;
  }
}

TEST(Watch, ASpeedAskedForIsTakenOnceAndOnlyWithControls) {
  for (const long long asked : {20LL, 0LL, 1000LL}) {
    ScriptedInput input;
    run::Options o = Watched();
    o.speed = 5;
    run::Watch watch(o, input, "tick");
    ASSERT_TRUE(watch.Begin(0));
    input.speed_asked = asked;
    EXPECT_TRUE(watch.Continue(1));
    EXPECT_EQ(watch.speed(), asked);
    // The poll takes the request away, so a later Continue does not set the same speed again over
    // changes made by keys.
    EXPECT_FALSE(input.speed_asked.has_value());
    EXPECT_EQ(input.shown.back().speed, asked);
    // Keys after it move on from the speed it set.
    input.keys = {Char('-')};
    EXPECT_TRUE(watch.Continue(2));
    EXPECT_EQ(watch.speed(), run::SlowerSpeed(asked));
  }
  // Without --controls the cap is the command line's.
  ScriptedInput input;
  run::Options capped;
  capped.speed = 1000000;
  run::Watch watch(capped, input, "tick");
  input.speed_asked = 20;
  EXPECT_TRUE(watch.Continue(1));
  EXPECT_EQ(watch.speed(), 1000000);
}

TEST(Watch, AnyOtherKeyEndsAWatchedRunAndIsLeftForWhoeverReadsNext) {
  for (const Key key : {Char('x'), Char('\n'), Char(27), Key{Kind::kOther}}) {
    ScriptedInput input;
    // The key arrives by a wait, after Space has paused the run, so it is the pause that must end
    // on it.
    input.later = {{key}};
    run::Watch watch(Watched(), input, "pass");
    input.keys = {Char(' ')};
    ASSERT_TRUE(watch.Begin(0));
    EXPECT_FALSE(watch.Continue(1));  // paused, then the key
    ASSERT_EQ(input.keys.size(), 1u);
    EXPECT_EQ(input.keys.front(), key);
  }
  // A speed cap without --controls: keys are no controls.
  ScriptedInput input;
  run::Options capped;
  capped.speed = 1000000;
  run::Watch watch(capped, input, "tick");
  EXPECT_TRUE(watch.watched());
  input.keys = {Char(' ')};
  EXPECT_FALSE(watch.Continue(1));
  EXPECT_EQ(input.keys.size(), 1u);
}

TEST(Watch, ThePressedEnterOfAStepLimitAndAStopRequestEndAPausedRun) {
  ScriptedInput input;
  run::Watch watch(Watched(), input, "tick");
  input.keys = {Char(' ')};
  // The first wait wakes empty and the pause holds; the second brings '.', which lets step 2 run.
  input.later = {{}, {Char('.')}, {}};
  EXPECT_TRUE(watch.Continue(1));  // paused, then a step
  input.PressKeys("\n");           // as --ticks does at its last step
  EXPECT_FALSE(watch.Continue(2));
  // `keys` is empty by now, so the Enter comes from what PressKeys queued in the base class, which
  // PeekKey has to look at before PeekKeyboard.
  EXPECT_EQ(input.PeekKey(), Char('\n'));

  ScriptedInput stopped;
  static int stop = 0;
  stopped.SetStopRequest([] { return stop; });
  run::Watch watch2(Watched(), stopped, "tick");
  stopped.keys = {Char(' ')};
  stopped.later = {{}, {}, {}};
  EXPECT_TRUE(watch2.Begin(0));
  stop = 1;
  EXPECT_FALSE(watch2.Continue(1));
  // The static keeps its value after the test, so it is put back in case the test is run again in
  // the same process.
  stop = 0;
}

TEST(Watch, PausedBeforeTheFirstStepWithPaused) {
  run::Options o = Watched();
  o.paused = true;
  {
    ScriptedInput input;
    // Begin(0) sits through the empty wait and takes the first '.', so step 1 runs; Continue(1)
    // takes the second, so step 2 runs; Continue(2) meets 'q' and ends.
    input.later = {{}, {Char('.')}, {Char('.')}, {Char('q')}};
    run::Watch watch(o, input, "tick");
    // Paused from the start: each '.' runs one step, 'q' ends the run.
    const Outcome out = RunLoop(watch);
    EXPECT_TRUE(out.begun);
    EXPECT_EQ(out.steps, 2);
    EXPECT_EQ(input.shown.front(), (platform::WatchState{0, "tick", 0, true}));
  }
  {
    // A key that ends the run before its first step.
    ScriptedInput input;
    input.later = {{Char('q')}};
    run::Watch watch(o, input, "tick");
    EXPECT_FALSE(RunLoop(watch).begun);
  }
  {
    // Without --paused nothing waits before the first step, whatever keys wait.
    ScriptedInput input;
    input.keys = {Char('q')};
    run::Watch watch(Watched(), input, "tick");
    EXPECT_TRUE(watch.Begin(0));
    EXPECT_EQ(input.keys.size(), 1u);
  }
}

TEST(Watch, ClicksAreInspectedWithOrWithoutControls) {
  for (const bool controls : {false, true}) {
    ScriptedInput input;
    run::Watch watch(Watched(controls), input, "tick");
    std::vector<std::pair<int, int>> asked;
    watch.SetInspector([&](int x, int y) {
      asked.emplace_back(x, y);
      // Inspection holds the JSON first and the text second; the JSON is printed to stdout, one
      // line a click, while ShowInspection gets the text ahead of the JSON.
      return run::Inspection{"{\"x\":" + std::to_string(x) + "}", "at " + std::to_string(x)};
    });
    // Two clicks wait at once: one Continue must answer both, in order, and still let the run go
    // on. (639, 479) is the far corner of the screen.
    input.clicks = {{3, 4}, {639, 479}};
    testing::internal::CaptureStdout();
    EXPECT_TRUE(watch.Continue(7));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "{\"x\":3}\n{\"x\":639}\n");
    EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{3, 4}, {639, 479}}));
    EXPECT_EQ(input.inspections,
              (std::vector<std::string>{"at 3 {\"x\":3}", "at 639 {\"x\":639}"}));
  }
}

TEST(Watch, InspectAtEndPrintsThePointOfInspect) {
  ScriptedInput input;
  run::Options o;
  o.inspect = run::Point{12, 34};
  run::Watch watch(o, input, "tick");
  watch.SetInspector([](int x, int y) {
    return run::Inspection{std::to_string(x) + "," + std::to_string(y), ""};
  });
  testing::internal::CaptureStdout();
  watch.InspectAtEnd();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "12,34\n");
  // No point and no inspector here: InspectAtEnd must print nothing and not call the unset
  // inspector.
  run::Watch without(run::Options{}, input, "tick");
  testing::internal::CaptureStdout();
  without.InspectAtEnd();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// The page's "Save run" while paused: the context writes the checkpoint and tells the surface,
// also when this step's checkpoint is already there.
TEST(WatchInAContext, ASaveRequestWritesTheCheckpointAndSaysWhere) {
  const std::string dir = testing_support::FreshDirectory(testing_support::TestName());
  run::Options o = Watched();
  o.checkpoint = dir + "/run.ckpt";
  o.checkpoint_every = 2;
  ScriptedInput input;
  run::RunContext context(o, input, "tick", false);
  int saved = 0;
  context.SetCheckpointState("test", [&saved] {
    ++saved;
    return std::vector<std::uint8_t>{1, 2, 3};
  });
  context.AfterStep(2);
  ASSERT_EQ(input.written.size(), 1u);
  EXPECT_EQ(input.written[0], std::make_pair(o.checkpoint, 2LL));
  input.keys = {Char(' ')};
  input.save_asked = true;
  EXPECT_FALSE(context.watch().Continue(2));  // paused, asked to save, then the input ended
  // Step 2 is already on disk, yet the request collects the state again, `saved` going from 1 to
  // 2, and reports the path a second time.
  EXPECT_EQ(input.written.size(), 2u);
  EXPECT_EQ(saved, 2);
  EXPECT_TRUE(std::filesystem::exists(o.checkpoint));
  // Without --checkpoint there is nothing to write.
  ScriptedInput plain;
  run::RunContext unsaved(Watched(), plain, "tick", false);
  plain.save_asked = true;
  plain.over = true;
  plain.keys = {Char(' ')};
  EXPECT_FALSE(unsaved.watch().Continue(1));
  EXPECT_TRUE(plain.written.empty());
}

}  // namespace
