// Outputs that appear under their name only when complete.
#include "run/output_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/test_directory.h"

namespace {

namespace fs = std::filesystem;

class OutputFileTest : public testing_support::DirectoryTest {
 protected:
  OutputFileTest() : DirectoryTest("output_file_") {}
  std::string Contents(const fs::path& path) const {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Everything in the directory, by name.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(OutputFileTest, TheTargetAppearsOnlyOnCommit) {
  const std::string target = (dir / "run.csv").string();
  std::ofstream(target) << "old";
  run::OutputFile file;
  std::string error;
  ASSERT_TRUE(file.Create(target, error)) << error;
  EXPECT_EQ(fs::path(file.temporary()).parent_path(), dir);
  std::fputs("new rows\n", file.stream());
  std::fflush(file.stream());
  EXPECT_EQ(Contents(target), "old");  // still the old file while the new one is written
  ASSERT_TRUE(file.Commit(error)) << error;
  EXPECT_EQ(Contents(target), "new rows\n");
  EXPECT_EQ(Names(), std::vector<std::string>{"run.csv"});
}

TEST_F(OutputFileTest, AFileNotCompletedIsRemovedAndTheOldOneKept) {
  const std::string target = (dir / "end.png").string();
  std::ofstream(target) << "old";
  for (bool by_discard : {true, false}) {
    run::OutputFile file;
    std::string error;
    ASSERT_TRUE(file.Create(target, error)) << error;
    std::fputs("half", file.stream());
    if (by_discard) file.Discard();
  }
  EXPECT_EQ(Contents(target), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"end.png"});
}

TEST_F(OutputFileTest, WhatCannotBeCreatedIsNamed) {
  fs::create_directory(dir / "taken");
  for (const fs::path& target : {dir / "no" / "such" / "dir.csv", dir / "taken", dir / ""}) {
    run::OutputFile file;
    std::string error;
    EXPECT_FALSE(file.Create(target.string(), error)) << target;
    EXPECT_EQ(error.rfind(target.string() + ": ", 0), 0u) << error;
    EXPECT_FALSE(file.created());
  }
  EXPECT_EQ(Names(), std::vector<std::string>{"taken"});
}

TEST_F(OutputFileTest, ACommitThatFailsRemovesTheFile) {
  const fs::path target = dir / "film.gif";
  run::OutputFile file;
  std::string error;
  ASSERT_TRUE(file.Create(target.string(), error)) << error;
  // A directory in the target's place by the end: the rename cannot go through.
  fs::create_directories(target / "inside");
  EXPECT_FALSE(file.Commit(error));
  EXPECT_NE(error.find(target.string()), std::string::npos) << error;
  EXPECT_EQ(Names(), std::vector<std::string>{"film.gif"});
  EXPECT_TRUE(fs::is_directory(target));
}

}  // namespace
