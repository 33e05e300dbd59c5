/*
 * Checks how the headless back end turns a pipe into a keyboard. Text typed by a test goes into
 * the pipe through PipeKeyboard, and the back end is then asked about it with KeyWaiting, PeekKey,
 * TakeKey, ReadLine and InputEnded. Keys handed over with PressKeys are read ahead of the pipe.
 * Looking leaves a key in place, while taking it or reading a line consumes it, so the order of
 * the calls within a test matters.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "common/pipe_keyboard.h"
#include "platform/headless_backend.h"
#include "platform/screen.h"

namespace {

class HeadlessInput : public testing::Test {
 protected:
  testing_support::PipeKeyboard keyboard;
  // Bound to the back end inside keyboard, so keyboard has to be declared first: members are
  // initialised in declaration order.
  platform::HeadlessBackend& backend = keyboard.backend();
  void Type(const std::string& text) { keyboard.Type(text); }
  void EndInput() { keyboard.EndInput(); }
};

TEST_F(HeadlessInput, OpensWithoutAnyDisplay) {
  platform::Screen screen;
  EXPECT_EQ(backend.Open(screen), platform::kGraphicsOk);
  EXPECT_EQ(backend.Result(), platform::kGraphicsOk);
}

TEST_F(HeadlessInput, AWaitingByteIsAKeyAndTestingDoesNotTakeIt) {
  EXPECT_FALSE(backend.KeyWaiting());
  Type("300\n");
  EXPECT_TRUE(backend.KeyWaiting());
  EXPECT_TRUE(backend.KeyWaiting());
  std::string line;
  ASSERT_TRUE(backend.ReadLine(line));
  EXPECT_EQ(line, "300");
  // The read took the line end along with the digits; a leftover '\n' would count as a waiting
  // key.
  EXPECT_FALSE(backend.KeyWaiting());
}

TEST_F(HeadlessInput, EndOfInputIsNoKeyAndEndsLineReads) {
  Type("last");
  EndInput();
  std::string line;
  ASSERT_TRUE(backend.ReadLine(line));  // a last line without its end still counts
  EXPECT_EQ(line, "last");
  EXPECT_FALSE(backend.KeyWaiting());
  EXPECT_FALSE(backend.ReadLine(line));
}

TEST_F(HeadlessInput, PressedKeysComeBeforeTheKeyboard) {
  Type("typed\n");
  // The lone '\n' is a complete, empty line.
  backend.PressKeys("\n");
  EXPECT_TRUE(backend.KeyWaiting());
  std::string line;
  ASSERT_TRUE(backend.ReadLine(line));
  EXPECT_EQ(line, "");
  ASSERT_TRUE(backend.ReadLine(line));
  EXPECT_EQ(line, "typed");
}

// The controls of a watched run read the keys one by one; each byte is a key.
TEST_F(HeadlessInput, KeysAreLookedAtAndTakenOneByteAtATime) {
  EXPECT_EQ(backend.PeekKey(), platform::Key{});
  Type(" .x");
  EXPECT_EQ(backend.PeekKey(), (platform::Key{platform::Key::Kind::kCharacter, ' '}));
  EXPECT_EQ(backend.PeekKey(), (platform::Key{platform::Key::Kind::kCharacter, ' '}));
  backend.TakeKey();
  // The two takes remove ' ' and '.', the second without a look at it first, which leaves 'x'.
  backend.TakeKey();
  EXPECT_EQ(backend.PeekKey(), (platform::Key{platform::Key::Kind::kCharacter, 'x'}));
  // A key the run pressed itself comes first, and is taken first.
  backend.PressKeys("\n");
  EXPECT_EQ(backend.PeekKey(), (platform::Key{platform::Key::Kind::kCharacter, '\n'}));
  backend.TakeKey();
  EXPECT_FALSE(backend.InputEnded());
  EndInput();
  EXPECT_FALSE(backend.InputEnded());  // 'x' still waits
  std::string line;
  EXPECT_TRUE(backend.ReadLine(line));
  EXPECT_EQ(line, "x");
  EXPECT_TRUE(backend.InputEnded());
  EXPECT_EQ(backend.PeekKey(), platform::Key{});
  EXPECT_EQ(backend.TakeClick(), std::nullopt);
}

TEST(BackendMessages, EveryOpenFailureHasItsOwnLine) {
  platform::HeadlessBackend backend;
  const std::string none = backend.ErrorMessage(platform::kNoDisplay);
  EXPECT_NE(none, backend.ErrorMessage(platform::kNoWindow));
  EXPECT_NE(none, backend.ErrorMessage(platform::kNoRenderer));
  EXPECT_EQ(none.find('\n'), std::string::npos);
}

}  // namespace
