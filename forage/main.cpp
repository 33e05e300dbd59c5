// The forage program: start screen, the typed population stepped until a key, the closing
// figure and line.
#include "forage/run.h"
#include "run/program.h"

#ifndef FORAGE_HERSHEY_DIR
#define FORAGE_HERSHEY_DIR "/usr/share/hershey-fonts"
#endif

int main(int argc, char** argv) {
  const run::ProgramInfo info{std::string(forage::kProgramName), std::string(forage::kWindowTitle),
                              "pass"};
  return run::RunProgram(argc, argv, info, [](run::RunContext& context) {
    return forage::RunForage(context, FORAGE_HERSHEY_DIR);
  });
}
