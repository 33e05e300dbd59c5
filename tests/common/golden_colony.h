// Runs a golden colony scenario in process, through the same steps as the program's own run.
#pragma once

#include <string>

#include "common/golden.h"

namespace golden {

// `drive_c` is where the shipped parameter file is found.
ColonyOutcome RunColonyScenario(const ColonyScenario& scenario, const std::string& drive_c);

}  // namespace golden
