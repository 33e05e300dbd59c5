#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/headless_backend.h"
#include "platform/screen.h"

namespace {

class HeadlessInput : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(pipe(fds_), 0); }
  void TearDown() override {
    close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
  }
  void Type(const std::string& text) {
    ASSERT_EQ(write(fds_[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void EndInput() {
    close(fds_[1]);
    fds_[1] = -1;
  }
  int fds_[2];
};

TEST_F(HeadlessInput, OpensWithoutAnyDisplay) {
  platform::HeadlessBackend backend(fds_[0]);
  platform::Screen screen;
  EXPECT_EQ(backend.Open(screen), platform::kGraphicsOk);
  EXPECT_EQ(backend.Result(), platform::kGraphicsOk);
}

TEST_F(HeadlessInput, AWaitingByteIsAKeyAndTestingDoesNotTakeIt) {
  platform::HeadlessBackend backend(fds_[0]);
  EXPECT_FALSE(backend.KeyWaiting());
  Type("300\n");
  EXPECT_TRUE(backend.KeyWaiting());
  EXPECT_TRUE(backend.KeyWaiting());
  std::string line;
  ASSERT_TRUE(backend.ReadLine(line));
  EXPECT_EQ(line, "300");
  EXPECT_FALSE(backend.KeyWaiting());
}

TEST_F(HeadlessInput, EndOfInputIsNoKeyAndEndsLineReads) {
  platform::HeadlessBackend backend(fds_[0]);
  Type("last");
  EndInput();
  std::string line;
  ASSERT_TRUE(backend.ReadLine(line));  // a last line without its end still counts
  EXPECT_EQ(line, "last");
  EXPECT_FALSE(backend.KeyWaiting());
  EXPECT_FALSE(backend.ReadLine(line));
}

TEST_F(HeadlessInput, PressedKeysComeBeforeTheKeyboard) {
  platform::HeadlessBackend backend(fds_[0]);
  Type("typed\n");
  backend.PressKeys("\n");
  EXPECT_TRUE(backend.KeyWaiting());
  std::string line;
  ASSERT_TRUE(backend.ReadLine(line));
  EXPECT_EQ(line, "");
  ASSERT_TRUE(backend.ReadLine(line));
  EXPECT_EQ(line, "typed");
}

TEST(BackendMessages, EveryOpenFailureHasItsOwnLine) {
  platform::HeadlessBackend backend;
  const std::string none = backend.ErrorMessage(platform::kNoDisplay);
  EXPECT_NE(none, backend.ErrorMessage(platform::kNoWindow));
  EXPECT_NE(none, backend.ErrorMessage(platform::kNoRenderer));
  EXPECT_EQ(none.find('\n'), std::string::npos);
}

}  // namespace
