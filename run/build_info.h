// What a build of the programs was made from and how, fixed when it was built: the project's
// version, the commit of its source tree and whether the tree had changes beyond it, the build
// type and the compiler. Every output of a run
// names them (run/provenance.h). The commit is read at every build, not only when CMake
// configures (run/build_info.cmake), so that a rebuild after a commit names the new one.
#pragma once

#include <string_view>

namespace run {

struct BuildInfo {
  std::string_view version;
  // `git rev-parse HEAD` of the source tree as it was built; "unknown" outside a git checkout.
  std::string_view commit;
  // "yes" when the tree had changes the commit does not hold (changed or new files git does not
  // ignore), "no", or "unknown" with the commit.
  std::string_view modified;
  // The SHA-256 of those changes, empty unless `modified` is "yes".
  std::string_view diff_sha256;
  // CMake's build type ("Release"), with the sanitizers when there are any.
  std::string_view build_type;
  std::string_view compiler;  // "GNU 12.2.0"
};

const BuildInfo& Build();

}  // namespace run
