// The fixed-parameter build's rules: its parameters set in the program, lean bands of 600 and
// 900 (creatures head more directly for their targets), litters of exactly three young within
// 20, and a graphics failure that ends the program without a word, its drivers looked for in
// a fixed directory set when the program is built.
#pragma once

#include "colony/rules.h"

namespace colonyfix {

extern const colony::Rules kRules;

}  // namespace colonyfix
