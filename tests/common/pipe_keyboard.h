// The keyboard of a headless run, fed by a test through a pipe.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/headless_backend.h"

namespace testing_support {

// Owns both ends of a pipe: the backend is given the read end and the test writes to the other.
// Copying is deleted because two owners would close the same descriptors.
class PipeKeyboard {
 public:
  PipeKeyboard() {
    EXPECT_EQ(pipe(fds_), 0);
    backend_ = std::make_unique<platform::HeadlessBackend>(fds_[0]);
  }
  ~PipeKeyboard() {
    close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
  }
  PipeKeyboard(const PipeKeyboard&) = delete;
  PipeKeyboard& operator=(const PipeKeyboard&) = delete;

  void Type(const std::string& text) {
    ASSERT_EQ(write(fds_[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  // Closing the write end gives the reader end of file after the bytes already typed. The -1 keeps
  // the destructor from closing it again; Type cannot be used afterwards.
  void EndInput() {
    close(fds_[1]);
    fds_[1] = -1;
  }
  platform::HeadlessBackend& backend() { return *backend_; }

 private:
  int fds_[2] = {-1, -1};
  std::unique_ptr<platform::HeadlessBackend> backend_;
};

}  // namespace testing_support
