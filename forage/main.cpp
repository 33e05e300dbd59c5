// The forage program: start screen, the typed population stepped until a key, the closing
// figure and line.
#include "forage/run.h"
#include "platform/program.h"

#ifndef FORAGE_HERSHEY_DIR
#define FORAGE_HERSHEY_DIR "/usr/share/hershey-fonts"
#endif

int main(int argc, char** argv) {
  const platform::ProgramInfo info{std::string(forage::kProgramName),
                                   std::string(forage::kWindowTitle), "pass"};
  return platform::RunProgram(argc, argv, info, [](platform::RunContext& context) {
    return forage::RunForage(context, FORAGE_HERSHEY_DIR);
  });
}
