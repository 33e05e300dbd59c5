/*
 * Defines the program record that joins the fixed rules and their parameters to a driver directory
 * the build must supply.
 */
#include "colonyfix/rules.h"

#ifndef COLONYFIX_DRIVER_DIR
#error "COLONYFIX_DRIVER_DIR names the fixed driver directory"
#endif

namespace colonyfix {

constexpr colony::Program kProgram{
    .name = "colonyfix",
    .rules = kRules,
    .fixed_parameters = kRules.fixed_parameters,
    .graphics = {.driver_dir = COLONYFIX_DRIVER_DIR, .report_failure = false},
};

}  // namespace colonyfix
