#include "colonyfix/rules.h"

#ifndef COLONYFIX_DRIVER_DIR
#error "COLONYFIX_DRIVER_DIR names the fixed driver directory"
#endif

namespace colonyfix {

constexpr colony::Rules kRules{
    "colonyfix", {600, 900}, 20, 3, {COLONYFIX_DRIVER_DIR, false}, colony::kFixedParameters};

}  // namespace colonyfix
