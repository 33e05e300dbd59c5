// The forage program: start screen, the typed population stepped until a key, the closing
// figure and line.
#include "forage/run.h"
#include "run/program.h"

#ifndef FORAGE_HERSHEY_DIR
#define FORAGE_HERSHEY_DIR "/usr/share/hershey-fonts"
#endif

int main(int argc, char** argv) {
  return run::ProgramMain(argc, argv, forage::ProgramFacts(), [](run::RunContext& context) {
    forage::Session run(context, FORAGE_HERSHEY_DIR);
    while (run.Pass()) {
    }
    return run.ShutDown();
  });
}
