#include "colony/drive_c.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace colony {

std::string DriveC(std::string_view built, std::string_view installed) {
  // The environment's word wins, so that one installed program can be pointed at another
  // parameter file's tree without moving anything.
  if (const char* chosen = std::getenv("COLONY_DRIVE_C"); chosen != nullptr && *chosen != '\0')
    return chosen;
  if (!installed.empty()) {
    namespace fs = std::filesystem;
    std::error_code error;
    // The program itself, not the name it was started by: a link in another directory, or a
    // prefix moved elsewhere, still leads to the tree installed beside it.
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
      const fs::path here = (self.parent_path() / installed).lexically_normal();
      if (fs::is_directory(here, error)) return here.string();
    }
  }
  return std::string(built);
}

}  // namespace colony
