// The fixed-parameter colony program: the colony's run under the fixed build's rules.
#include "colony/run.h"
#include "colony/run_summary.h"
#include "colonyfix/rules.h"
#include "run/program.h"

int main(int argc, char** argv) {
  const run::ProgramInfo info{std::string(colonyfix::kRules.program_name), "Ant colony", "tick",
                              std::string(colony::kSummaryColumns)};
  return run::RunProgram(argc, argv, info, [](run::RunContext& context) {
    return colony::RunColony(context, colonyfix::kRules, "");
  });
}
