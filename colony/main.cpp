// The colony program: the colony's run under its own rules, the parameter file under drive C:.
#include "colony/drive_c.h"
#include "colony/program.h"
#include "colony/run.h"
#include "run/program.h"

#ifndef COLONY_DRIVE_C
#define COLONY_DRIVE_C "."
#endif
// Drive C: of an installed program, relative to its own directory (none in the build tree).
#ifndef COLONY_INSTALLED_DRIVE_C
#define COLONY_INSTALLED_DRIVE_C ""
#endif

int main(int argc, char** argv) {
  const colony::Program& program = colony::kColonyProgram;
  const std::string drive_c = colony::DriveC(COLONY_DRIVE_C, COLONY_INSTALLED_DRIVE_C);
  return run::ProgramMain(argc, argv, colony::ProgramFactsOf(program),
                          [&](run::RunContext& context) {
                            colony::Session run(context, program, drive_c);
                            while (run.Tick()) {
                            }
                            return run.ShutDown();
                          });
}
