// The set-up order every program's run shares: the checkpoint read before the outputs open, the
// program's notes before the outputs that start with them and before the screen opens, where a
// resumed run came from said last, and what the context asks of the run afterwards.
#include "run/run_setup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/test_directory.h"
#include "platform/halt.h"
#include "platform/headless_backend.h"

namespace {

// The least a simulation needs for these tests: a step count as its whole state and a screen to
// show. The screen is not saved, so a restored one starts on a fresh screen.
struct FakeSim {
  std::shared_ptr<platform::Screen> screen = std::make_shared<platform::Screen>();
  long long steps = 0;
  std::shared_ptr<platform::Screen> shared_screen() const { return screen; }
  // The one I64 written here is what the restore callback in Fill reads back; the two must change
  // together.
  std::vector<std::uint8_t> Save() const {
    platform::StateWriter out;
    out.I64(steps);
    return out.Take();
  }
};

struct Trace {
  std::vector<std::string> calls;
  run::RunSetup<FakeSim> setup;
};

// Gives the names only. The callbacks capture the Trace by reference, so Fill sets them once the
// caller holds the object at its final place.
Trace Traced() {
  Trace t;
  t.setup = {.program = "fake", .step = "step"};
  return t;
}

// Every callback that logs does so in `t.calls`, which makes the order of set-up a plain list to
// compare. Both `t` and `context` are captured by reference and must outlive the use of the
// set-up.
void Fill(Trace& t, run::RunContext& context) {
  t.setup.restore = [&t](platform::StateReader& in) {
    t.calls.push_back("restore");
    auto sim = std::make_unique<FakeSim>();
    sim->steps = in.I64();
    return sim;
  };
  t.setup.steps = [](const FakeSim& s) { return s.steps; };
  // A null `resumed` means a new run. Just one note is added, so a context that began with 11
  // notes has 12 when the outputs start.
  t.setup.notes = [&t, &context](const FakeSim* resumed) {
    t.calls.push_back(resumed ? "notes of the resumed" : "notes");
    context.AddNote("seed", "5");
  };
  t.setup.start_outputs = [&t, &context](bool resumed) {
    // The notes are there when the outputs start.
    t.calls.push_back(std::string(resumed ? "outputs resumed " : "outputs ") +
                      std::to_string(context.Provenance().size()));
  };
  // The screen is opened from inside the build, before the simulation is returned.
  t.setup.build = [&t](const run::OpenScreen& open) {
    t.calls.push_back("build");
    auto sim = std::make_unique<FakeSim>();
    open(sim->screen);
    return sim;
  };
  t.setup.progress = [](const FakeSim&) { return std::string("counts"); };
  t.setup.inspect = [](const FakeSim& s, int x, int y) {
    return run::Inspection{std::to_string(s.steps + x + y), "text"};
  };
}

class RunSetup : public testing_support::DirectoryTest {
 protected:
  RunSetup() : DirectoryTest("run_setup_") {}
  // A checkpoint of a run at step 42.
  std::string Saved() {
    const std::string file = (dir / "fake.ckpt").string();
    FakeSim saved;
    saved.steps = 42;
    std::string error;
    // EXPECT and not ASSERT, which would need a function returning void.
    EXPECT_TRUE(run::WriteCheckpoint(file, "fake", saved.Save(), error)) << error;
    return file;
  }
};

TEST_F(RunSetup, ANewRunIsBuiltAfterItsNotesAndOutputs) {
  platform::HeadlessBackend backend;
  run::RunContext context(run::Options{}, backend);
  Trace t = Traced();
  Fill(t, context);
  // Counted before the set-up, as the context brings notes of its own; the test relies only on the
  // one added.
  const std::size_t origin = context.Provenance().size();
  const auto sim = run::SetUpRun(context, t.setup);
  EXPECT_EQ(t.calls,
            (std::vector<std::string>{"notes", "outputs " + std::to_string(origin + 1), "build"}));
  EXPECT_TRUE(context.graphics_open());
  EXPECT_EQ(context.Provenance().back(), (run::Note{"seed", "5"}));
}

TEST_F(RunSetup, AResumedRunSaysWhereItCameFromAfterItsOwnNotes) {
  const std::string file = Saved();
  platform::HeadlessBackend backend;
  run::Options options;
  options.resume = file;
  run::RunContext context(options, backend);
  Trace t = Traced();
  Fill(t, context);
  const auto sim = run::SetUpRun(context, t.setup);
  EXPECT_EQ(sim->steps, 42);
  const run::Notes notes = context.Provenance();
  ASSERT_GE(notes.size(), 3u);
  EXPECT_EQ(notes[notes.size() - 3], (run::Note{"seed", "5"}));
  EXPECT_EQ(notes[notes.size() - 2], (run::Note{"resumed_from", file}));
  EXPECT_EQ(notes.back(), (run::Note{"resumed_tick", "42"}));
  EXPECT_EQ(t.calls[0], "restore");
  EXPECT_EQ(t.calls[1], "notes of the resumed");
  // With position 0, rfind matches only at the start, which leaves the note count at the end open.
  EXPECT_EQ(t.calls[2].rfind("outputs resumed ", 0), 0u);
  EXPECT_EQ(t.calls.size(), 3u) << "a resumed run is not built again";
  EXPECT_TRUE(context.graphics_open());
}

TEST_F(RunSetup, AStepLimitAtTheCheckpointEndsTheRunBeforeAnythingIsMade) {
  const std::string file = Saved();
  platform::HeadlessBackend backend;
  run::Options options;
  options.resume = file;
  // Equal to the saved step, so no step is left to run. The step is known only once the checkpoint
  // is restored, hence the single "restore" in the calls.
  options.ticks = 42;
  run::RunContext context(options, backend);
  Trace t = Traced();
  Fill(t, context);
  try {
    run::SetUpRun(context, t.setup);
    // FAIL returns from the test, so the checks after the catch run only when a Halt was thrown.
    FAIL() << "no Halt";
  } catch (const platform::Halt& halt) {
    EXPECT_EQ(halt.Code(), run::kUsageExit);
    EXPECT_EQ(halt.Report(), "--ticks 42: the checkpoint is at step 42 already");
  }
  EXPECT_EQ(t.calls, (std::vector<std::string>{"restore"}));
  EXPECT_FALSE(context.graphics_open());
}

}  // namespace
