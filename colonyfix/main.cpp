// The fixed-parameter colony program: the colony's run under the fixed build's rules.
#include "colony/run.h"
#include "colony/run_summary.h"
#include "colonyfix/rules.h"
#include "platform/program.h"

int main(int argc, char** argv) {
  const platform::ProgramInfo info{std::string(colonyfix::kRules.program_name), "Ant colony",
                                   "tick", std::string(colony::kSummaryColumns)};
  return platform::RunProgram(argc, argv, info, [](platform::RunContext& context) {
    return colony::RunColony(context, colonyfix::kRules, "");
  });
}
