// Outputs that appear under their name only when complete.
#include "run/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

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

// A write that fails says why, whatever the write's size and however much of it the stream held:
// a full device is "No space left on device", never the stream's "Input/output error".
TEST_F(OutputFileTest, AWriteThatFailsSaysWhy) {
  for (const std::size_t bytes : {std::size_t{100}, std::size_t{70000}, std::size_t{300000}}) {
    run::OutputFile file;
    std::string error;
    ASSERT_TRUE(file.Create("/dev/full", error)) << error;
    const std::string text(bytes, 'x');
    std::fwrite(text.data(), 1, text.size(), file.stream());
    EXPECT_FALSE(file.Commit(error)) << bytes;
    EXPECT_EQ(error, "/dev/full: No space left on device") << bytes;
  }
}

// A name as long as a directory entry may be: the temporary name beside it is cut to fit, keeps
// a hash of the whole so that two long names with one beginning do not share it, and the file is
// made. A short name keeps the plain form.
TEST_F(OutputFileTest, TheTemporaryNameFitsTheSystemsLimits) {
  const std::string pid = std::to_string(getpid());
  EXPECT_EQ(run::OutputFile::TemporaryName("d/run.csv"), "d/.run.csv.tmp-" + pid);
  const std::string a = std::string(250, 'x') + "a.csv", b = std::string(250, 'x') + "b.csv";
  const std::string ta = run::OutputFile::TemporaryName((dir / a).string());
  const std::string tb = run::OutputFile::TemporaryName((dir / b).string());
  EXPECT_LE(fs::path(ta).filename().string().size(), 255u);
  EXPECT_NE(ta, tb);
  EXPECT_EQ(fs::path(ta).parent_path(), dir);
  for (const std::string& name : {a, b}) {
    run::OutputFile file;
    std::string error;
    ASSERT_TRUE(file.Create((dir / name).string(), error)) << error;
    std::fputs(name.c_str(), file.stream());
    ASSERT_TRUE(file.Commit(error)) << error;
  }
  EXPECT_EQ(Contents(dir / a), a);
  EXPECT_EQ(Names(), (std::vector<std::string>{a, b}));
}

// A link is followed: the new file is made beside what it names and renamed onto that, so the
// link stays; one that leads nowhere yet makes the file it names.
TEST_F(OutputFileTest, ALinkIsFollowedAndStays) {
  fs::create_directory(dir / "sub");
  std::ofstream(dir / "sub" / "real.csv") << "old";
  fs::create_symlink("sub/real.csv", dir / "link.csv");
  fs::create_symlink("sub/new.csv", dir / "dangling.csv");
  for (const char* link : {"link.csv", "dangling.csv"}) {
    run::OutputFile file;
    std::string error;
    ASSERT_TRUE(file.Create((dir / link).string(), error)) << error;
    EXPECT_EQ(fs::path(file.temporary()).parent_path(), dir / "sub");
    std::fputs("new", file.stream());
    ASSERT_TRUE(file.Commit(error)) << error;
    EXPECT_TRUE(fs::is_symlink(dir / link)) << link;
  }
  EXPECT_EQ(Contents(dir / "sub" / "real.csv"), "new");
  EXPECT_EQ(Contents(dir / "sub" / "new.csv"), "new");
}

// A FIFO or a device is written straight through and stays what it is: no temporary file, and
// nothing to take back. The device is one of the test's own (as root), so that no fault here
// could ever replace the system's /dev/null.
TEST_F(OutputFileTest, AFifoOrADeviceIsWrittenStraightThrough) {
  const fs::path fifo = dir / "rows.fifo", null = dir / "null";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  std::vector<std::string> targets = {fifo.string()};
  if (mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) targets.push_back(null.string());
  for (const std::string& target : targets) {
    run::OutputFile file;
    std::string error;
    ASSERT_TRUE(file.Create(target, error)) << error;
    EXPECT_TRUE(file.straight()) << target;
    EXPECT_EQ(file.temporary(), "") << target;
    std::fputs("straight\n", file.stream());
    ASSERT_TRUE(file.Commit(error)) << error;
  }
  char got[64] = {};
  EXPECT_EQ(read(reader, got, sizeof got - 1), 9);
  EXPECT_STREQ(got, "straight\n");
  close(reader);
  EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
  if (targets.size() > 1) {
    EXPECT_EQ(fs::status(null).type(), fs::file_type::character);
  }
  EXPECT_EQ(Names().size(), targets.size());
}

