// colonyfix as if built with a driver directory that does not exist.
#include "colony/run.h"
#include "colonyfix/rules.h"
#include "run/program.h"

int main(int argc, char** argv) {
  colony::Program program = colonyfix::kProgram;
  program.graphics.driver_dir = "/nonexistent/graphics-drivers";
  return run::ProgramMain(argc, argv, colony::ProgramFactsOf(program),
                          [&](run::RunContext& context) {
                            colony::Session run(context, program, "");
                            while (run.Tick()) {
                            }
                            return run.ShutDown();
                          });
}
