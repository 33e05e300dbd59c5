// Prints a program's flags as the OPTIONS entries of its manual page, in roff, from the one
// table of flags the programs parse their command lines with: the page and --help can never
// disagree. Usage: man_flags colony|colonyfix|forage
#include <iostream>
#include <string>
#include <string_view>

#include "colony/program.h"
#include "colony/run.h"
#include "colonyfix/rules.h"
#include "forage/run.h"
#include "run/cli.h"
#include "run/program.h"

namespace {

// Text as roff takes it literally: a backslash doubled, a hyphen a minus sign (so that a flag
// can be searched for and copied), a leading dot or quote kept from being a request.
std::string Roff(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
  }
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

void PrintFlags(const run::ProgramFacts& info) {
  const run::CommandLineRules rules = info.Line();
  for (const run::FlagSpec& f : run::Flags()) {
    if (!rules.flags.Has(f.flag)) continue;
    // The flag in bold, its value's name in italics: ".BI "\-\-seed " N".
    if (f.value.empty())
      std::cout << ".TP\n.B " << Roff(f.name) << "\n";
    else
      std::cout << ".TP\n.BI \"" << Roff(f.name) << " \" " << Roff(f.value) << "\n";
    std::string help(f.help);
    if (const auto at = help.find("STEP"); at != std::string::npos)
      help.replace(at, 4, rules.steps);
    std::cout << Roff(help) << "\n";
  }
  // The flags it refuses, with its reasons, as the refusal on its command line says them.
  for (const run::FlagSpec& f : run::Flags()) {
    if (rules.flags.Has(f.flag)) continue;
    std::cout << ".PP\n" << Roff(f.name) << " is not taken by " << Roff(info.name);
    for (const auto& [flag, why] : rules.reasons)
      if (flag == f.flag) std::cout << " (" << Roff(why) << ")";
    std::cout << ".\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view name = argc == 2 ? argv[1] : "";
  if (name == "colony") {
    PrintFlags(colony::ProgramFactsOf(colony::kColonyProgram));
  } else if (name == "colonyfix") {
    PrintFlags(colony::ProgramFactsOf(colonyfix::kProgram));
  } else if (name == "forage") {
    PrintFlags(forage::ProgramFacts());
  } else {
    std::cerr << "usage: man_flags colony|colonyfix|forage\n";
    return 64;
  }
  return 0;
}
