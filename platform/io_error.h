// Run-time I/O error numbers, as the programs report them and use them as exit codes.
#pragma once

#include <string>

namespace platform {

constexpr int kIoFileNotFound = 2;
constexpr int kIoPathNotFound = 3;
constexpr int kIoTooManyOpenFiles = 4;
constexpr int kIoAccessDenied = 5;
constexpr int kIoDiskReadError = 100;
constexpr int kIoDiskWriteError = 101;

// The run-time error number for a failed file operation's errno.
int IoErrorNumber(int errno_value);
// A few words for an I/O error number ("file not found").
std::string IoErrorText(int number);

}  // namespace platform
