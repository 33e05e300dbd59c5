// colonyfix as if built with a driver directory that does not exist.
#include "colony/run.h"
#include "colonyfix/rules.h"
#include "run/program.h"

int main(int argc, char** argv) {
  colony::Rules rules = colonyfix::kRules;
  rules.graphics.driver_dir = "/nonexistent/graphics-drivers";
  const run::ProgramInfo info{"colonyfix", "Ant colony", "tick"};
  return run::RunProgram(argc, argv, info, [&](run::RunContext& context) {
    return colony::RunColony(context, rules, "");
  });
}
