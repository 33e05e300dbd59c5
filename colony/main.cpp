// The colony program: the colony's run under its own rules, the parameter file under drive C:.
#include "colony/program.h"
#include "colony/run.h"
#include "run/program.h"

#ifndef COLONY_DRIVE_C
#define COLONY_DRIVE_C "."
#endif

int main(int argc, char** argv) {
  const colony::Program& program = colony::kColonyProgram;
  return run::ProgramMain(argc, argv, colony::ProgramFactsOf(program),
                          [&](run::RunContext& context) {
                            colony::Session run(context, program, COLONY_DRIVE_C);
                            while (run.Tick()) {
                            }
                            return run.ShutDown();
                          });
}
