// The colony program: the colony's run under its own rules, the parameter file under drive C:.
#include "colony/rules.h"
#include "colony/run.h"
#include "colony/run_summary.h"
#include "run/program.h"

#ifndef COLONY_DRIVE_C
#define COLONY_DRIVE_C "."
#endif

int main(int argc, char** argv) {
  const run::ProgramInfo info{std::string(colony::kColonyRules.program_name), "Ant colony", "tick",
                              std::string(colony::kSummaryColumns)};
  return run::RunProgram(argc, argv, info, [](run::RunContext& context) {
    return colony::RunColony(context, colony::kColonyRules, COLONY_DRIVE_C);
  });
}
