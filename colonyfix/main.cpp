// The fixed-parameter colony program: the colony's run under the fixed build's rules.
#include "colony/run.h"
#include "colonyfix/rules.h"
#include "run/program.h"

int main(int argc, char** argv) {
  const colony::Program& program = colonyfix::kProgram;
  return run::ProgramMain(argc, argv, colony::ProgramFactsOf(program),
                          [&](run::RunContext& context) {
                            colony::Session run(context, program, "");
                            while (run.Tick()) {
                            }
                            return run.ShutDown();
                          });
}
