/*
 * Maps errno values many-to-one onto run-time error numbers, puts those numbers into words, and
 * joins subject, words and number into a Halt.
 */
#include "platform/io_error.h"

#include <cerrno>

#include "platform/tokens.h"

namespace platform {

// An errno not listed here, 0 included, becomes kIoDiskReadError, even after a failed write.
int IoErrorNumber(int errno_value) {
  switch (errno_value) {
    case ENOENT:
      return kIoFileNotFound;
    case ENOTDIR:
      return kIoPathNotFound;
    case EMFILE:
    case ENFILE:
      return kIoTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return kIoAccessDenied;
    case ENOSPC:
      return kIoDiskWriteError;
    default:
      return kIoDiskReadError;
  }
}

std::string IoErrorText(int number) {
  switch (number) {
    case kIoFileNotFound:
      return "file not found";
    case kIoPathNotFound:
      return "path not found";
    case kIoTooManyOpenFiles:
      return "too many open files";
    case kIoAccessDenied:
      return "access denied";
    case kIoDiskReadError:
      return "disk read error";
    case kIoDiskWriteError:
      return "disk write error";
    case kInvalidNumericFormat:
      return "invalid numeric format";
    // A number without words of its own still gives a usable report, since RunTimeError prints the
    // number too.
    default:
      return "I/O error";
  }
}

// The Halt is returned, not thrown; the caller has to throw it to end the run.
Halt RunTimeError(int number, const std::string& subject) {
  return Halt(number, subject + ": " + IoErrorText(number) + " (run-time error " +
                          std::to_string(number) + ")");
}

}  // namespace platform
