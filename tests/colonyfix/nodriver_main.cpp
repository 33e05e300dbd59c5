// colonyfix as if built with a driver directory that does not exist.
#include "colony/run.h"
#include "colonyfix/rules.h"
#include "platform/program.h"

int main(int argc, char** argv) {
  colony::Rules rules = colonyfix::kRules;
  rules.graphics.driver_dir = "/nonexistent/graphics-drivers";
  const platform::ProgramInfo info{"colonyfix", "Ant colony", "tick"};
  return platform::RunProgram(argc, argv, info, [&](platform::RunContext& context) {
    return colony::RunColony(context, rules, "");
  });
}
