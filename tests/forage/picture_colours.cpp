// Counts the pixels of one colour in a saved picture, for the window test's shell script.
//   picture_colours FILE.png COLOUR [LEFT TOP RIGHT BOTTOM]
// Prints the count; exit 2 when the picture cannot be read.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "run/png.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 7) {
    std::fprintf(stderr, "usage: %s FILE.png COLOUR [LEFT TOP RIGHT BOTTOM]\n", argv[0]);
    return 64;
  }
  std::vector<std::uint8_t> picture;
  std::string error;
  if (!run::ReadPng(argv[1], picture, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  const int colour = std::atoi(argv[2]);
  int left = 0, top = 0, right = 639, bottom = 479;
  if (argc == 7) {
    left = std::atoi(argv[3]);
    top = std::atoi(argv[4]);
    right = std::atoi(argv[5]);
    bottom = std::atoi(argv[6]);
  }
  long count = 0;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x)
      count += picture[static_cast<std::size_t>(y * 640 + x)] == colour;
  std::printf("%ld\n", count);
  return 0;
}
