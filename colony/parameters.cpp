#include "colony/parameters.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/halt.h"
#include "platform/io_error.h"
#include "platform/tokens.h"

namespace colony {

namespace fs = std::filesystem;

namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) {
      return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The entry of `dir` named `name` in any case, preferring the exact spelling; empty if none.
fs::path FindEntry(const fs::path& dir, std::string_view name) {
  std::error_code ec;
  if (fs::exists(dir / std::string(name), ec)) return dir / std::string(name);
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (SameIgnoringCase(entry.path().filename().string(), name)) return entry.path();
  }
  return {};
}

}  // namespace

std::string MapDosPath(std::string_view dos_path, const std::string& drive_c, int& error) {
  error = 0;
  std::string_view rest = dos_path;
  if (rest.size() >= 2 && rest[1] == ':') rest.remove_prefix(2);
  std::vector<std::string_view> parts;
  while (!rest.empty()) {
    const auto slash = rest.find('\\');
    const std::string_view part = rest.substr(0, slash);
    if (!part.empty()) parts.push_back(part);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  fs::path here = drive_c;
  // What was not found is named as asked for, so the message shows the whole path.
  auto rest_of_path = [&](std::size_t from) {
    fs::path p = here;
    for (std::size_t i = from; i < parts.size(); ++i) p /= std::string(parts[i]);
    return p.string();
  };
  std::error_code ec;
  if (!fs::is_directory(here, ec)) {
    error = platform::kIoPathNotFound;
    return rest_of_path(0);
  }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    const fs::path found = FindEntry(here, parts[i]);
    if (found.empty() || (!last && !fs::is_directory(found, ec))) {
      error = last ? platform::kIoFileNotFound : platform::kIoPathNotFound;
      return rest_of_path(i);
    }
    here = found;
  }
  return here.string();
}

Parameters ParseParameters(std::string_view text, int& error) {
  platform::TokenReader reader(text);
  return ParseParameters(reader, error);
}

Parameters ParseParameters(platform::TokenReader& reader, int& error) {
  Parameters p;
  error = 0;
  for (const ParameterField& f : kParameterFields) {
    const platform::Token token = reader.Next();
    if (token.status == platform::TokenStatus::kBad) {
      // The rest of the group reads nothing and the group's check ends the run.
      error = platform::kInvalidNumericFormat;
      return p;
    }
    p.*f.field = token.value;  // 0 once the text has ended
  }
  return p;
}

namespace {

// Reads the file found at `path`; `fail` makes the Halt for an error number.
template <class Fail>
Parameters ReadFound(const std::string& path, const Fail& fail) {
  // Opened without waiting, so that a FIFO with no writer cannot hold the run up; only a
  // regular file is a parameter file (a directory, a FIFO or a device is refused as access
  // denied).
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int open_errno = errno;
    std::error_code ec;
    // The missing piece may be a directory on the way, as the mapped path tells apart.
    const fs::path parent = fs::path(path).parent_path();
    if (open_errno == ENOENT && !parent.empty() && !fs::is_directory(parent, ec))
      throw fail(platform::kIoPathNotFound);
    throw fail(platform::IoErrorNumber(open_errno));
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    throw fail(platform::kIoAccessDenied);
  }
  // Read as far as the tokens go: whatever a file holds after its eleventh token (gigabytes of
  // blanks, say) is neither read nor kept.
  int read_errno = 0;
  platform::TokenReader reader([&](char* buffer, std::size_t size) -> std::size_t {
    for (;;) {
      const ssize_t got = read(fd, buffer, size);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) {
        read_errno = errno;
        return 0;
      }
    }
  });
  int error = 0;
  const Parameters p = ParseParameters(reader, error);
  close(fd);
  if (read_errno != 0) throw fail(platform::IoErrorNumber(read_errno));
  if (error != 0) throw fail(error);
  return p;
}

auto Failure(const std::string& path) {
  return [path](int number) { return platform::RunTimeError(number, "parameter file " + path); };
}

}  // namespace

Parameters ReadParameters(const std::string& drive_c) {
  int error = 0;
  const std::string path = MapDosPath(kParameterFileName, drive_c, error);
  if (error != 0) throw Failure(path)(error);
  return ReadFound(path, Failure(path));
}

Parameters ReadParameterFile(const std::string& path) {
  return ReadFound(path, Failure(path));
}

}  // namespace colony
