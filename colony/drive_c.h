// Where drive C: is on this machine, for the colony's parameter file.
#pragma once

#include <string>
#include <string_view>

namespace colony {

// The directory that stands for drive C:. COLONY_DRIVE_C from the environment when it is set
// and not empty; else `installed`, taken relative to the directory of the running program,
// when that directory exists (an installed program, wherever its prefix was moved to); else
// `built`, the build's own (the source tree's, for a program run from its build tree).
// `installed` empty: the build's alone, unless the environment says otherwise.
std::string DriveC(std::string_view built, std::string_view installed);

}  // namespace colony
