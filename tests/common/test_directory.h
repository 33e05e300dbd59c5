// A test with a directory of its own: under the test program's temporary directory, named after
// the test, empty when the test starts and removed when it ends.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace testing_support {

class DirectoryTest : public testing::Test {
 protected:
  // `prefix` names the test program's tests apart from others in the same temporary directory.
  explicit DirectoryTest(const std::string& prefix)
      : dir(std::filesystem::path(testing::TempDir()) /
            (prefix + testing::UnitTest::GetInstance()->current_test_info()->name())) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  ~DirectoryTest() override { std::filesystem::remove_all(dir); }

  std::filesystem::path dir;
};

}  // namespace testing_support
