// Which video a file name asks for, in both builds: the command line checks --record by it
// (run/cli.cpp), also in the browser, which has no recorder.
#include <string>
#include <string_view>

#include "run/recorder.h"

namespace run {

namespace {

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EndsWith(std::string_view path, std::string_view extension) {
  if (path.size() <= extension.size()) return false;
  const std::string_view tail = path.substr(path.size() - extension.size());
  for (std::size_t i = 0; i < tail.size(); ++i)
    if (Lower(tail[i]) != extension[i]) return false;
  return true;
}

}  // namespace

std::string VideoContainer(std::string_view path) {
  for (const char* container : {"mp4", "webm", "gif"})
    if (EndsWith(path, std::string(".") + container)) return container;
  return "";
}

}  // namespace run
