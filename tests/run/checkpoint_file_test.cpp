// Reading a checkpoint that one of several programs may have written, and restoring a run
// from its state.
#include "run/checkpoint_file.h"

#include <gtest/gtest.h>

#include "common/test_directory.h"

namespace {

class CheckpointFileTest : public testing_support::DirectoryTest {
 protected:
  CheckpointFileTest() : DirectoryTest("checkpoint_file_") {}

  // The file of a checkpoint of `program` holding `state`.
  std::string Written(std::string_view program, const std::vector<std::uint8_t>& state) const {
    const std::string path = (dir / (std::string(program) + ".ck")).string();
    std::string error;
    EXPECT_TRUE(run::WriteCheckpoint(path, program, state, error)) << error;
    return path;
  }
  // The report of the Halt that `read` ends with, and its code.
  template <class Read>
  static std::pair<int, std::string> Refusal(const Read& read) {
    try {
      read();
    } catch (const platform::Halt& halt) {
      return {halt.Code(), halt.Report()};
    }
    ADD_FAILURE() << "not refused";
    return {};
  }
};

TEST_F(CheckpointFileTest, AnyOfSeveralProgramsAndWhichOneWroteIt) {
  const std::vector<std::uint8_t> state = {1, 2, 3, 250};
  const std::string path = Written("colonyfix", state);
  constexpr std::string_view kBoth[] = {"colony", "colonyfix"};
  std::string written_by;
  EXPECT_EQ(run::ReadCheckpoint(path, kBoth, written_by), state);
  EXPECT_EQ(written_by, "colonyfix");
  EXPECT_EQ(run::ReadCheckpoint(path, "colonyfix"), state);
}

TEST_F(CheckpointFileTest, AnotherProgramsIsRefusedNamingEveryProgramTaken) {
  const std::string path = Written("forage", {7});
  constexpr std::string_view kThree[] = {"colony", "colonyfix", "other"};
  const struct {
    std::span<const std::string_view> programs;
    std::string names;
  } cases[] = {
      {std::span(kThree).first(1), "colony"},
      {std::span(kThree).first(2), "colony or colonyfix"},
      {kThree, "colony, colonyfix or other"},
  };
  for (const auto& c : cases) {
    std::string written_by = "unchanged";
    EXPECT_EQ(
        Refusal([&] { run::ReadCheckpoint(path, c.programs, written_by); }),
        std::pair(run::kBadCheckpointExit,
                  "cannot resume from " + path + ": a checkpoint of forage, not of " + c.names));
    EXPECT_EQ(written_by, "unchanged");
  }
}

TEST_F(CheckpointFileTest, RestoringAStateThatDoesNotFitARun) {
  const std::vector<std::uint8_t> state = {5, 0, 9};
  const auto first_byte = [](platform::StateReader& in) { return in.U8(); };
  const auto two_bytes = [](platform::StateReader& in) {
    in.U8();
    return in.U16();
  };
  const auto four_bytes = [](platform::StateReader& in) { return in.U32(); };
  EXPECT_EQ(run::RestoreCheckpoint(state, "run.ck", two_bytes), 9 << 8);
  const std::string damaged = "cannot resume from run.ck: damaged (";
  EXPECT_EQ(Refusal([&] { run::RestoreCheckpoint(state, "run.ck", first_byte); }),
            std::pair(run::kBadCheckpointExit, damaged + "2 bytes too many (at byte 1))"));
  EXPECT_EQ(Refusal([&] { run::RestoreCheckpoint(state, "run.ck", four_bytes); }),
            std::pair(run::kBadCheckpointExit, damaged + "cut short (at byte 0))"));
}

}  // namespace
