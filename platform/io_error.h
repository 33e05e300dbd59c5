// Run-time I/O error numbers, as the programs report them and use them as exit codes.
#pragma once

#include <string>

#include "platform/halt.h"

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
// Ends the run with error `number` as exit code and the report
// "<subject>: <IoErrorText> (run-time error <number>)".
Halt RunTimeError(int number, const std::string& subject);

}  // namespace platform
