// Runs a golden forage scenario in process, through the same steps as the program's own run.
#pragma once

#include <string>

#include "common/golden.h"

namespace golden {

// `fonts` is the directory of the stroked fonts the start screen is drawn with.
ForageOutcome RunForageScenario(const ForageScenario& scenario, const std::string& fonts);

}  // namespace golden