// Names of one file are one identity however they are spelt or linked, whether the file is
// there yet or not; a device is not a file two outputs would overwrite.
TEST_F(OutputFileTest, FilesAreToldApartByWhatTheyName) {
  std::ofstream(dir / "there.csv") << "x";
  fs::create_symlink("there.csv", dir / "link.csv");
  fs::create_directory(dir / "sub");
  const auto id = [](const fs::path& p) { return run::IdentifyFile(p.string()); };
  EXPECT_EQ(id(dir / "there.csv"), id(dir / "link.csv"));
  EXPECT_EQ(id(dir / "there.csv"), id(dir / "sub" / ".." / "there.csv"));
  EXPECT_EQ(id(dir / "new.csv"), id(dir / "." / "new.csv"));
  EXPECT_FALSE(id(dir / "new.csv") == id(dir / "other.csv"));
  EXPECT_FALSE(id(dir / "there.csv") == id(dir / "new.csv"));
  EXPECT_TRUE(id(dir / "there.csv")->regular);
  EXPECT_FALSE(run::IdentifyFile("/dev/null")->regular);
  EXPECT_FALSE(id(dir / "no" / "such.csv").has_value());
}

// Whether a file can be made, asked before a run: nothing is left, and what cannot be made is
// named as Create names it.
TEST_F(OutputFileTest, AProbeLeavesNothing) {
  std::string error;
  EXPECT_TRUE(run::OutputFile::Probe((dir / "end.png").string(), error)) << error;
  const fs::path fifo = dir / "rows.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  // A FIFO is only looked at: opening it would take a reader's end of input.
  EXPECT_TRUE(run::OutputFile::Probe(fifo.string(), error)) << error;
  EXPECT_FALSE(run::OutputFile::Probe((dir / "no" / "end.png").string(), error));
  EXPECT_EQ(error.rfind((dir / "no" / "end.png").string() + ": ", 0), 0u) << error;
  EXPECT_EQ(Names(), std::vector<std::string>{"rows.fifo"});
}

// The names the system keeps for open files (/dev/fd/N and what leads there) are written
// straight into the file that is open, a pipe or a regular file alike, which stays the file
// it was: replacing it would take the output from whoever opened it.
TEST_F(OutputFileTest, TheNamesOfOpenFilesAreWrittenStraightThrough) {
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  const fs::path opened = dir / "opened.txt";
  const int file = open(opened.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(file, 0);
  struct stat before {};
  ASSERT_EQ(fstat(file, &before), 0);
  fs::create_symlink("/dev/fd/" + std::to_string(file), dir / "to_fd");
  for (const std::string& target :
       {"/dev/fd/" + std::to_string(ends[1]), "/proc/self/fd/" + std::to_string(file),
        (dir / "to_fd").string()}) {
    run::OutputFile out;
    std::string error;
    ASSERT_TRUE(out.Create(target, error)) << error;
    EXPECT_TRUE(out.straight()) << target;
    std::fputs("line\n", out.stream());
    ASSERT_TRUE(out.Commit(error)) << error;
  }
  char got[16] = {};
  EXPECT_EQ(read(ends[0], got, sizeof got - 1), 5);
  struct stat after {};
  ASSERT_EQ(stat(opened.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(Contents(opened), "line\nline\n");
  for (int fd : {ends[0], ends[1], file}) close(fd);
}

// What cannot be written is said before anything is: a name longer than its directory takes
// (it would only fail at the rename), and links that lead round in a circle (which would be
// replaced by a file).
TEST_F(OutputFileTest, ANameTooLongOrALinkLoopIsRefusedAtOnce) {
  fs::create_symlink("b", dir / "a");
  fs::create_symlink("a", dir / "b");
  const struct {
    fs::path target;
    const char* says;
  } cases[] = {{dir / (std::string(252, 'x') + ".csv"), "File name too long"},
               {dir / "a", "Too many levels of symbolic links"}};
  for (const auto& c : cases) {
    run::OutputFile file;
    std::string error;
    EXPECT_FALSE(file.Create(c.target.string(), error)) << c.target;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
  EXPECT_TRUE(fs::is_symlink(dir / "a"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
